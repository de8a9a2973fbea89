/*
 * Runs a voice through resampler, feature stream and mouth in turn, gathering the shapes in one
 * curve. Feed pushes each block through all three stages, which keep what still lacks look-ahead
 * until a later block. Finish comes after the last Feed, because only then is the voice's length,
 * and so the number of hops, known.
 */
#include "render/lip_sync_analyser.h"

#include "render/lip_sync_features.h"
#include "render/lip_sync_mouth.h"
#include "render/lip_sync_resampler.h"

#include <optional>
#include <vector>

struct CLipSyncAnalyser::State
{
    uint32_t nRate;
    std::optional<CLipSyncResampler> resampler; // none for a rate the analysis does not take
    CLipSyncFeatureStream features;
    CLipSyncMouth mouth;
    LipSyncCurve curve;
    uint64_t nFrames = 0;
    bool bFinished = false;
    // Scratch between the stages, kept to spare allocations.
    std::vector<float> resampled;
    std::vector<LipSyncFeatures> measured;
};

CLipSyncAnalyser::CLipSyncAnalyser(uint32_t nRate) : m_pState(std::make_unique<State>())
{
    m_pState->nRate = nRate;
    if (nRate >= kLipSyncMinRate && nRate <= kLipSyncMaxRate)
        m_pState->resampler.emplace(nRate);
}

CLipSyncAnalyser::~CLipSyncAnalyser() = default;

void CLipSyncAnalyser::Feed(const float* pSamples, size_t nSamples)
{
    State& s = *m_pState;
    if (s.bFinished || !s.resampler || nSamples == 0)
        return;
    s.nFrames += nSamples;
    s.resampled.clear();
    s.resampler->Feed(pSamples, nSamples, s.resampled);
    s.measured.clear();
    s.features.Feed(s.resampled.data(), s.resampled.size(), s.measured);
    s.mouth.Feed(s.measured, s.curve.shapes);
}

void CLipSyncAnalyser::Finish()
{
    State& s = *m_pState;
    if (s.bFinished)
        return;
    s.bFinished = true;
    // A voice with no samples keeps an empty curve; the formula below would give it one hop.
    if (!s.resampler || s.nFrames == 0)
        return;
    // Shapes from 0 to the first hop at or past the end of the voice.
    const uint64_t nHopsPerSecond = 1000 / kLipSyncHopMs;
    // Rounds up, then adds one for hop 0: with 10 ms hops, 22051 frames at 22050 Hz give 101 + 1 =
    // 102 shapes, the last at 1010 ms.
    const auto nHops = static_cast<size_t>((s.nFrames * nHopsPerSecond + s.nRate - 1) / s.nRate + 1);
    s.resampled.clear();
    s.resampler->Finish(s.resampled);
    s.measured.clear();
    s.features.Feed(s.resampled.data(), s.resampled.size(), s.measured);
    // The mouth stage reads this many hops past the one it shapes, so features of silence stand in
    // after the end.
    s.features.Finish(nHops + kLipSyncMouthReachHops, s.measured);
    s.mouth.Finish(s.measured, nHops, s.curve.shapes);
    s.resampled = {};
    s.measured = {};
}

const LipSyncCurve& CLipSyncAnalyser::Curve() const
{
    return m_pState->curve;
}

bool CLipSyncAnalyser::Finished() const
{
    return m_pState->bFinished;
}

LipSyncCurve CLipSyncAnalyser::TakeCurve()
{
    LipSyncCurve curve = std::move(m_pState->curve);
    m_pState->curve = {};
    return curve;
}
