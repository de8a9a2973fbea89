/*
 * Makes a brightness plane from a colour picture, reads it between pixels and shrinks it by block
 * means. GreyFromImage and ShrinkGrey answer input they cannot use with a 0 x 0 picture, so a
 * caller has to check the size before it calls Sample, which needs at least one pixel.
 */
#include "tools/author/grey_picture.h"

#include <algorithm>

float GreyPicture::Sample(float x, float y) const
{
    const float cx = std::clamp(x, 0.0f, static_cast<float>(nWidth - 1));
    const float cy = std::clamp(y, 0.0f, static_cast<float>(nHeight - 1));
    const int x0 = static_cast<int>(cx);
    const int y0 = static_cast<int>(cy);
    // On the last column x0 + 1 would lie outside, so x1 stays at x0. Elsewhere x = 1.25 weighs
    // columns 1 and 2 by 0.75 and 0.25: levels 100 and 200 give 125.
    const int x1 = std::min(x0 + 1, nWidth - 1);
    const int y1 = std::min(y0 + 1, nHeight - 1);
    const float fx = cx - static_cast<float>(x0);
    const float fy = cy - static_cast<float>(y0);
    const float top = static_cast<float>(At(x0, y0)) * (1.0f - fx) + static_cast<float>(At(x1, y0)) * fx;
    const float bottom = static_cast<float>(At(x0, y1)) * (1.0f - fx) + static_cast<float>(At(x1, y1)) * fx;
    return top * (1.0f - fy) + bottom * fy;
}

GreyPicture GreyFromImage(const _ZQImage& image)
{
    GreyPicture grey;
    if ((image.nFormat != kZQFormatBGRA && image.nFormat != kZQFormatBGR) || !ImageHasPixels(&image) ||
        image.nWidth < 1 || image.nHeight < 1)
        return grey;
    CZQMMFView view(image.hStore);
    const auto* pixels = static_cast<const BYTE*>(view.Get(image.pPixels));
    if (!pixels)
        return grey;
    // Set only once the pixels are at hand, so the early returns above leave both sizes 0.
    grey.nWidth = image.nWidth;
    grey.nHeight = image.nHeight;
    grey.levels.resize(static_cast<size_t>(image.nWidth) * static_cast<size_t>(image.nHeight));
    for (int y = 0; y < image.nHeight; ++y)
    {
        const BYTE* row = pixels + static_cast<size_t>(y) * image.nPitch;
        uint8_t* out = grey.levels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.nWidth);
        for (int x = 0; x < image.nWidth; ++x)
        {
            // The weights add up to 65536, so white gives (255 * 65536 + 32768) >> 16 = 255 and
            // the sum fits a byte; 32768 rounds to nearest.
            const BYTE* pixel = row + static_cast<size_t>(x) * image.nBytesPerPixel;
            // 0.114 B + 0.587 G + 0.299 R in 16-bit fixed point.
            out[x] = static_cast<uint8_t>(
                (7471u * pixel[0] + 38470u * pixel[1] + 19595u * pixel[2] + 32768u) >> 16);
        }
    }
    return grey;
}

GreyPicture ShrinkGrey(const GreyPicture& picture, int factor)
{
    GreyPicture small;
    if (factor < 1 || picture.nWidth < 1 || picture.nHeight < 1)
        return small;
    // Rounded up so that a cut block still gets a pixel: width 10 by factor 4 gives (10 + 3) / 4 =
    // 3 blocks.
    small.nWidth = (picture.nWidth + factor - 1) / factor;
    small.nHeight = (picture.nHeight + factor - 1) / factor;
    small.levels.resize(static_cast<size_t>(small.nWidth) * static_cast<size_t>(small.nHeight));
    std::vector<uint32_t> sums(static_cast<size_t>(small.nWidth));
    for (int by = 0; by < small.nHeight; ++by)
    {
        std::fill(sums.begin(), sums.end(), 0u);
        const int y0 = by * factor;
        const int y1 = std::min(y0 + factor, picture.nHeight);
        for (int y = y0; y < y1; ++y)
        {
            for (int x = 0; x < picture.nWidth; ++x)
                sums[static_cast<size_t>(x / factor)] += picture.At(x, y);
        }
        for (int bx = 0; bx < small.nWidth; ++bx)
        {
            const int x0 = bx * factor;
            // The third block of that width has min(12, 10) - 8 = 2 columns. The count is at least
            // 1, as each block starts inside the picture, so the division below is defined.
            const int count = (std::min(x0 + factor, picture.nWidth) - x0) * (y1 - y0);
            small.levels[static_cast<size_t>(by) * static_cast<size_t>(small.nWidth) +
                         static_cast<size_t>(bx)] =
                static_cast<uint8_t>((sums[static_cast<size_t>(bx)] + static_cast<uint32_t>(count) / 2) /
                                     static_cast<uint32_t>(count));
        }
    }
    return small;
}
