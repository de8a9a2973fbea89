// cameo-tool frame: the picture the player shows, written as PNG.
#include "content/presentation_frames.h"
#include "image/face_composition.h"
#include "image/zoom_resample.h"
#include "tools/command_args.h"
#include "tools/commands.h"
#include "tools/number_text.h"
#include "tools/picture_codec.h"
#include "tools/tool_error.h"

#include <cmath>
#include <cstdio>

namespace
{

constexpr double kMsPerSecond = 1000.0;
// A longer time than any voice or key track the player can hold.
constexpr double kMaxSeconds = 4294967.0;
constexpr int kMaxFrameSide = 16384;

uint32_t ParseSeconds(const std::string& text)
{
    char* pEnd = nullptr;
    const double fSeconds = std::strtod(text.c_str(), &pEnd);
    if (text.empty() || pEnd == nullptr || *pEnd != '\0' || !std::isfinite(fSeconds) || fSeconds < 0 ||
        fSeconds > kMaxSeconds)
        throw CUsageError("--at needs a time in seconds from 0 to 4294967, not '" + text + "'");
    return static_cast<uint32_t>(std::lround(fSeconds * kMsPerSecond));
}

void ParseSize(const std::string& text, int* pWidth, int* pHeight)
{
    const size_t nCross = text.find_first_of("xX");
    int64_t nWidth = 0;
    int64_t nHeight = 0;
    if (nCross == std::string::npos || !ParseWholeNumber(text.substr(0, nCross), &nWidth) ||
        !ParseWholeNumber(text.substr(nCross + 1), &nHeight) || nWidth < 1 || nHeight < 1 ||
        nWidth > kMaxFrameSide || nHeight > kMaxFrameSide)
        throw CUsageError("--size needs WIDTHxHEIGHT, each from 1 to 16384, not '" + text + "'");
    *pWidth = static_cast<int>(nWidth);
    *pHeight = static_cast<int>(nHeight);
}

// The face as the player composed it before a script plays: the
// foreground with the mask as alpha, over the background when there is one.
void ComposeModelFace(const CPresentationFrames& frames, const std::string& path, CPicture* pOut)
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

// The frame at nTimeMs on the player's 24-bit canvas.
void RenderPlayerFrame(const CPresentationFrames& frames, uint32_t nTimeMs, const std::string& path,
                       CPicture* pOut)
{
    CFrameRenderer renderer;
    CPicture frame;
    if (!renderer.Prepare(frames.Sources()) || !renderer.Render(nTimeMs, &frame.image) ||
        !ImageAlloc(&pOut->image, renderer.Width(), renderer.Height(), kZQFormatBGR) ||
        !ComposeCanvas(nullptr, &frame.image, &pOut->image))
        throw CToolError(path, "cannot render the frame");
}

void Resize(CPicture* pPicture, int nWidth, int nHeight, const std::string& path)
{
    CPicture scaled;
    const _ZQImage& image = pPicture->image;
    if (!ImageAlloc(&scaled.image, nWidth, nHeight, image.nFormat) ||
        ZoomResampleRows(image.nWidth, image.nHeight, static_cast<int>(image.nBytesPerPixel), image.pPixels,
                         image.nPitch, nWidth, nHeight, scaled.image.pPixels, scaled.image.nPitch) == 0 ||
        !ImageCopy(&pPicture->image, &scaled.image))
        throw CToolError(path, "cannot scale the frame");
}

} // namespace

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
    const std::string& outPath = operands.back();
    const std::string* pAt = parsed.Value("--at");
    const uint32_t nTimeMs = pAt != nullptr ? ParseSeconds(*pAt) : 0;
    int nWidth = 0;
    int nHeight = 0;
    if (const std::string* pSize = parsed.Value("--size"))
        ParseSize(*pSize, &nWidth, &nHeight);

    CPresentationFrames frames;
    if (!frames.Load(modelPath, scriptPath))
        throw CToolError(frames.ErrorPath(), frames.Error());
    CPicture picture;
    if (frames.HasScript())
        RenderPlayerFrame(frames, nTimeMs, modelPath, &picture);
    else
        ComposeModelFace(frames, modelPath, &picture);
    if (nWidth > 0 && (nWidth != picture.image.nWidth || nHeight != picture.image.nHeight))
        Resize(&picture, nWidth, nHeight, outPath);
    WritePngFile(outPath, picture.image);
    return kExitSuccess;
}
