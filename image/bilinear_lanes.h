// The rasteriser's per-pixel arithmetic: a bilinear sample of four
// premultiplied texels and its blend over a target pixel, with the four
// channels as 16-bit lanes. SSE2 (every x86-64 processor) keeps one pixel's
// two texel columns in one register; elsewhere the lanes of a 64-bit word
// do the same work. Both round alike, so frames do not depend on the path.
#pragma once

#include "image/pixel_blend.h"

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>

using PixelLanes = __m128i; // the pixel in the low four lanes

// Texels p[0], p[1] over p[stride], p[stride + 1], weighted by fx, fy of
// 256: the rows first, then the columns, each rounded.
inline PixelLanes SampleLanes(const uint32_t* p, size_t nStride, uint32_t fx, uint32_t fy)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i one = _mm_set1_epi16(0x100);
    const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    const __m128i bottom =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + nStride)), zero);
    const __m128i wy = _mm_set1_epi16(static_cast<short>(fy));
    __m128i columns =
        _mm_add_epi16(_mm_mullo_epi16(top, _mm_sub_epi16(one, wy)), _mm_mullo_epi16(bottom, wy));
    columns = _mm_srli_epi16(_mm_add_epi16(columns, half), 8);
    const __m128i wx1 = _mm_set1_epi16(static_cast<short>(fx));
    const __m128i wx = _mm_unpacklo_epi64(_mm_sub_epi16(one, wx1), wx1);
    __m128i mixed = _mm_mullo_epi16(columns, wx);
    mixed = _mm_add_epi16(mixed, _mm_srli_si128(mixed, 8));
    return _mm_srli_epi16(_mm_add_epi16(mixed, half), 8);
}

inline uint32_t PackPixel(PixelLanes v)
{
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}

inline uint32_t PixelAlpha(PixelLanes v)
{
    return static_cast<uint32_t>(_mm_extract_epi16(v, 3));
}

// Each lane (at most 255 * 255) over 255, rounded.
inline __m128i DivideBy255(__m128i v)
{
    const __m128i t = _mm_add_epi16(v, _mm_set1_epi16(0x80));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Every lane times nScale / 255.
inline PixelLanes ScaleLanes(PixelLanes v, uint32_t nScale)
{
    return DivideBy255(_mm_mullo_epi16(v, _mm_set1_epi16(static_cast<short>(nScale))));
}

// The source lanes over the packed destination pixel.
inline uint32_t OverPixel(PixelLanes source, uint32_t nDest)
{
    const __m128i alpha = _mm_shufflelo_epi16(source, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i dest = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(nDest)), _mm_setzero_si128());
    const __m128i left = DivideBy255(_mm_mullo_epi16(dest, _mm_sub_epi16(_mm_set1_epi16(0xFF), alpha)));
    return PackPixel(_mm_add_epi16(source, left));
}

#else

using PixelLanes = uint64_t;

inline PixelLanes SampleLanes(const uint32_t* p, size_t nStride, uint32_t fx, uint32_t fy)
{
    constexpr uint64_t kOne = 256;
    const uint64_t left =
        ((SpreadLanes(p[0]) * (kOne - fy) + SpreadLanes(p[nStride]) * fy + kLaneHalf) >> 8) & kLaneMask;
    const uint64_t right =
        ((SpreadLanes(p[1]) * (kOne - fy) + SpreadLanes(p[nStride + 1]) * fy + kLaneHalf) >> 8) & kLaneMask;
    return ((left * (kOne - fx) + right * fx + kLaneHalf) >> 8) & kLaneMask;
}

inline uint32_t PackPixel(PixelLanes v)
{
    return PackLanes(v);
}

inline uint32_t PixelAlpha(PixelLanes v)
{
    return static_cast<uint32_t>(v >> 48);
}

inline PixelLanes ScaleLanes(PixelLanes v, uint32_t nScale)
{
    return DivLanes255(v * nScale);
}

inline uint32_t OverPixel(PixelLanes source, uint32_t nDest)
{
    return BlendOver(PackLanes(source), nDest);
}

#endif
