// cameo-tool voice and pictures: what the player decodes and draws,
// written out as WAV and PNG files.
#include "common/escaped_text.h"
#include "tools/common/command_args.h"
#include "tools/common/command_help.h"
#include "tools/common/commands.h"
#include "tools/common/output_file.h"
#include "tools/common/picture_codec.h"
#include "tools/common/presentation_file.h"
#include "tools/common/tool_error.h"
#include "tools/common/wave_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace
{

// Loads path; a failure of the loader is the command's failure.
void LoadOrThrow(CPresentationFile& file, const std::string& path)
{
    if (!file.Load(path))
        throw CToolError(path, file.Error());
}

// The result refers into parsed, so parsed has to outlive its use.
const CommandArgList& TwoOperands(const CCommandArgs& parsed, const char* command)
{
    if (parsed.Operands().size() != 2)
        throw CUsageError(std::string(command) + " needs exactly two operands");
    return parsed.Operands();
}

// A picture the folder holds as the input itself is refused, not replaced.
void WritePicture(const std::string& path, const _ZQImage& picture, const std::string& input)
{
    RefuseOutputOverInput(path, {input});
    WritePngFile(path, picture);
}

} // namespace

int RunVoiceCommand(const CommandArgList& args)
{
    const CCommandArgs parsed(args, {});
    if (PrintHelpIfAsked(parsed, "voice"))
        return kExitSuccess;
    const CommandArgList& operands = TwoOperands(parsed, "voice");
    RefuseTerminalOutput(operands[1]);
    // The output argument is left out by its address, not its text, so an input spelled the same
    // way can still be told apart from it and compared.
    RefuseOutputOverInput(operands[1], parsed.ArgumentsBut(&operands[1]));
    CPresentationFile file;
    LoadOrThrow(file, operands[0]);
    // Loading succeeds for models too, so the kind is checked separately before the tracks are
    // read.
    if (file.Kind() != PresentationKind::Script)
        throw CToolError(operands[0], "not a script file");
    const CZQWave& wave = file.Tracks().voiceWave;
    // A voice chunk can be present without a decoded format. Both cases count as no voice, and the
    // check must come before WriteWave is handed the wave.
    if (!file.VoiceChunk() || !wave.m_pFormat)
        throw CToolError(operands[0], "no voice track");
    // A voice cut short is still written and the command still succeeds; the warning goes to
    // stderr.
    if (!file.VoiceTruncation().empty())
        std::fprintf(stderr, "cameo-tool: %s: warning: %s\n", EscapeControlCharacters(operands[0]).c_str(),
                     file.VoiceTruncation().c_str());
    WriteWave(operands[1], wave);
    return kExitSuccess;
}

int RunPicturesCommand(const CommandArgList& args)
{
    const CCommandArgs parsed(args, {});
    if (PrintHelpIfAsked(parsed, "pictures"))
        return kExitSuccess;
    const CommandArgList& operands = TwoOperands(parsed, "pictures");
    const std::string& folder = operands[1];
    struct stat info = {};
    const bool missing = ::stat(folder.c_str(), &info) != 0;
    // ENOENT is the one failure tolerated here, since the folder can then be made. Others, such as
    // a denied permission, end the command before the input is loaded.
    if (missing && errno != ENOENT)
        throw CToolError(folder, std::strerror(errno));
    // info is filled in when stat succeeds, so its mode is tested just for a folder that exists.
    if (!missing && !S_ISDIR(info.st_mode))
        throw CToolError(folder, "not a directory");

    // Loading comes before the mkdir below, so an unreadable input does not leave an empty new
    // folder. mkdir makes a single level: a missing parent is reported as an error.
    CPresentationFile file;
    LoadOrThrow(file, operands[0]);
    // A missing folder is made once the file has loaded, as render --frames
    // makes its own.
    if (missing && ::mkdir(folder.c_str(), 0777) != 0)
        throw CToolError(folder, std::string("cannot create the folder: ") + std::strerror(errno));
    if (file.Kind() == PresentationKind::Model)
    {
        for (int i = 0; i < kModelPictureCount; ++i)
        {
            const _ZQImage* picture = ModelPicture(file.Model(), i);
            // Picture slots the model leaves empty are skipped without a message.
            if (PictureUsable(picture))
                WritePicture(folder + "/" + kModelPictureNames[i] + ".png", *picture, operands[0]);
        }
    }
    else
    {
        for (int i = 0; i < kSampleCount; ++i)
        {
            const _ZQImage& sample = file.Data().samples[i];
            if (!PictureUsable(&sample))
                continue;
            char name[32];
            // The number is the sample's slot, not a running count, so gaps stay visible: slots 0
            // and 7 give sample-000.png and sample-007.png. The name brings its own leading slash.
            std::snprintf(name, sizeof name, "/sample-%03d.png", i);
            WritePicture(folder + name, sample, operands[0]);
        }
    }
    return kExitSuccess;
}
