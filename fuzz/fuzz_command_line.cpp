// The player's command line: arguments split from the input at zero bytes,
// parsed as the application parses its own.
#include "app/cameo_command_line_info.h"
#include "platform/ui/win_app.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
bool Terminated(const char* field, size_t capacity)
{
    return std::memchr(field, '\0', capacity) != nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args{"cameo"};
    std::string current;
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == '\0')
        {
            args.push_back(current);
            current.clear();
        }
        else
        {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(current);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    CCameoCommandLineInfo info;
    ParseCommandLineArgs(static_cast<int>(args.size()), argv.data(), info);
    // The link pointer is null or the record's own text; every field ends in its buffer.
    if ((info.m_param.pszUrl != nullptr && info.m_param.pszUrl != info.m_szUrl) ||
        !Terminated(info.m_szModelPath, sizeof(info.m_szModelPath)) ||
        !Terminated(info.m_szScriptPath, sizeof(info.m_szScriptPath)) ||
        !Terminated(info.m_szFramePath, sizeof(info.m_szFramePath)) ||
        !Terminated(info.m_szCropPath, sizeof(info.m_szCropPath)) ||
        !Terminated(info.m_szUrl, sizeof(info.m_szUrl)))
        __builtin_trap();
    return 0;
}
