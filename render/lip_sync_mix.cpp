#include "render/lip_sync_mix.h"

#include "audio/sample_layout.h"
#include "audio/zq_wave.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace
{

// Rates the resampler accepts; anything else is not a voice.
constexpr uint32_t kMinRate = 1000;
constexpr uint32_t kMaxRate = 384000;

constexpr float kSixteenBitScale = 1.0f / 32768.0f;

// Low-pass of the rate change: a Hann-windowed sinc of this many zero
// crossings each side, cut off a little below the lower Nyquist frequency.
// Coarse by audio standards, and enough for energies and formants.
constexpr double kZeroCrossings = 4.0;
constexpr double kCutoffFraction = 0.9;
// Positions between input samples are rounded to this many phases.
constexpr int kPhases = 64;
constexpr int kLanes = 8;

// The mono mix of every frame: the mean of the first two channels, as
// DecodeFrame reads them, on the -1..1 scale. 16-bit voices, the common
// case, are read directly.
std::vector<float> MixToMono(const BYTE* bytes, DWORD dwFrames, WORD wBits, WORD nChannels,
                             DWORD dwFrameBytes)
{
    std::vector<float> mono(dwFrames);
    const bool stereo = nChannels != 1;
    if (wBits == 16)
    {
        for (DWORD i = 0; i < dwFrames; ++i)
        {
            int16_t v[2];
            std::memcpy(v, bytes + static_cast<size_t>(i) * dwFrameBytes, sizeof v[0] * (stereo ? 2 : 1));
            mono[i] = stereo ? (v[0] + v[1]) * (0.5f * kSixteenBitScale) : v[0] * kSixteenBitScale;
        }
        return mono;
    }
    for (DWORD i = 0; i < dwFrames; ++i)
    {
        const StereoSample s = DecodeFrame(bytes + static_cast<size_t>(i) * dwFrameBytes, wBits, nChannels);
        mono[i] = static_cast<float>(s.nLeft + s.nRight) * (0.5f * kSixteenBitScale);
    }
    return mono;
}

// Windowed-sinc rate change from nRate to kLipSyncAnalysisRate. Each output
// sample is a dot product of the input around its position with the taps
// of the nearest phase; the taps of a phase sum to one, so silence and a
// constant level pass unchanged.
std::vector<float> Resample(const std::vector<float>& input, uint32_t nRate)
{
    const double ratio = static_cast<double>(nRate) / kLipSyncAnalysisRate;
    const double cutoff = kCutoffFraction * 0.5 * std::min<double>(nRate, kLipSyncAnalysisRate) / nRate;
    const double halfWidth = kZeroCrossings / (2.0 * cutoff); // in input samples
    const int nHalfTaps = static_cast<int>(std::ceil(halfWidth));
    // Rounded up to whole lanes with zero taps, so the dot product runs as
    // kLanes independent sums the compiler can keep in one vector.
    const int nTaps = (2 * nHalfTaps + 1 + kLanes - 1) / kLanes * kLanes;

    // taps[phase][k] weighs input sample (first + k) for a position
    // phase / kPhases after sample first + nHalfTaps.
    std::vector<float> taps(static_cast<size_t>(kPhases + 1) * nTaps);
    for (int phase = 0; phase <= kPhases; ++phase)
    {
        float* row = taps.data() + static_cast<size_t>(phase) * nTaps;
        double sum = 0.0;
        for (int k = 0; k < nTaps; ++k)
        {
            const double x = k - nHalfTaps - static_cast<double>(phase) / kPhases;
            const double arg = 2.0 * cutoff * x;
            const double sinc =
                arg == 0.0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
            const double window =
                std::abs(x) >= halfWidth ? 0.0 : 0.5 + 0.5 * std::cos(std::numbers::pi * x / halfWidth);
            row[k] = static_cast<float>(sinc * window);
            sum += row[k];
        }
        for (int k = 0; k < nTaps; ++k)
            row[k] = static_cast<float>(row[k] / sum);
    }

    // Padding on both sides keeps the dot product free of edge tests.
    std::vector<float> padded(input.size() + 2 * static_cast<size_t>(nTaps), 0.0f);
    std::copy(input.begin(), input.end(), padded.begin() + nTaps);

    const auto nOutput = static_cast<size_t>(std::floor(static_cast<double>(input.size()) / ratio));
    std::vector<float> output(nOutput);
    for (size_t n = 0; n < nOutput; ++n)
    {
        const double position = static_cast<double>(n) * ratio;
        const auto whole = static_cast<size_t>(position);
        const auto phase = static_cast<int>(std::lround((position - static_cast<double>(whole)) * kPhases));
        const float* row = taps.data() + static_cast<size_t>(phase) * nTaps;
        const float* from = padded.data() + whole + static_cast<size_t>(nTaps - nHalfTaps);
        float sums[kLanes] = {};
        for (int k = 0; k < nTaps; k += kLanes)
            for (int lane = 0; lane < kLanes; ++lane)
                sums[lane] += row[k + lane] * from[k + lane];
        float sum = 0.0f;
        for (const float part : sums)
            sum += part;
        output[n] = sum;
    }
    return output;
}

} // namespace

std::vector<float> MixToAnalysisRate(const CZQWave& wave)
{
    if (!wave.m_pFormat || wave.m_pFormat->wFormatTag != WAVE_FORMAT_PCM)
        return {};
    const WAVEFORMATEX& format = *wave.m_pFormat;
    const WORD wBits = format.wBitsPerSample;
    const DWORD dwFrameBytes = FrameBytes(format);
    if ((wBits != 8 && wBits != 16 && wBits != 32) || format.nChannels == 0 || dwFrameBytes == 0 ||
        format.nSamplesPerSec < kMinRate || format.nSamplesPerSec > kMaxRate)
        return {};
    const DWORD dwFrames = wave.m_dwSize / dwFrameBytes;
    if (dwFrames == 0)
        return {};
    void* locked = wave.Lock();
    if (!locked)
        return {};
    std::vector<float> mono =
        MixToMono(static_cast<const BYTE*>(locked), dwFrames, wBits, format.nChannels, dwFrameBytes);
    wave.Unlock(locked);
    if (format.nSamplesPerSec == kLipSyncAnalysisRate)
        return mono;
    return Resample(mono, format.nSamplesPerSec);
}
