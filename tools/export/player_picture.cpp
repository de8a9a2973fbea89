/*
 * Renders one moment of a presentation into a 24-bit picture and, when another size is asked for,
 * resamples it into a frame of that size. MakePlayerPicture renders, composes the result onto a
 * canvas and hands that to ScaleFramePicture, which returns it untouched or fills the scaled
 * picture. Both return a reference rather than a copy, so a result holds only until its work
 * pictures are used again.
 */
#include "tools/export/player_picture.h"

#include "image/face_composition.h"
#include "image/zoom_resample.h"
#include "tools/common/tool_error.h"

#include <algorithm>
#include <cmath>

namespace
{

// A rectangle of a picture or a frame, in pixels.
struct PixelBox
{
    int nLeft = 0;
    int nTop = 0;
    int nWidth = 0;
    int nHeight = 0;
};

// A side of nSide scaled by fScale, at least 1 and at most nLimit.
int ScaledSide(int nSide, double fScale, int nLimit)
{
    // Rounding can reach 0 for a thin picture, and the clamp keeps a side the resampler can work
    // with: a height of 1 scaled by 0.1 rounds to 0 and becomes 1.
    return static_cast<int>(std::clamp(std::lround(nSide * fScale), 1L, static_cast<long>(nLimit)));
}

// Where the picture's pixels come from and where they go in the frame.
void PlaceFit(const _ZQImage& picture, const FrameShape& shape, PixelBox* pFrom, PixelBox* pTo)
{
    *pFrom = {0, 0, picture.nWidth, picture.nHeight};
    *pTo = {0, 0, shape.nWidth, shape.nHeight};
    const double fScaleX = static_cast<double>(shape.nWidth) / picture.nWidth;
    const double fScaleY = static_cast<double>(shape.nHeight) / picture.nHeight;
    if (shape.fit == FrameFit::kPad)
    {
        // The smaller scale lets the whole picture fit: 400x300 into 1280x720 has scales 3.2 and
        // 2.4, so it becomes 960x720 with bars 160 wide at the left and right.
        const double fScale = std::min(fScaleX, fScaleY);
        pTo->nWidth = ScaledSide(picture.nWidth, fScale, shape.nWidth);
        pTo->nHeight = ScaledSide(picture.nHeight, fScale, shape.nHeight);
        pTo->nLeft = (shape.nWidth - pTo->nWidth) / 2;
        pTo->nTop = (shape.nHeight - pTo->nHeight) / 2;
    }
    else if (shape.fit == FrameFit::kCrop)
    {
        // The larger scale fills the frame and the source is cut instead: 400x300 into 1280x720
        // takes 400x225 of the picture, from row 37 down.
        const double fScale = std::max(fScaleX, fScaleY);
        pFrom->nWidth = ScaledSide(shape.nWidth, 1 / fScale, picture.nWidth);
        pFrom->nHeight = ScaledSide(shape.nHeight, 1 / fScale, picture.nHeight);
        pFrom->nLeft = (picture.nWidth - pFrom->nWidth) / 2;
        pFrom->nTop = (picture.nHeight - pFrom->nHeight) / 2;
    }
}

BYTE* PixelAt(const _ZQImage& image, int nLeft, int nTop)
{
    // Rows are nPitch bytes apart, which need not be width times pixel size; the casts make the
    // products size_t, so a large picture does not overflow int.
    return image.pPixels + static_cast<size_t>(nTop) * image.nPitch +
           static_cast<size_t>(nLeft) * image.nBytesPerPixel;
}

} // namespace

const _ZQImage& MakePlayerPicture(const CFrameRenderer& renderer, uint32_t nTimeMs, const FrameShape& shape,
                                  int nThreads, CPlayerPictureWork* pWork, const std::string& path)
{
    _ZQImage& canvas = pWork->canvas.image;
    if (!renderer.Render(nTimeMs, &pWork->rendered.image) ||
        !ImageAlloc(&canvas, renderer.Width(), renderer.Height(), kZQFormatBGR) ||
        !ComposeCanvas(nullptr, &pWork->rendered.image, &canvas))
        throw CToolError(path, "cannot render the frame");
    return ScaleFramePicture(canvas, shape, nThreads, &pWork->scaled, path);
}

const _ZQImage& ScaleFramePicture(const _ZQImage& picture, const FrameShape& shape, int nThreads,
                                  CPicture* pScaled, const std::string& path)
{
    if (shape.nWidth <= 0 || (shape.nWidth == picture.nWidth && shape.nHeight == picture.nHeight))
        return picture;
    PixelBox from;
    PixelBox to;
    PlaceFit(picture, shape, &from, &to);
    // A reused picture is cleared by ImageAlloc, so the pad bars are black.
    _ZQImage& scaled = pScaled->image;
    if (!ImageAlloc(&scaled, shape.nWidth, shape.nHeight, picture.nFormat) ||
        ZoomResampleRows(from.nWidth, from.nHeight, static_cast<int>(picture.nBytesPerPixel),
                         PixelAt(picture, from.nLeft, from.nTop), picture.nPitch, to.nWidth, to.nHeight,
                         PixelAt(scaled, to.nLeft, to.nTop), scaled.nPitch, nThreads) == 0)
        throw CToolError(path, "cannot scale the frame");
    return scaled;
}
