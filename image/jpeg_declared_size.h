// The size a JPEG stream declares in its frame header, and the work its
// decoding takes, read from the bytes before anything is decoded, so that a
// caller can refuse a picture whose pixels or scans it will not pay for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Scans a progressive JPEG may have: libjpeg's progressive script writes 10
// for a colour picture and 6 for a grey one, and optimising encoders stay
// within 20. Each scan decodes the whole picture once more.
inline constexpr uint32_t kMaxJpegScans = 32;
// Pixels an arithmetic-coded JPEG may declare per byte of its stream. Faces
// and photographs take 10 to 40, a hard-edged mask of 4000 x 4000 (the
// flattest real picture) about 240; a flat picture of 3800 x 3800 fits in
// 125 bytes, so without a bound a few bytes cost seconds of decoding.
inline constexpr uint64_t kMaxArithmeticPixelsPerByte = 1000;

// True, with the width and height of the first start-of-frame segment, when
// the stream starts as JPEG and that segment lies inside the bytes. False
// when the size cannot be told (not JPEG, cut short, or a height of 0 that a
// later segment gives).
bool JpegDeclaredSize(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height);

// What the markers of a JPEG stream tell about its decoding.
struct JpegStreamFacts
{
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    uint32_t nScans = 0; // start-of-scan segments, up to the end of image
    bool bArithmetic = false;
    bool bProgressive = false;
};

// Walks the markers of the whole stream; false when it does not start as
// JPEG or has no frame header before its first scan.
bool ReadJpegStreamFacts(const uint8_t* data, size_t size, JpegStreamFacts* facts);

// Why the stream is refused before decoding: a progressive picture of more
// than kMaxJpegScans scans, or an arithmetic-coded one declaring more than
// kMaxArithmeticPixelsPerByte pixels per byte; empty when it is not.
std::string JpegDecodeRefusal(const uint8_t* data, size_t size);
