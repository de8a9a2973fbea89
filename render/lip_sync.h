// The mouth curve of a voice: jaw opening and mouth width every 10 ms,
// analysed from the voice when it is set (CLipSyncAnalyser streams it) and
// sampled by the animator whenever the mouth track carries no keys of its
// own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CZQWave;

inline constexpr uint32_t kLipSyncHopMs = 10;
// Sample rates the analysis takes; any other is not a voice.
inline constexpr uint32_t kLipSyncMinRate = 1000;
inline constexpr uint32_t kLipSyncMaxRate = 384000;

struct MouthShape
{
    int16_t nJawOpen; // 0 (closed) .. 1000
    int16_t nWidth;   // -1000 (rounded, "oo") .. 1000 (spread, "ee")
};

struct LipSyncCurve
{
    // Shape i holds at time i * kLipSyncHopMs.
    std::vector<MouthShape> shapes;
};

// The curve of a PCM wave in any format and rate it holds; empty when the
// wave has no usable samples.
LipSyncCurve AnalyseLipSync(const CZQWave& wave);
// The curve of nSamples mono samples at nRate on a -1..1 scale, as
// CLipSyncAnalyser gives it fed all of them at once; empty for no samples.
LipSyncCurve AnalyseLipSync(const float* pSamples, size_t nSamples, uint32_t nRate);

// The mouth at nTimeMs: linear between the two nearest shapes, closed and
// neutral outside the curve.
MouthShape SampleLipSync(const LipSyncCurve& curve, uint32_t nTimeMs);
