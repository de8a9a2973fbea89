// Float-to-integer conversions whose value may leave the target's range.
// Out of range or NaN gives INT32_MIN, the value x86's truncating conversion
// produces, so a runaway value is defined instead of undefined behaviour.
#pragma once

#include <cstdint>

constexpr int32_t TruncToInt32(double v)
{
    // The comparisons are false for NaN, which therefore takes the fallback.
    if (v > -2147483649.0 && v < 2147483648.0)
        return static_cast<int32_t>(v);
    return INT32_MIN;
}
