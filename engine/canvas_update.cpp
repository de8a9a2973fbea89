/*
 * Compares a frame with its predecessor and converts it into a canvas of the same size.
 * DrawRowBands splits the rows into bands; each band compares its own bytes, then either returns
 * early or passes matching views of frame and canvas to FrameToCanvas. The bands report through
 * two atomic flags, which form the result once the drawing returns.
 */
#include "engine/canvas_update.h"

#include "image/face_composition.h"
#include "render/frame_bands.h"

#include <atomic>
#include <cstring>

namespace
{

// Rows [nTop, nBottom) of a picture, sharing its pixels.
_ZQImage Rows(const _ZQImage& image, int nTop, int nBottom)
{
    _ZQImage rows = image;
    // For rows 4 to 10 the pointer moves on by 4 pitches and the height becomes 6.
    rows.pPixels = image.pPixels + static_cast<size_t>(nTop) * image.nPitch;
    rows.nHeight = nBottom - nTop;
    return rows;
}

bool SameShape(const _ZQImage& a, const _ZQImage& b)
{
    // Pitch has to match too, because whole rows are compared at the same byte offsets in both
    // pictures.
    return a.pPixels != nullptr && b.pPixels != nullptr && a.nWidth == b.nWidth && a.nHeight == b.nHeight &&
           a.nFormat == b.nFormat && a.nPitch == b.nPitch;
}

} // namespace

CanvasUpdate UpdateCanvas(const _ZQImage& frame, const _ZQImage* pPrevious, bool bCanvasHolds,
                          _ZQImage* pCanvas, int nThreads)
{
    const bool bComparable = pPrevious != nullptr && SameShape(*pPrevious, frame);
    if (pCanvas == nullptr || frame.pPixels == nullptr || pCanvas->pPixels == nullptr ||
        pCanvas->nWidth != frame.nWidth || pCanvas->nHeight != frame.nHeight)
    {
        const bool bChanged = !bComparable || std::memcmp(pPrevious->pPixels, frame.pPixels,
                                                          size_t{frame.nPitch} * frame.nHeight) != 0;
        return {bChanged, FrameToCanvas(&frame, pCanvas)};
    }
    // Without a comparable predecessor the frame counts as changed from the start.
    std::atomic<bool> bChanged{!bComparable};
    std::atomic<bool> bFailed{false};
    DrawRowBands(frame.nHeight, static_cast<int>(frame.nPitch), nThreads,
                 [&](int nTop, int nBottom)
                 {
                     const size_t nBytes = size_t{frame.nPitch} * static_cast<size_t>(nBottom - nTop);
                     const size_t nAt = size_t{frame.nPitch} * static_cast<size_t>(nTop);
                     const bool bBandChanged = !bComparable || std::memcmp(pPrevious->pPixels + nAt,
                                                                           frame.pPixels + nAt, nBytes) != 0;
                     if (bBandChanged)
                         bChanged = true;
                     // An unchanged band may be skipped only while the canvas still shows the
                     // previous frame; otherwise its pixels are stale.
                     if (!bBandChanged && bCanvasHolds)
                         return;
                     const _ZQImage from = Rows(frame, nTop, nBottom);
                     _ZQImage to = Rows(*pCanvas, nTop, nBottom);
                     if (!FrameToCanvas(&from, &to))
                         bFailed = true;
                 });
    return {bChanged, !bFailed};
}
