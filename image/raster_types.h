// The shapes the rasteriser draws with: points in a target's pixels (x
// right, y down, pixel (x, y) centred at x + 0.5, y + 0.5), affine maps of
// a picture into the target, and the target itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

struct RasterPoint
{
    float x;
    float y;
};

// Picture pixel (u, v) to target: x = fA * u + fB * v + fTx,
// y = fC * u + fD * v + fTy.
struct RasterAffine
{
    float fA;
    float fB;
    float fC;
    float fD;
    float fTx;
    float fTy;
};

// Premultiplied BGRA words, nStride words from one row to the next. Drawing
// touches only rows nClipTop up to nClipBottom, so a frame can be drawn in
// bands that stay in the cache while every layer goes over them, and only
// columns nClipLeft up to nClipRight, so a part of a frame can be drawn
// again over the rest. A clipped pixel gets the bytes it gets unclipped.
struct RasterTarget
{
    uint32_t* pPixels;
    int nWidth;
    int nHeight;
    size_t nStride;
    int nClipTop = 0;
    int nClipBottom = INT32_MAX;
    int nClipLeft = 0;
    int nClipRight = INT32_MAX;

    uint32_t* Row(int y) const { return pPixels + static_cast<size_t>(y) * nStride; }
    // The rows of [y0, y1) that may be drawn.
    int FirstRow(int y0) const { return std::max({y0, nClipTop, 0}); }
    int EndRow(int y1) const { return std::min({y1, nClipBottom, nHeight}); }
    // The columns of [x0, x1) that may be drawn.
    int FirstColumn(int x0) const { return std::max({x0, nClipLeft, 0}); }
    int EndColumn(int x1) const { return std::min({x1, nClipRight, nWidth}); }
};
