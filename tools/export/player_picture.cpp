#include "tools/export/player_picture.h"

#include "image/face_composition.h"
#include "image/zoom_resample.h"
#include "tools/common/tool_error.h"

const _ZQImage& MakePlayerPicture(const CFrameRenderer& renderer, uint32_t nTimeMs, int nWidth, int nHeight,
                                  int nThreads, CPlayerPictureWork* pWork, const std::string& path)
{
    _ZQImage& canvas = pWork->canvas.image;
    if (!renderer.Render(nTimeMs, &pWork->rendered.image) ||
        !ImageAlloc(&canvas, renderer.Width(), renderer.Height(), kZQFormatBGR) ||
        !ComposeCanvas(nullptr, &pWork->rendered.image, &canvas))
        throw CToolError(path, "cannot render the frame");
    return ScaleFramePicture(canvas, nWidth, nHeight, nThreads, &pWork->scaled, path);
}

const _ZQImage& ScaleFramePicture(const _ZQImage& picture, int nWidth, int nHeight, int nThreads,
                                  CPicture* pScaled, const std::string& path)
{
    if (nWidth <= 0 || (nWidth == picture.nWidth && nHeight == picture.nHeight))
        return picture;
    _ZQImage& scaled = pScaled->image;
    if (!ImageAlloc(&scaled, nWidth, nHeight, picture.nFormat) ||
        ZoomResampleRows(picture.nWidth, picture.nHeight, static_cast<int>(picture.nBytesPerPixel),
                         picture.pPixels, picture.nPitch, nWidth, nHeight, scaled.pPixels, scaled.nPitch,
                         nThreads) == 0)
        throw CToolError(path, "cannot scale the frame");
    return scaled;
}
