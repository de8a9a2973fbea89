// cameo-tool lipsync: the mouth curve of a voice as track-0 keys or a time
// line.
#include "tools/author/lip_sync_input.h"
#include "tools/author/lip_sync_output.h"
#include "tools/common/command_args.h"
#include "tools/common/command_help.h"
#include "tools/common/commands.h"
#include "tools/common/number_text.h"
#include "tools/common/output_file.h"
#include "tools/common/tool_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

uint32_t ParseFps(const std::string* text)
{
    if (!text)
        return kLipSyncDefaultFps;
    int64_t fps = 0;
    if (!ParseWholeNumber(*text, &fps) || fps < 1 || fps > kLipSyncMaxFps)
        throw CUsageError("--fps takes a whole number from 1 to " + std::to_string(kLipSyncMaxFps) +
                          " (got '" + *text + "')");
    return static_cast<uint32_t>(fps);
}

std::string FormatCurve(const LipSyncCurve& curve, const std::string& format, uint32_t nFps)
{
    if (format == "keys")
        return LipSyncKeyLines(LipSyncKeys(curve, nFps));
    if (format == "tsv")
        return LipSyncTsv(curve, nFps);
    return LipSyncJson(curve, nFps);
}

} // namespace

int RunLipSyncCommand(const CommandArgList& args)
{
    const CCommandArgs parsed(args, {{"-o", false}, {"--format", false}, {"--fps", false}});
    if (PrintHelpIfAsked(parsed, "lipsync"))
        return kExitSuccess;
    if (parsed.Operands().size() != 1)
        throw CUsageError("lipsync needs exactly one INPUT");
    const std::string* formatValue = parsed.Value("--format");
    const std::string format = formatValue ? *formatValue : "keys";
    if (format != "keys" && format != "tsv" && format != "json")
        throw CUsageError("--format is keys, tsv or json (got '" + format + "')");
    const uint32_t fps = ParseFps(parsed.Value("--fps"));

    const std::string text = FormatCurve(LipSyncOfFile(parsed.Operands().front()), format, fps);
    if (const std::string* out = parsed.Value("-o"))
    {
        WriteWholeFile(*out, std::vector<uint8_t>(text.begin(), text.end()));
        return kExitSuccess;
    }
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        throw CToolError("standard output", std::string("cannot write: ") + std::strerror(errno));
    return kExitSuccess;
}
