// Picture files made from _ZQImage records: PNG (libspng) for the extracted
// pictures and frames, JPEG (MagickCore) for the pictures a model embeds.
#pragma once

#include "image/zq_image.h"

#include <cstdint>
#include <string>
#include <vector>

using ByteBuffer = std::vector<uint8_t>;

// JPEG quality of the pictures the pack commands encode, and of masks,
// whose edges matter more.
inline constexpr int kPictureJpegQuality = 90;
inline constexpr int kMaskJpegQuality = 95;
// The mask level of a pixel the face covers fully.
inline constexpr uint8_t kOpaqueLevel = 255;

// A PNG of the picture: 8-bit RGBA for format 0 (alpha kept), 8-bit RGB for
// formats 1 and 2. Empty for other formats or on failure.
ByteBuffer EncodePng(const _ZQImage& image);

// The most pixels WritePngFile encodes. The PNG writer keeps about four
// copies of 8 bytes a pixel in the pixel cache, whose 1 GiB (magick_library)
// a larger picture would overflow.
inline constexpr int64_t kMaxPngPixels = 25'000'000;

// Throws CToolError naming path when a width x height picture is more than
// WritePngFile takes, for a check before any rendering.
void RefuseOversizePng(const std::string& path, int width, int height);

// Writes EncodePng's file to path, replacing it as COutputFile does. Throws
// CToolError.
void WritePngFile(const std::string& path, const _ZQImage& image);

// A JPEG of a format-0 or format-1 picture (alpha is dropped). Empty on
// failure.
ByteBuffer EncodeJpeg(const _ZQImage& image, int quality);

// A greyscale JPEG of width x height levels, one byte a pixel, rows top
// first. Empty on failure.
ByteBuffer EncodeGreyJpeg(int width, int height, const uint8_t* levels, int quality);

// Whether the bytes start like a JPEG file.
bool IsJpegData(const ByteBuffer& bytes);
