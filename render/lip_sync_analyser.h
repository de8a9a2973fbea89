// The mouth analysis as a stream: fed blocks of a voice's samples as they
// are decoded, it appends the curve's 10 ms hops as soon as the look-ahead
// each needs has arrived. The curve at time t depends on the voice up to
// t + kLipSyncLookAheadMs only, and every level it compares against is a
// running estimate from the start of the voice, so the curve does not
// depend on how the voice was cut into blocks.
#pragma once

#include "render/lip_sync.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// How far past a hop the analysis listens before the hop is final.
inline constexpr uint32_t kLipSyncLookAheadMs = 600;

class CLipSyncAnalyser
{
public:
    // A voice of mono samples at nRate (kLipSyncMinRate..kLipSyncMaxRate;
    // another rate gives an empty curve).
    explicit CLipSyncAnalyser(uint32_t nRate);
    ~CLipSyncAnalyser();
    CLipSyncAnalyser(const CLipSyncAnalyser&) = delete;
    CLipSyncAnalyser& operator=(const CLipSyncAnalyser&) = delete;

    // The next nSamples of the voice, on a -1..1 scale. Hops whose
    // look-ahead is now complete join the curve. Ignored after Finish.
    void Feed(const float* pSamples, size_t nSamples);
    // The voice has ended: the remaining hops join the curve, which then
    // covers the voice exactly (the last hop at or just past its end).
    void Finish();

    // The hops so far; a hop never changes once it is here.
    const LipSyncCurve& Curve() const;
    bool Finished() const;
    // The curve, leaving the analyser with none.
    LipSyncCurve TakeCurve();

private:
    struct State;
    std::unique_ptr<State> m_pState;
};
