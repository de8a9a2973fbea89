/*
 * Copies picture records into packed vectors of 32-bit words, scales them there and copies the
 * result back into a record. The usual path is ReadPixelPlane, PremultiplyPlane, then CoverPlane
 * or FitPlane, which share ResampleRect, and last WritePixelPlane. Premultiplying has to come
 * before scaling, since the filter mixes neighbouring pixels. Failure shows as false or as an
 * empty plane, so callers check Empty() rather than the dimensions.
 */
#include "image/pixel_plane.h"

#include "image/pixel_blend.h"
#include "image/zoom_resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr int kPlaneChannels = 4;
constexpr uint32_t kOpaque = 0xFF000000u;

// Starts wholly transparent. Both sides must be positive, as a negative one would turn into a huge
// size_t.
PixelPlane MakePlane(int nWidth, int nHeight)
{
    PixelPlane plane;
    plane.nWidth = nWidth;
    plane.nHeight = nHeight;
    plane.pixels.assign(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight), 0);
    return plane;
}

// The rectangle (x, y, w, h) of source resampled to a new plane.
PixelPlane ResampleRect(const PixelPlane& source, int x, int y, int w, int h, int nWidth, int nHeight)
{
    PixelPlane plane = MakePlane(nWidth, nHeight);
    // The stride stays that of the full source row while pFirst points into it, so the resampler
    // steps over the columns outside the rectangle. The rectangle must lie inside the source.
    const size_t nStride = static_cast<size_t>(source.nWidth) * sizeof(uint32_t);
    const auto* pFirst = reinterpret_cast<const unsigned char*>(source.pixels.data()) +
                         static_cast<size_t>(y) * nStride + static_cast<size_t>(x) * sizeof(uint32_t);
    if (ZoomResampleRows(w, h, kPlaneChannels, pFirst, nStride, nWidth, nHeight,
                         reinterpret_cast<unsigned char*>(plane.pixels.data()),
                         static_cast<size_t>(nWidth) * sizeof(uint32_t)) == 0)
        plane.pixels.clear();
    return plane;
}

} // namespace

bool ReadPixelPlane(const _ZQImage* pImage, PixelPlane* pPlane)
{
    *pPlane = PixelPlane();
    if (pImage == nullptr || !ImageHasPixels(pImage) || pImage->nWidth <= 0 || pImage->nHeight <= 0)
        return false;
    if (pImage->nFormat != kZQFormatBGRA && pImage->nFormat != kZQFormatBGR)
        return false;
    // The conversion works on a copy, which leaves the caller's picture in its own format.
    CPicture copy;
    if (!ImageCopy(&copy.image, pImage))
        return false;
    // Remembered from the original, because the copy's format changes with the conversion.
    const bool bOpaque = pImage->nFormat == kZQFormatBGR;
    if (bOpaque && !ImageConvert(&copy.image, kZQFormatBGRA, nullptr))
        return false;
    const _ZQImage& image = copy.image;
    PixelPlane plane = MakePlane(image.nWidth, image.nHeight);
    for (int y = 0; y < image.nHeight; ++y)
    {
        uint32_t* pRow = plane.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.nWidth);
        // Row by row, since the record's nPitch may be larger than the packed row.
        std::memcpy(pRow, image.pPixels + static_cast<size_t>(y) * image.nPitch,
                    static_cast<size_t>(image.nWidth) * sizeof(uint32_t));
        if (bOpaque)
            std::for_each(pRow, pRow + image.nWidth, [](uint32_t& nPixel) { nPixel |= kOpaque; });
    }
    *pPlane = std::move(plane);
    return true;
}

// Works in place and must run once per plane: a channel of 200 at alpha 128 becomes 100, and a
// second run would make it 50.
void PremultiplyPlane(PixelPlane* pPlane)
{
    for (uint32_t& nPixel : pPlane->pixels)
        nPixel = Premultiply(nPixel);
}

PixelPlane CoverPlane(const PixelPlane& source, int nWidth, int nHeight)
{
    if (source.Empty() || nWidth <= 0 || nHeight <= 0)
        return {};
    if (source.nWidth == nWidth && source.nHeight == nHeight)
        return source;
    // The part of the source with the target's aspect, centred.
    const double fScale =
        std::max(static_cast<double>(nWidth) / source.nWidth, static_cast<double>(nHeight) / source.nHeight);
    // 800 x 600 to cover 300 x 300 has scale max(0.375, 0.5) = 0.5, so w and h are 600 and the cut
    // starts at column 100. The clamp keeps a rounded side inside the source and at least one
    // pixel long.
    const int w = std::clamp(static_cast<int>(std::lround(nWidth / fScale)), 1, source.nWidth);
    const int h = std::clamp(static_cast<int>(std::lround(nHeight / fScale)), 1, source.nHeight);
    return ResampleRect(source, (source.nWidth - w) / 2, (source.nHeight - h) / 2, w, h, nWidth, nHeight);
}

PixelPlane FitPlane(const PixelPlane& source, int nWidth, int nHeight)
{
    if (source.Empty() || nWidth <= 0 || nHeight <= 0)
        return {};
    const double fScale =
        std::min(static_cast<double>(nWidth) / source.nWidth, static_cast<double>(nHeight) / source.nHeight);
    // 800 x 600 into 300 x 300 has scale 0.375 and gives 300 x 225. For 1000 x 2 into 100 x 100
    // the height rounds to 0 and is raised to 1.
    const int w = std::clamp(static_cast<int>(std::lround(source.nWidth * fScale)), 1, nWidth);
    const int h = std::clamp(static_cast<int>(std::lround(source.nHeight * fScale)), 1, nHeight);
    if (w == source.nWidth && h == source.nHeight)
        return source;
    return ResampleRect(source, 0, 0, source.nWidth, source.nHeight, w, h);
}

bool WritePixelPlane(const PixelPlane& plane, _ZQImage* pOut)
{
    if (plane.Empty() || pOut == nullptr)
        return false;
    // A record that already matches keeps its buffer, so writing frame after frame into it
    // allocates nothing. The words are stored as they are, premultiplied or not.
    const bool bReuse = pOut->nWidth == plane.nWidth && pOut->nHeight == plane.nHeight &&
                        pOut->nFormat == kZQFormatBGRA && pOut->pPixels != nullptr;
    if (!bReuse && !ImageAlloc(pOut, plane.nWidth, plane.nHeight, kZQFormatBGRA))
        return false;
    for (int y = 0; y < plane.nHeight; ++y)
        std::memcpy(pOut->pPixels + static_cast<size_t>(y) * pOut->nPitch,
                    plane.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(plane.nWidth),
                    static_cast<size_t>(plane.nWidth) * sizeof(uint32_t));
    return true;
}
