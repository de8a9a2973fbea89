// cameo-tool frame: the picture the player shows, written as PNG.
#include "content/presentation_sources.h"
#include "image/face_composition.h"
#include "image/image_magick.h"
#include "image/magick_library.h"
#include "image/pixel_plane.h"
#include "platform/cpu_budget.h"
#include "platform/stop_interrupted_run.h"
#include "platform/stop_request.h"
#include "render/face_rig.h"
#include "tools/common/command_args.h"
#include "tools/common/command_help.h"
#include "tools/common/commands.h"
#include "tools/common/output_file.h"
#include "tools/common/picture_codec.h"
#include "tools/common/tool_error.h"
#include "tools/export/frame_args.h"
#include "tools/export/player_picture.h"
#include "tools/export/rig_overlay.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace
{

// The rig view's smallest longer side, in pixels, and how far it enlarges.
constexpr int kRigMinSide = 800;
constexpr int kRigMaxFactor = 8;
constexpr BYTE kRigBackdropGrey = 128;
// A thumbnail run (a size and no script: what file managers ask for on
// every model they show) stays cheap whatever the file: CPU time of all
// threads, and pixel cache memory.
constexpr double kThumbnailCpuSeconds = 1.0;
constexpr int64_t kThumbnailMagickBytes = int64_t{192} << 20;

// Makes the run a thumbnail run: pictures decoded at the scale the output
// needs, the eye, teeth and tongue not at all, and the decoder's memory
// lowered.
void LimitToThumbnail(CPresentationSources& frames, int nWidth, int nHeight)
{
    frames.SetFacePicturesOnly(true);
    SetJpegDecodeSide(std::max(nWidth, nHeight));
    LimitMagickMemory(kThumbnailMagickBytes);
}

// The face as the player composed it before a script plays: the
// foreground with the mask as alpha, over the background when there is one.
void ComposeModelFace(const CPresentationSources& frames, const std::string& path, CPicture* pOut)
{
    const FaceModel& model = frames.Store().model;
    const _ZQImage* pFace = frames.Sources().pFace;
    if (frames.Sources().pBackground == nullptr)
    {
        if (!ImageCopy(&pOut->image, pFace))
            throw CToolError(path, "cannot compose the face picture");
        return;
    }
    if (!ImageAlloc(&pOut->image, model.pForeground->nWidth, model.pForeground->nHeight, kZQFormatBGR) ||
        !ComposeCanvas(pFace, model.pBackground, &pOut->image))
        throw CToolError(path, "cannot compose the face picture");
}

// The face with its rig drawn over it, at the size asked for or scaled up
// by a whole factor until its longer side has room for the numbers.
void WriteRigPicture(const CPresentationSources& frames, const std::string& modelPath,
                     const std::string& outPath, int nWidth, int nHeight)
{
    const FaceModel& model = frames.Store().model;
    const int faceWidth = model.pForeground->nWidth;
    const int faceHeight = model.pForeground->nHeight;
    // The rig the renderer makes, which reads the picture too.
    PixelPlane facePlane;
    if (ReadPixelPlane(frames.Sources().pFace, &facePlane))
        PremultiplyPlane(&facePlane);
    const FaceRig rig = BuildFaceRig(model.ctrlPoints, faceWidth, faceHeight, {}, &facePlane);
    if (!rig.bRigged)
        std::fprintf(stderr, "cameo-tool: %s: not rigged: %s\n", modelPath.c_str(), rig.strReason.c_str());
    RigPoint landmarks[kLandmarkCount];
    ReadLandmarks(model.ctrlPoints, landmarks);

    CPicture face;
    ComposeModelFace(frames, modelPath, &face);
    CPicture flat;
    if (face.image.nFormat != kZQFormatBGR)
    {
        // A face without a background is shown over grey.
        CPicture grey;
        if (!ImageAlloc(&grey.image, 1, 1, kZQFormatBGR) ||
            !ImageAlloc(&flat.image, faceWidth, faceHeight, kZQFormatBGR))
            throw CToolError(modelPath, "cannot compose the face picture");
        std::fill_n(grey.image.pPixels, 3, kRigBackdropGrey);
        if (!ComposeCanvas(&face.image, &grey.image, &flat.image))
            throw CToolError(modelPath, "cannot compose the face picture");
    }
    const _ZQImage& shown = face.image.nFormat == kZQFormatBGR ? face.image : flat.image;
    if (nWidth == 0)
    {
        const int factor = std::clamp(kRigMinSide / std::max(faceWidth, faceHeight) + 1, 1, kRigMaxFactor);
        nWidth = faceWidth * factor;
        nHeight = faceHeight * factor;
    }
    RefuseOversizePng(outPath, nWidth, nHeight);
    CPicture scaled;
    const _ZQImage& base =
        ScaleFramePicture(shown, {nWidth, nHeight, FrameFit::kStretch}, 0, &scaled, outPath);
    CPicture canvas;
    if (!ImageCopy(&canvas.image, &base))
        throw CToolError(outPath, "cannot copy the picture");
    DrawRigOverlay(&canvas.image, rig, landmarks, static_cast<float>(nWidth) / faceWidth,
                   static_cast<float>(nHeight) / faceHeight);
    WritePngFile(outPath, canvas.image);
}

std::string FormatCpuSeconds(double seconds)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

} // namespace

int RunFrameCommand(const CommandArgList& args)
{
    const CCommandArgs parsed(args,
                              {{"--at", false}, {"--size", false}, {"--fit", false}, {"--rig", false, true}});
    if (PrintHelpIfAsked(parsed, "frame"))
        return kExitSuccess;
    const CommandArgList& operands = parsed.Operands();
    if (operands.size() != 2 && operands.size() != 3)
        throw CUsageError("frame needs MODEL.vxm [SCRIPT.vxs] OUT.png");
    const std::string& modelPath = operands[0];
    const std::string scriptPath = operands.size() == 3 ? operands[1] : std::string();
    const std::string& outPath = operands.back();
    RefuseTerminalOutput(outPath);
    RefuseOutputOverInput(outPath, parsed.ArgumentsBut(&outPath));
    const std::string* pAt = parsed.Value("--at");
    const uint32_t nTimeMs = pAt != nullptr ? ParseSecondsOption("--at", *pAt) : 0;
    int nWidth = 0;
    int nHeight = 0;
    if (const std::string* pSize = parsed.Value("--size"))
        ParseFrameSizeOption("--size", *pSize, &nWidth, &nHeight);
    const std::string* pFit = parsed.Value("--fit");
    const FrameFit fit = pFit != nullptr ? ParseFitOption("--fit", *pFit) : FrameFit::kPad;

    const bool rig = parsed.Value("--rig") != nullptr;
    if (rig && (pAt || !scriptPath.empty()))
        throw CUsageError("--rig draws the model alone, without a script or --at");
    if (rig && pFit)
        throw CUsageError("--rig stretches the face to --size; --fit is for frames");

    CPresentationSources frames;
    const bool thumbnail = parsed.Value("--size") != nullptr && scriptPath.empty() && !rig;
    std::optional<CCpuBudget> cpu;
    if (thumbnail)
    {
        LimitToThumbnail(frames, nWidth, nHeight);
        cpu.emplace(kThumbnailCpuSeconds);
    }
    const bool loaded = frames.Load(modelPath, scriptPath);
    if (cpu && cpu->Spent())
    {
        // The stop was the budget's, not a signal's.
        if (StopSignal() == 0)
            ClearStopRequest();
        throw CToolError(modelPath, "the thumbnail took more than " + FormatCpuSeconds(cpu->Seconds()) +
                                        " CPU seconds to decode; given up");
    }
    if (!loaded)
        throw CToolError(frames.ErrorPath(), frames.Error());
    WarnLoadProblems(scriptPath, frames.BlockProblems());
    if (const _ZQImage* pFace = frames.Sources().pFace)
    {
        FitFrameSize(pFace->nWidth, pFace->nHeight, &nWidth, &nHeight);
        if (!rig)
            RefuseOversizePng(outPath, nWidth ? nWidth : pFace->nWidth, nHeight ? nHeight : pFace->nHeight);
    }
    if (rig)
    {
        WriteRigPicture(frames, modelPath, outPath, nWidth, nHeight);
        return kExitSuccess;
    }
    if (frames.HasScript())
    {
        CFrameRenderer renderer;
        if (!renderer.Prepare(frames.Sources()))
            throw CToolError(modelPath, "cannot render the frame");
        CPlayerPictureWork work;
        WritePngFile(outPath,
                     MakePlayerPicture(renderer, nTimeMs, {nWidth, nHeight, fit}, 0, &work, outPath));
        return kExitSuccess;
    }
    CPicture picture;
    CPicture scaled;
    ComposeModelFace(frames, modelPath, &picture);
    WritePngFile(outPath, ScaleFramePicture(picture.image, {nWidth, nHeight, fit}, 0, &scaled, outPath));
    // A budget spent after the load only asked the finished thumbnail to stop.
    if (cpu && cpu->Spent() && StopSignal() == 0)
        ClearStopRequest();
    return kExitSuccess;
}
