// Parses a command line into the player's record as the application does.
#pragma once

#include "app/cameo_command_line_info.h"
#include "platform/ui/win_app.h"

#include <string>
#include <vector>

// args come after the program name.
inline void Parse(CCameoCommandLineInfo& info, std::vector<std::string> args)
{
    args.insert(args.begin(), "cameo");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    ParseCommandLineArgs(static_cast<int>(argv.size()), argv.data(), info);
}
