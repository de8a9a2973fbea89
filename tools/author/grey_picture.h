// A picture's brightness, one byte a pixel, as the face detector and the
// pupil search read it.
#pragma once

#include "image/zq_image.h"

#include <cstdint>
#include <vector>

struct GreyPicture
{
    int nWidth = 0;
    int nHeight = 0;
    std::vector<uint8_t> levels; // rows top first, nWidth bytes each

    uint8_t At(int x, int y) const
    {
        return levels[static_cast<size_t>(y) * static_cast<size_t>(nWidth) + static_cast<size_t>(x)];
    }
    // Bilinear brightness at (x, y) in pixel units, pixel centres at whole
    // numbers; points beyond the border take the nearest border pixel.
    float Sample(float x, float y) const;
};

// The brightness of a format-0 or format-1 picture (Rec. 601 weights);
// alpha is ignored. An empty picture for any other format.
GreyPicture GreyFromImage(const _ZQImage& image);

// The picture shrunk by a whole factor, each pixel the mean of a factor x
// factor block (the blocks that the right and bottom borders cut short are
// averaged over what they hold).
GreyPicture ShrinkGrey(const GreyPicture& picture, int factor);
