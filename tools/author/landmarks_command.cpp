// cameo-tool landmarks: the face landmarks and pupils of a photo or of a
// model's foreground, as a landmark file an author can correct and pack.
#include "tools/author/face_picture.h"
#include "tools/author/landmark_writer.h"
#include "tools/common/command_args.h"
#include "tools/common/command_help.h"
#include "tools/common/commands.h"
#include "tools/common/output_file.h"
#include "tools/common/tool_error.h"

#include <cstdio>

int RunLandmarksCommand(const CommandArgList& args)
{
    const CCommandArgs parsed(args, {{"-o", false}, {"--face", false}, {"--landmark-model", false}});
    if (PrintHelpIfAsked(parsed, "landmarks"))
        return kExitSuccess;
    if (parsed.Operands().size() != 1)
        throw CUsageError("landmarks needs exactly one operand, the picture or model file");
    const FaceLandmarkOptions options = FaceOptionsFrom(parsed);
    const std::string* out = parsed.Value("-o");

    const FaceLandmarkResult result = FindLandmarksInFile(parsed.Operands().front(), options);
    const std::string text =
        out && IsPtsPath(*out) ? LandmarkPtsText(result.landmarks) : LandmarkJsonText(result.landmarks);
    if (out)
        WriteWholeFile(*out, {text.begin(), text.end()});
    else
        std::fputs(text.c_str(), stdout);
    return kExitSuccess;
}
