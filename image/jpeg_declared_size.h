// The size a JPEG stream declares in its frame header, read from the bytes
// before anything is decoded, so that a caller can refuse a picture whose
// pixels it will not pay for.
#pragma once

#include <cstddef>
#include <cstdint>

// True, with the width and height of the first start-of-frame segment, when
// the stream starts as JPEG and that segment lies inside the bytes. False
// when the size cannot be told (not JPEG, cut short, or a height of 0 that a
// later segment gives).
bool JpegDeclaredSize(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height);
