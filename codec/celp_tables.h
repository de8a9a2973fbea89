// Quantiser tables of the 4.8 kbit/s CELP speech decoder (FS-1016).
#pragma once

#include <cstdint>

// Sizes and declares the look-up tables that decoding indexes; the 32 gain levels match a 5-bit
// index exactly, which runs from 0 to 31.
inline constexpr int kCelpLspCount = 10;
inline constexpr int kCelpMaxLspLevels = 16;
inline constexpr int kCelpGainLevels = 32;
inline constexpr int kCelpCodebookSize = 1082;

extern const float kCelpLspLevelsHz[kCelpLspCount][kCelpMaxLspLevels];
extern const float kCelpPitchGain[kCelpGainLevels];
extern const float kCelpCodebookGain[kCelpGainLevels];
extern const int8_t kCelpStochasticCodebook[kCelpCodebookSize];
