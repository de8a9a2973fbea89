// Signed 16.16 fixed-point value: 16 integer bits, 16 fraction bits.
#pragma once

#include <cstdint>

using Fixed16 = int32_t;

// v.0 as Fixed16; the shift is done unsigned so negative values are defined.
constexpr Fixed16 Fixed16FromInt(int16_t v)
{
    return static_cast<Fixed16>(static_cast<uint32_t>(static_cast<int32_t>(v)) << 16);
}
