// The first step of the voice analysis: a wave of any PCM layout and rate
// mixed to mono and brought to the one rate the analysis works at.
#pragma once

#include <cstdint>
#include <vector>

class CZQWave;

// Speech formants that shape the mouth lie below 4 kHz, so 8 kHz keeps
// them and makes the rest of the analysis the same for every voice.
inline constexpr uint32_t kLipSyncAnalysisRate = 8000;

// Mono samples at kLipSyncAnalysisRate on a -1..1 scale; empty when the wave
// has no samples or a layout it cannot read.
std::vector<float> MixToAnalysisRate(const CZQWave& wave);
