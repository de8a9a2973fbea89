#include "render/lip_sync_resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

// Low-pass of the rate change: a Hann-windowed sinc of this many zero
// crossings each side, cut off a little below the lower Nyquist frequency.
// Coarse by audio standards, and enough for energies and formants.
constexpr double kZeroCrossings = 4.0;
constexpr double kCutoffFraction = 0.9;
// Positions between input samples are rounded to this many phases.
constexpr int kPhases = 64;
constexpr int kLanes = 8;
// Consumed input is dropped in steps of at least this many samples.
constexpr size_t kDropStep = 4096;

} // namespace

CLipSyncResampler::CLipSyncResampler(uint32_t nRate)
    : m_dRatio(static_cast<double>(nRate) / kLipSyncAnalysisRate)
{
    if (nRate == kLipSyncAnalysisRate)
    {
        m_nHalfTaps = 0;
        m_nTaps = 0;
        return;
    }
    const double cutoff = kCutoffFraction * 0.5 * std::min<double>(nRate, kLipSyncAnalysisRate) / nRate;
    const double halfWidth = kZeroCrossings / (2.0 * cutoff); // in input samples
    m_nHalfTaps = static_cast<int>(std::ceil(halfWidth));
    // Rounded up to whole lanes with zero taps, so the dot product runs as
    // kLanes independent sums the compiler can keep in one vector.
    m_nTaps = (2 * m_nHalfTaps + 1 + kLanes - 1) / kLanes * kLanes;
    m_taps.resize(static_cast<size_t>(kPhases + 1) * static_cast<size_t>(m_nTaps));
    for (int phase = 0; phase <= kPhases; ++phase)
    {
        float* row = m_taps.data() + static_cast<size_t>(phase) * static_cast<size_t>(m_nTaps);
        double sum = 0.0;
        for (int k = 0; k < m_nTaps; ++k)
        {
            const double x = k - m_nHalfTaps - static_cast<double>(phase) / kPhases;
            const double arg = 2.0 * cutoff * x;
            const double sinc =
                arg == 0.0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
            const double window =
                std::abs(x) >= halfWidth ? 0.0 : 0.5 + 0.5 * std::cos(std::numbers::pi * x / halfWidth);
            row[k] = static_cast<float>(sinc * window);
            sum += row[k];
        }
        // The taps of a phase sum to one, so silence and a constant level
        // pass unchanged.
        for (int k = 0; k < m_nTaps; ++k)
            row[k] = static_cast<float>(row[k] / sum);
    }
    m_padded.assign(static_cast<size_t>(m_nTaps), 0.0f);
}

void CLipSyncResampler::Feed(const float* pInput, size_t nInput, std::vector<float>& output)
{
    if (m_nTaps == 0)
    {
        output.insert(output.end(), pInput, pInput + nInput);
        return;
    }
    m_padded.insert(m_padded.end(), pInput, pInput + nInput);
    m_nInput += nInput;
    // Output n reads padded samples up to whole(n) + 2 * taps - half taps.
    const size_t nPadded = m_nDropped + m_padded.size();
    const size_t nReach = static_cast<size_t>(2 * m_nTaps - m_nHalfTaps);
    if (nPadded < nReach)
        return;
    const auto nReady = static_cast<size_t>(std::floor(static_cast<double>(nPadded - nReach) / m_dRatio)) + 1;
    Produce(std::min(nReady, static_cast<size_t>(std::floor(static_cast<double>(m_nInput) / m_dRatio))),
            output);
}

void CLipSyncResampler::Finish(std::vector<float>& output)
{
    if (m_nTaps == 0)
        return;
    m_padded.resize(m_padded.size() + 2 * static_cast<size_t>(m_nTaps), 0.0f);
    Produce(static_cast<size_t>(std::floor(static_cast<double>(m_nInput) / m_dRatio)), output);
    m_padded.clear();
}

void CLipSyncResampler::Produce(size_t nUpTo, std::vector<float>& output)
{
    const auto nTaps = static_cast<size_t>(m_nTaps);
    for (; m_nOutput < nUpTo; ++m_nOutput)
    {
        const double position = static_cast<double>(m_nOutput) * m_dRatio;
        const auto whole = static_cast<size_t>(position);
        const auto phase = static_cast<int>(std::lround((position - static_cast<double>(whole)) * kPhases));
        const float* row = m_taps.data() + static_cast<size_t>(phase) * nTaps;
        const float* from = m_padded.data() + (whole + nTaps - static_cast<size_t>(m_nHalfTaps) - m_nDropped);
        float sums[kLanes] = {};
        for (size_t k = 0; k < nTaps; k += kLanes)
            for (size_t lane = 0; lane < kLanes; ++lane)
                sums[lane] += row[k + lane] * from[k + lane];
        float sum = 0.0f;
        for (const float part : sums)
            sum += part;
        output.push_back(sum);
    }
    // Keep what the next output reads from on.
    const auto next = static_cast<size_t>(static_cast<double>(m_nOutput) * m_dRatio);
    const size_t keepFrom = next + nTaps - static_cast<size_t>(m_nHalfTaps);
    if (keepFrom > m_nDropped + kDropStep)
    {
        const size_t drop = std::min(keepFrom - m_nDropped, m_padded.size());
        m_padded.erase(m_padded.begin(), m_padded.begin() + static_cast<std::ptrdiff_t>(drop));
        m_nDropped += drop;
    }
}
