/*
 * Gives the mouth shape at a moment by linear interpolation between neighbouring curve entries,
 * which lie kLipSyncHopMs apart.
 */
#include "engine/anim/lip_sync.h"

#include "audio/zq_wave.h"

LipSyncCurve AnalyseLipSync(const CZQWave& wave)
{
    (void)wave;
    return {};
}

MouthShape SampleLipSync(const LipSyncCurve& curve, uint32_t nTimeMs)
{
    const uint32_t nIndex = nTimeMs / kLipSyncHopMs;
    if (nIndex >= curve.shapes.size())
        return {0, 0};
    const MouthShape& a = curve.shapes[nIndex];
    // The last shape has no successor to mix with, so it holds for its whole hop.
    if (nIndex + 1 == curve.shapes.size())
        return a;
    const MouthShape& b = curve.shapes[nIndex + 1];
    const int nFraction = static_cast<int>(nTimeMs % kLipSyncHopMs);
    const auto mix = [nFraction](int from, int to) {
        return static_cast<int16_t>(from + (to - from) * nFraction / static_cast<int>(kLipSyncHopMs));
    };
    return {mix(a.nJawOpen, b.nJawOpen), mix(a.nWidth, b.nWidth)};
}
