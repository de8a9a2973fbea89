#include "render/lip_sync_features.h"

#include "render/lip_sync.h"
#include "render/lip_sync_resampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace
{

constexpr size_t kHopSamples = kLipSyncAnalysisRate * kLipSyncHopMs / 1000;
constexpr size_t kWindowSamples = kLipSyncAnalysisRate * 25 / 1000;

// Linear prediction of order 10 at 8 kHz: one pole pair per kilohertz and
// one for the glottal and lip shaping, the usual choice for formants.
constexpr int kLpcOrder = 10;
constexpr float kPreEmphasis = 0.94f;

// The envelope is read at kEnvelopeBins frequencies from 0 to 4 kHz;
// formants are its peaks from kLowestFormantHz up.
constexpr int kEnvelopeBins = 64;
constexpr float kBinHz = 0.5f * kLipSyncAnalysisRate / kEnvelopeBins;
constexpr float kLowestFormantHz = 200.0f;

// Periodicity is measured on the voice's pitch alone: two one-pole low-passes
// at about 300 Hz take off the formants (which a whole-sample lag cannot
// follow), then every fourth sample is kept, and lags run from 2.5 to 16 ms
// (pitches of 62 to 400 Hz).
constexpr float kPitchSmoothing = 0.2f;
constexpr size_t kPitchDecimation = 4;
constexpr size_t kPitchWindow = kWindowSamples / kPitchDecimation;
constexpr size_t kMinPitchLag = kLipSyncAnalysisRate / kPitchDecimation / 400;
constexpr size_t kMaxPitchLag = kLipSyncAnalysisRate / kPitchDecimation / 62;
constexpr float kPitchDip = 0.3f;

// Energies below this read as this (about -120 dB).
constexpr float kEnergyFloor = 1e-12f;

struct AnalysisTables
{
    std::array<float, kWindowSamples> window;
    // cos and sin of k * w for each envelope bin and k = 0..order.
    std::array<std::array<float, kLpcOrder + 1>, kEnvelopeBins> cosTable;
    std::array<std::array<float, kLpcOrder + 1>, kEnvelopeBins> sinTable;
};

AnalysisTables MakeTables()
{
    AnalysisTables tables{};
    for (size_t n = 0; n < kWindowSamples; ++n)
        tables.window[n] = static_cast<float>(
            0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / (kWindowSamples - 1)));
    for (int bin = 0; bin < kEnvelopeBins; ++bin)
    {
        const double w = std::numbers::pi * (bin + 0.5) / kEnvelopeBins;
        for (int k = 0; k <= kLpcOrder; ++k)
        {
            tables.cosTable[bin][k] = static_cast<float>(std::cos(w * k));
            tables.sinTable[bin][k] = static_cast<float>(std::sin(w * k));
        }
    }
    return tables;
}

// Levinson-Durbin: predictor a[0..order] (a[0] = 1) from autocorrelation r.
// A window of silence or a singular matrix leaves a flat predictor.
void SolveLpc(const std::array<double, kLpcOrder + 1>& r, std::array<float, kLpcOrder + 1>& a)
{
    std::array<double, kLpcOrder + 1> coef{};
    std::array<double, kLpcOrder + 1> previous{};
    coef[0] = 1.0;
    double error = r[0];
    for (int i = 1; i <= kLpcOrder && error > 0.0; ++i)
    {
        double acc = r[static_cast<size_t>(i)];
        for (int j = 1; j < i; ++j)
            acc += coef[static_cast<size_t>(j)] * r[static_cast<size_t>(i - j)];
        const double k = -acc / error;
        previous = coef;
        for (int j = 1; j < i; ++j)
            coef[static_cast<size_t>(j)] += k * previous[static_cast<size_t>(i - j)];
        coef[static_cast<size_t>(i)] = k;
        error *= 1.0 - k * k;
    }
    for (size_t j = 0; j <= kLpcOrder; ++j)
        a[j] = static_cast<float>(coef[j]);
}

// The first three peaks of the envelope, refined by a parabola through each
// peak bin and its neighbours (on a log scale); 0 for a peak not found.
void FindFormants(const AnalysisTables& tables, const std::array<float, kLpcOrder + 1>& a, LipSyncFeatures& f)
{
    std::array<float, kEnvelopeBins> power{};
    for (int bin = 0; bin < kEnvelopeBins; ++bin)
    {
        float re = 0.0f;
        float im = 0.0f;
        for (int k = 0; k <= kLpcOrder; ++k)
        {
            re += a[static_cast<size_t>(k)] * tables.cosTable[bin][k];
            im -= a[static_cast<size_t>(k)] * tables.sinTable[bin][k];
        }
        power[static_cast<size_t>(bin)] = -std::log(std::max(re * re + im * im, kEnergyFloor));
    }
    float found[3] = {0.0f, 0.0f, 0.0f};
    int nFound = 0;
    for (int bin = static_cast<int>(kLowestFormantHz / kBinHz); bin + 1 < kEnvelopeBins && nFound < 3; ++bin)
    {
        const float l = power[static_cast<size_t>(bin - 1)];
        const float c = power[static_cast<size_t>(bin)];
        const float r = power[static_cast<size_t>(bin + 1)];
        if (c > l && c >= r)
        {
            const float offset = 0.5f * (l - r) / (l - 2.0f * c + r);
            found[nFound++] = (static_cast<float>(bin) + 0.5f + offset) * kBinHz;
        }
    }
    f.fF1Hz = found[0];
    f.fF2Hz = found[1];
    f.fF3Hz = found[2];
}

// The highest normalised correlation of a window with itself one pitch
// period later (near 1 for a voice, low for breath, hiss and fricatives),
// and that period. Only a peak that rises kPitchDip above the correlation at
// a shorter lag counts: a low rumble or brown noise, smooth enough to
// correlate well at every short lag, has no such peak.
void MeasurePitch(const float* x, LipSyncFeatures& f)
{
    float energy = 0.0f;
    for (size_t n = 0; n < kPitchWindow; ++n)
        energy += x[n] * x[n];
    std::array<float, kMaxPitchLag + 2> correlation{};
    float laggedEnergy = 0.0f;
    for (size_t n = 1; n < 1 + kPitchWindow; ++n)
        laggedEnergy += x[n] * x[n];
    for (size_t lag = 1; lag <= kMaxPitchLag + 1; ++lag)
    {
        float product = 0.0f;
        for (size_t n = 0; n < kPitchWindow; ++n)
            product += x[n] * x[n + lag];
        const float norm = energy * laggedEnergy;
        correlation[lag] = norm > kEnergyFloor * kEnergyFloor ? product / std::sqrt(norm) : 0.0f;
        // The energy of the window one lag further on.
        if (lag <= kMaxPitchLag)
            laggedEnergy += x[lag + kPitchWindow] * x[lag + kPitchWindow] - x[lag] * x[lag];
    }
    float best = 0.0f;
    float bestLag = 0.0f;
    float lowest = correlation[1];
    for (size_t lag = 2; lag <= kMaxPitchLag; ++lag)
    {
        lowest = std::min(lowest, correlation[lag]);
        const float l = correlation[lag - 1];
        const float c = correlation[lag];
        const float r = correlation[lag + 1];
        if (lag < kMinPitchLag || c < l || c < r || c - lowest < kPitchDip || c <= best)
            continue;
        best = c;
        const float curvature = l - 2.0f * c + r;
        bestLag = static_cast<float>(lag) + (curvature < 0.0f ? 0.5f * (l - r) / curvature : 0.0f);
    }
    f.fPeriodicity = best;
    f.fPitchLag = bestLag;
}

// Hop i reads padded samples from i * kHopSamples: its window and, every
// fourth sample, the pitch window with the longest lag after it.
constexpr size_t kLead = kWindowSamples / 2;
constexpr size_t kPitchReach = (kPitchWindow + kMaxPitchLag + 2) * kPitchDecimation;
constexpr size_t kHopReach = std::max(kWindowSamples, kPitchReach);
// Consumed samples are dropped in steps of at least this many.
constexpr size_t kDropStep = 4096;

const AnalysisTables& Tables()
{
    static const AnalysisTables tables = MakeTables();
    return tables;
}

void MeasureWindow(const float* from, const float* pitch, LipSyncFeatures& f)
{
    const AnalysisTables& tables = Tables();
    std::array<float, kWindowSamples> plain{};
    std::array<float, kWindowSamples> emphasised{};
    float mean = 0.0f;
    for (size_t n = 0; n < kWindowSamples; ++n)
        mean += from[n];
    mean /= kWindowSamples;
    float previous = from[0] - mean;
    for (size_t n = 0; n < kWindowSamples; ++n)
    {
        const float x = from[n] - mean;
        plain[n] = x * tables.window[n];
        emphasised[n] = (x - kPreEmphasis * previous) * tables.window[n];
        previous = x;
    }

    double energy = 0.0;
    for (size_t n = 0; n < kWindowSamples; ++n)
        energy += static_cast<double>(plain[n]) * plain[n];

    std::array<double, kLpcOrder + 1> r{};
    for (size_t lag = 0; lag <= kLpcOrder; ++lag)
    {
        float acc = 0.0f;
        for (size_t n = lag; n < kWindowSamples; ++n)
            acc += emphasised[n] * emphasised[n - lag];
        r[lag] = acc;
    }
    f.fTiltDb = static_cast<float>(
        10.0 * std::log10(std::max(r[0], double{kEnergyFloor}) / std::max(energy, double{kEnergyFloor})));
    // A slight lift of the diagonal keeps the predictor stable on
    // near-silent and clipped windows.
    r[0] *= 1.0001;
    std::array<float, kLpcOrder + 1> a{};
    SolveLpc(r, a);

    const double windowEnergy = energy / kWindowSamples;
    f.fLevelDb = static_cast<float>(10.0 * std::log10(std::max(windowEnergy, double{kEnergyFloor})));
    MeasurePitch(pitch, f);
    FindFormants(tables, a, f);
}

} // namespace

CLipSyncFeatureStream::CLipSyncFeatureStream()
    : m_padded(kLead, 0.0f), m_decimated(kLead / kPitchDecimation, 0.0f)
{
}

void CLipSyncFeatureStream::Feed(const float* pSamples, size_t nSamples,
                                 std::vector<LipSyncFeatures>& features)
{
    const size_t nOld = m_padded.size();
    m_padded.insert(m_padded.end(), pSamples, pSamples + nSamples);
    // Two one-pole low-passes at about 300 Hz take off the formants (which
    // a whole-sample lag cannot follow) before every fourth sample is kept.
    for (size_t n = nOld; n < m_padded.size(); ++n)
    {
        m_fFirst += kPitchSmoothing * (m_padded[n] - m_fFirst);
        m_fSecond += kPitchSmoothing * (m_fFirst - m_fSecond);
        if ((m_nDropped + n) % kPitchDecimation == 0)
            m_decimated.push_back(m_fSecond);
    }
    const size_t nPadded = m_nDropped + m_padded.size();
    if (nPadded >= kHopReach)
        Measure((nPadded - kHopReach) / kHopSamples + 1, features);
}

void CLipSyncFeatureStream::Finish(size_t nHops, std::vector<LipSyncFeatures>& features)
{
    const size_t nPadded = m_nDropped + m_padded.size();
    const size_t nNeeded = nHops == 0 ? 0 : (nHops - 1) * kHopSamples + kHopReach;
    if (nNeeded > nPadded)
    {
        const std::vector<float> silence(nNeeded - nPadded, 0.0f);
        Feed(silence.data(), silence.size(), features);
    }
    Measure(nHops, features);
}

void CLipSyncFeatureStream::Measure(size_t nUpTo, std::vector<LipSyncFeatures>& features)
{
    for (; m_nHop < nUpTo; ++m_nHop)
    {
        const size_t start = m_nHop * kHopSamples;
        LipSyncFeatures f{};
        MeasureWindow(m_padded.data() + (start - m_nDropped),
                      m_decimated.data() + (start - m_nDropped) / kPitchDecimation, f);
        features.push_back(f);
    }
    const size_t keepFrom = m_nHop * kHopSamples;
    if (keepFrom >= m_nDropped + kDropStep)
    {
        // Whole steps of the decimation, so the kept samples stay aligned.
        const size_t drop = (keepFrom - m_nDropped) / kPitchDecimation * kPitchDecimation;
        m_padded.erase(m_padded.begin(), m_padded.begin() + static_cast<std::ptrdiff_t>(drop));
        m_decimated.erase(m_decimated.begin(),
                          m_decimated.begin() + static_cast<std::ptrdiff_t>(drop / kPitchDecimation));
        m_nDropped += drop;
    }
}
