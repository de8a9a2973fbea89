// A picture as the renderer keeps it: 32-bit BGRA words, rows packed, no
// store mapping or pitch to mind. Source pictures are read into planes
// once, so the per-frame code only ever indexes vectors.
#pragma once

#include "image/zq_image.h"

#include <cstdint>
#include <vector>

struct PixelPlane
{
    int nWidth = 0;
    int nHeight = 0;
    std::vector<uint32_t> pixels; // nWidth * nHeight words, row by row

    bool Empty() const { return pixels.empty(); }
    uint32_t At(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(nWidth) + static_cast<size_t>(x)];
    }
};

// The picture's pixels as straight-alpha BGRA words (a BGR picture gets
// alpha 255). False, with the plane emptied, for a picture without pixels
// or of another format.
bool ReadPixelPlane(const _ZQImage* pImage, PixelPlane* pPlane);

// Every pixel premultiplied by its alpha.
void PremultiplyPlane(PixelPlane* pPlane);

// A plane of nWidth x nHeight showing the source scaled with its aspect
// kept to cover it completely, centred (what sticks out is cut off), with
// the project's triangle-filter resampler. Meant for premultiplied planes:
// filtering straight alpha would bleed the colour of transparent pixels.
PixelPlane CoverPlane(const PixelPlane& source, int nWidth, int nHeight);

// The source scaled with its aspect kept to fit inside nWidth x nHeight;
// the result has the scaled size (at least 1 x 1).
PixelPlane FitPlane(const PixelPlane& source, int nWidth, int nHeight);

// Writes the plane into pOut as a BGRA picture (allocated to its size when
// the size or format differs).
bool WritePixelPlane(const PixelPlane& plane, _ZQImage* pOut);
