// cameo-tool frame: the picture the player shows, written as PNG.
#include "content/presentation_frames.h"
#include "image/face_composition.h"
#include "tools/command_args.h"
#include "tools/commands.h"
#include "tools/frame_args.h"
#include "tools/picture_codec.h"
#include "tools/player_frame.h"
#include "tools/tool_error.h"

namespace
{

// The face as the player composed it before a script plays: the
// foreground with the mask as alpha, over the background when there is one.
void ComposeModelFace(const CPresentationFrames& frames, const std::string& path, CPicture* pOut)
{
    const FaceModel& model = frames.Store().model;
    const _ZQImage* pFace = frames.Sources().pFace;
    // Without a background the copy keeps the face picture's own pixel format and its alpha. With
    // one, the result is a flattened BGR picture.
    if (frames.Sources().pBackground == nullptr)
    {
        if (!ImageCopy(&pOut->image, pFace))
            throw CToolError(path, "cannot compose the face picture");
        return;
    }
    // The canvas takes the foreground's size, so the background does not decide how large the
    // output is.
    if (!ImageAlloc(&pOut->image, model.pForeground->nWidth, model.pForeground->nHeight, kZQFormatBGR) ||
        !ComposeCanvas(pFace, model.pBackground, &pOut->image))
        throw CToolError(path, "cannot compose the face picture");
}

} // namespace

// Arguments are checked before anything is loaded, and the PNG is written as the last step, so a
// usage or load error leaves no output file behind.
int RunFrameCommand(const CommandArgList& args)
{
    const CCommandArgs parsed(args, {{"--at", false}, {"--size", false}});
    if (PrintHelpIfAsked(parsed, "frame"))
        return kExitSuccess;
    const CommandArgList& operands = parsed.Operands();
    if (operands.size() != 2 && operands.size() != 3)
        throw CUsageError("frame needs MODEL.vxm [SCRIPT.vxs] OUT.png");
    const std::string& modelPath = operands[0];
    const std::string scriptPath = operands.size() == 3 ? operands[1] : std::string();
    // The output is the last operand in both forms: with two operands they are model and output,
    // with three the middle one is the script.
    const std::string& outPath = operands.back();
    const std::string* pAt = parsed.Value("--at");
    const uint32_t nTimeMs = pAt != nullptr ? ParseSecondsOption("--at", *pAt) : 0;
    // Zero by zero stands for no --size given. It cannot come from the option itself, whose sides
    // start at 1.
    int nWidth = 0;
    int nHeight = 0;
    if (const std::string* pSize = parsed.Value("--size"))
        ParseSizeOption("--size", *pSize, &nWidth, &nHeight);

    CPresentationFrames frames;
    if (!frames.Load(modelPath, scriptPath))
        throw CToolError(frames.ErrorPath(), frames.Error());
    // With a script the renderer draws the face at nTimeMs. Without one there is nothing to
    // animate, so the composed still picture is scaled and written instead.
    if (frames.HasScript())
    {
        CFrameRenderer renderer;
        if (!renderer.Prepare(frames.Sources()))
            throw CToolError(modelPath, "cannot render the frame");
        CPlayerFrameWork work;
        WritePngFile(outPath, MakePlayerFrame(renderer, nTimeMs, nWidth, nHeight, 0, &work, outPath));
        return kExitSuccess;
    }
    CPicture picture;
    CPicture scaled;
    ComposeModelFace(frames, modelPath, &picture);
    WritePngFile(outPath, ScaleFramePicture(picture.image, nWidth, nHeight, 0, &scaled, outPath));
    return kExitSuccess;
}
