// Premultiplied BGRA pixels held as one 32-bit word (bytes B, G, R, A in
// memory, so A is the top byte on a little-endian machine) and the blends
// the renderer's inner loops use. The four channels travel as 16-bit lanes
// of one 64-bit word, so a blend costs a few multiplies for all of them.
#pragma once

#include <cstdint>

inline constexpr uint64_t kLaneMask = 0x00FF00FF00FF00FFull;
inline constexpr uint64_t kLaneHalf = 0x0080008000800080ull;
inline constexpr uint32_t kAlphaShift = 24;

// 0xAARRGGBB -> 0x00AA 00RR 00GG 00BB.
constexpr uint64_t SpreadLanes(uint32_t nPixel)
{
    uint64_t v = nPixel;
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
    return (v | (v << 8)) & kLaneMask;
}

// Inverse of SpreadLanes for lanes that hold 0..255.
constexpr uint32_t PackLanes(uint64_t nLanes)
{
    const uint64_t v = (nLanes | (nLanes >> 8)) & 0x0000FFFF0000FFFFull;
    return static_cast<uint32_t>(v | (v >> 16));
}

// Each lane x (at most 255 * 255) divided by 255, rounded to nearest.
constexpr uint64_t DivLanes255(uint64_t nLanes)
{
    const uint64_t t = nLanes + kLaneHalf;
    return ((t + ((t >> 8) & kLaneMask)) >> 8) & kLaneMask;
}

// Every channel times nScale / 255 (nScale 0..255), rounded.
constexpr uint32_t ScalePixel(uint32_t nPixel, uint32_t nScale)
{
    return PackLanes(DivLanes255(SpreadLanes(nPixel) * nScale));
}

// Source over destination, both premultiplied.
constexpr uint32_t BlendOver(uint32_t nSource, uint32_t nDest)
{
    const uint32_t nAlpha = nSource >> kAlphaShift;
    return nSource + ScalePixel(nDest, 255 - nAlpha);
}

// A straight-alpha BGRA pixel made premultiplied.
constexpr uint32_t Premultiply(uint32_t nPixel)
{
    return ScalePixel(nPixel | 0xFF000000u, nPixel >> kAlphaShift);
}
