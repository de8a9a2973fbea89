#include "render/lip_sync.h"

#include "audio/zq_wave.h"
#include "render/lip_sync_features.h"
#include "render/lip_sync_mix.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{

constexpr int kShapeMax = 1000;

// Loudness, in dB against the voice's own speech level (the level its
// loudest hops reach): the jaw is shut kJawClosedDb below it and opens
// kJawPerDb of its range per dB above that, three quarters at the speech
// level, so that it can still close for a consonant between two vowels.
constexpr float kSpeechPercentile = 0.95f;
constexpr float kNoisePercentile = 0.10f;
constexpr float kJawClosedDb = 24.0f;
constexpr float kJawPerDb = 0.75f / kJawClosedDb;
// The gate: a hop opens the mouth only this far above the quietest hops
// (the background) and no further below the speech level, so breath, hiss
// and room noise between sentences keep the mouth shut.
constexpr float kGateAboveNoiseDb = 10.0f;
constexpr float kGateBelowSpeechDb = 30.0f;
// Periodicity: breath, hiss and fricatives have little, vowels and nasals
// much; the jaw opens in proportion between the two figures. A voice's
// periodicity dips for a hop or two (a creak, a rough codec) and noise has
// chance peaks; the median within kVoicingReachHops on either side
// counts, so vowels hold the jaw steady and breath keeps it shut. A low-rate
// codec makes the whole voice less periodic, so the voiced figure is also
// held below the voice's own: the median periodicity of its loud hops (those
// within kLoudDb of the speech level), less kVoicedBelowTypical.
constexpr float kUnvoiced = 0.55f;
constexpr float kVoiced = 0.75f;
constexpr float kVoicedBelowTypical = 0.15f;
constexpr float kLoudDb = 6.0f;
constexpr size_t kVoicingReachHops = 2;

// A closure (m, b, p) is a hop quieter than the loudest speech within
// kClosureReachHops of it: not closed at the first depth, shut from the
// second.
constexpr size_t kClosureReachHops = 12;
constexpr float kClosureStartDb = 6.0f;
constexpr float kClosureFullDb = 12.0f;

// Width from the formants. Lip rounding lowers both, spreading raises the
// second: their sum is kNeutralFormantsHz for a neutral vowel and moves
// kFormantsPerWidthHz for the whole way to spread or rounded.
constexpr float kNeutralFormantsHz = 1950.0f;
constexpr float kFormantsPerWidthHz = 700.0f;
// Only a hop this open is a vowel whose formants set the width; nasals and
// consonants keep the vowel's before them.
constexpr float kVowelJaw = 0.25f;
// Silence lets the width relax towards neutral by this factor per hop.
constexpr float kWidthRelax = 0.8f;

// The jaw opens fully in 60 ms and closes in 80 ms; width moves across its
// whole range in 150 ms.
constexpr int kJawOpenPerHop = kShapeMax * static_cast<int>(kLipSyncHopMs) / 60;
constexpr int kJawClosePerHop = kShapeMax * static_cast<int>(kLipSyncHopMs) / 80;
constexpr int kWidthPerHop = 2 * kShapeMax * static_cast<int>(kLipSyncHopMs) / 150;
// The mouth shapes a sound before it is heard. Speakers lead by about
// 40 ms; the speed limit above already makes the jaw late by up to half
// its travel time, so the curve leads by 20 ms and the jaw is half-way
// to the new shape about 40 ms before the sound changes.
constexpr size_t kLeadHops = 20 / kLipSyncHopMs;

// What one hop asks of the mouth.
struct MouthTarget
{
    float fJaw = 0.0f;   // 0..1
    float fWidth = 0.0f; // -1..1
};

// The value a fraction of the way up the sorted values; 0 for none.
float Percentile(std::vector<float> values, float fraction)
{
    if (values.empty())
        return 0.0f;
    const auto at = static_cast<size_t>(fraction * static_cast<float>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

int ToShape(float v)
{
    return static_cast<int>(std::lround(std::clamp(v, -1.0f, 1.0f) * kShapeMax));
}

float MedianPeriodicity(const std::vector<LipSyncFeatures>& features, size_t i)
{
    const size_t from = i > kVoicingReachHops ? i - kVoicingReachHops : 0;
    const size_t to = std::min(features.size(), i + kVoicingReachHops + 1);
    std::array<float, 2 * kVoicingReachHops + 1> values{};
    for (size_t j = from; j < to; ++j)
        values[j - from] = features[j].fPeriodicity;
    const size_t n = to - from;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n / 2),
                     values.begin() + static_cast<std::ptrdiff_t>(n));
    return values[n / 2];
}

// The loudest level within reach of hop i.
float ReachMaximum(const std::vector<float>& level, size_t i)
{
    const auto first = level.begin();
    const size_t from = i > kClosureReachHops ? i - kClosureReachHops : 0;
    const size_t to = std::min(level.size(), i + kClosureReachHops + 1);
    return *std::max_element(first + static_cast<std::ptrdiff_t>(from),
                             first + static_cast<std::ptrdiff_t>(to));
}

std::vector<MouthTarget> MouthTargets(const std::vector<LipSyncFeatures>& features)
{
    const size_t n = features.size();
    std::vector<float> level(n);
    for (size_t i = 0; i < n; ++i)
        level[i] = features[i].fLevelDb;
    const float speech = Percentile(level, kSpeechPercentile);
    const float noise = Percentile(level, kNoisePercentile);
    const float gate = std::max(noise + kGateAboveNoiseDb, speech - kGateBelowSpeechDb);
    std::vector<float> loudPeriodicity;
    for (const LipSyncFeatures& f : features)
    {
        if (f.fLevelDb >= speech - kLoudDb)
            loudPeriodicity.push_back(f.fPeriodicity);
    }
    const float voiced = std::min(kVoiced, Percentile(loudPeriodicity, 0.5f) - kVoicedBelowTypical);
    const float unvoiced = voiced - (kVoiced - kUnvoiced);

    std::vector<MouthTarget> target(n);
    float width = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        const LipSyncFeatures& f = features[i];
        if (f.fLevelDb < gate)
        {
            width *= kWidthRelax;
            target[i].fWidth = width;
            continue;
        }
        const float loudness = Clamp01((f.fLevelDb - (speech - kJawClosedDb)) * kJawPerDb);
        const float voicing = Clamp01((MedianPeriodicity(features, i) - unvoiced) / (voiced - unvoiced));
        const float around = ReachMaximum(level, i);
        const float open =
            1.0f - Clamp01((around - f.fLevelDb - kClosureStartDb) / (kClosureFullDb - kClosureStartDb));
        target[i].fJaw = loudness * voicing * open;
        if (target[i].fJaw >= kVowelJaw && f.fF2Hz > 0.0f)
            width = std::clamp((f.fF1Hz + f.fF2Hz - kNeutralFormantsHz) / kFormantsPerWidthHz, -1.0f, 1.0f);
        target[i].fWidth = width;
    }
    return target;
}

// Each hop moves towards its target no faster than the mouth can.
void LimitSpeed(const std::vector<MouthTarget>& target, std::vector<MouthShape>& shapes)
{
    int jaw = 0;
    int width = 0;
    for (size_t i = 0; i < target.size(); ++i)
    {
        jaw += std::clamp(ToShape(target[i].fJaw) - jaw, -kJawClosePerHop, kJawOpenPerHop);
        width += std::clamp(ToShape(target[i].fWidth) - width, -kWidthPerHop, kWidthPerHop);
        shapes[i] = {static_cast<int16_t>(jaw), static_cast<int16_t>(width)};
    }
}

} // namespace

LipSyncCurve AnalyseLipSync(const CZQWave& wave)
{
    const std::vector<float> samples = MixToAnalysisRate(wave);
    if (samples.empty())
        return {};
    // One hop past the last sample, so the curve ends closed.
    const size_t nHops = samples.size() * 1000 / (kLipSyncAnalysisRate * kLipSyncHopMs) + 2;
    std::vector<MouthShape> limited(nHops);
    LimitSpeed(MouthTargets(MeasureLipSyncFeatures(samples, nHops)), limited);

    LipSyncCurve curve;
    curve.shapes.resize(nHops);
    for (size_t i = 0; i < nHops; ++i)
        curve.shapes[i] = limited[std::min(i + kLeadHops, nHops - 1)];
    return curve;
}

MouthShape SampleLipSync(const LipSyncCurve& curve, uint32_t nTimeMs)
{
    const uint32_t nIndex = nTimeMs / kLipSyncHopMs;
    if (nIndex >= curve.shapes.size())
        return {0, 0};
    const MouthShape& a = curve.shapes[nIndex];
    if (nIndex + 1 == curve.shapes.size())
        return a;
    const MouthShape& b = curve.shapes[nIndex + 1];
    const int nFraction = static_cast<int>(nTimeMs % kLipSyncHopMs);
    const auto mix = [nFraction](int from, int to)
    { return static_cast<int16_t>(from + (to - from) * nFraction / static_cast<int>(kLipSyncHopMs)); };
    return {mix(a.nJawOpen, b.nJawOpen), mix(a.nWidth, b.nWidth)};
}
