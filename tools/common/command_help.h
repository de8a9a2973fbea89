// The help texts of cameo-tool: one summary line and one page for each
// command, in the order "cameo-tool --help" lists them.
#pragma once

#include <cstdio>
#include <string>

class CCommandArgs;

struct CommandHelpText
{
    const char* szName;
    const char* szSummary;
    const char* szHelp;
};

// The help of the command called name, or null when there is none.
const CommandHelpText* FindCommandHelp(const std::string& name);

// The help text of a command ("cameo-tool CMD --help"), or null.
const char* CommandHelp(const std::string& name);

// Prints the help of command on stdout when parsed asks for it; true then.
bool PrintHelpIfAsked(const CCommandArgs& parsed, const char* command);

// "cameo-tool --help": usage, every command with its summary, exit status.
void PrintMainHelp(FILE* out);
