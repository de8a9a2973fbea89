// Helpers the picture tests share.
#pragma once

#include "image/zq_image.h"

#include <cstddef>

// Frees the record at the end of a test, as every owner must.
struct OwnedImage
{
    _ZQImage img{};
    ~OwnedImage() { ImageFree(&img); }
    _ZQImage* operator->() { return &img; }
    _ZQImage* get() { return &img; }
};

inline BYTE* PixelAt(_ZQImage* image, int x, int y)
{
    return image->pPixels + size_t(y) * image->nPitch + size_t(x) * image->nBytesPerPixel;
}
