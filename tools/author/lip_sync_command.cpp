// cameo-tool lipsync: the mouth curve of a voice as track-0 keys or a time
// line.
#include "tools/author/known_words.h"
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
    // Null means the option was not given.
    if (!text)
        return kLipSyncDefaultFps;
    int64_t fps = 0;
    // fps is still 64 bits wide here, so a large number is refused and not cut down by the cast
    // below.
    if (!ParseWholeNumber(*text, &fps) || fps < 1 || fps > kLipSyncMaxFps)
        throw CUsageError("--fps takes a whole number from 1 to " + std::to_string(kLipSyncMaxFps) +
                          " (got '" + *text + "')");
    return static_cast<uint32_t>(fps);
}

void WriteCurve(const LipSyncCurve& curve, const std::string& format, uint32_t nFps,
                const LipSyncTextSink& sink)
{
    // The last branch takes any other name as JSON; RunLipSyncCommand has already refused formats
    // besides the three.
    if (format == "keys")
        WriteLipSyncKeyLines(LipSyncKeys(curve, nFps), sink);
    else if (format == "tsv")
        WriteLipSyncTsv(curve, nFps, sink);
    else
        WriteLipSyncJson(curve, nFps, sink);
}

// The text goes out as it is made, to the file or to standard output.
void WriteText(FILE* stream, const std::string& named, const LipSyncCurve& curve, const std::string& format,
               uint32_t nFps)
{
    WriteCurve(curve, format, nFps,
               [&](std::string_view text)
               {
                   // A short write throws out through the writer that called the sink, so no more
                   // text is made once the disk is full or a pipe has closed.
                   if (std::fwrite(text.data(), 1, text.size(), stream) != text.size())
                       throw CToolError(named, std::string("cannot write: ") + std::strerror(errno));
               });
}

} // namespace

int RunLipSyncCommand(const CommandArgList& args)
{
    std::vector<OptionSpec> options{{"-o", false}, {"--format", false}, {"--fps", false}};
    // Must come before parsed is built, which takes the list of options it accepts.
    AddKnownWordsOptions(&options);
    const CCommandArgs parsed(args, options);
    if (PrintHelpIfAsked(parsed, "lipsync"))
        return kExitSuccess;
    if (parsed.Operands().size() != 1)
        throw CUsageError("lipsync needs exactly one INPUT");
    const std::string* formatValue = parsed.Value("--format");
    const std::string format = formatValue ? *formatValue : "keys";
    if (format != "keys" && format != "tsv" && format != "json")
        throw CUsageError("--format is keys, tsv or json (got '" + format + "')");
    const uint32_t fps = ParseFps(parsed.Value("--fps"));
    const std::string* out = parsed.Value("-o");
    // Done before any output is created, so a path that is also an input is refused while its
    // content is intact. "-" stands for standard output; the -o value itself is left out of the
    // arguments compared.
    RefuseOutputOverInput(out ? *out : "-", parsed.ArgumentsBut(out));
    // Option and transcript errors show up here, before time is spent on decoding the voice.
    const std::optional<std::string> words = KnownWordsOf(parsed);

    const std::string& input = parsed.Operands().front();
    // Alignment needs the whole voice as samples, so VoiceOfFile loads it; without words
    // LipSyncOfFile analyses the sound itself. The curve is finished before the output is opened,
    // so a voice that cannot be read leaves no output behind.
    const LipSyncCurve curve = words ? AlignedMouth(VoiceOfFile(input), *words).curve : LipSyncOfFile(input);
    if (out)
    {
        COutputFile file(*out);
        file.Create();
        WriteText(file.Stream(), *out, curve, format, fps);
        // Reached only when all the text was written. After a throw from WriteText the file is
        // never committed, and its destructor removes the temporary one.
        file.Commit();
        return kExitSuccess;
    }
    WriteText(stdout, "standard output", curve, format, fps);
    return kExitSuccess;
}
