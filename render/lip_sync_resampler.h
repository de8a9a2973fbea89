// The analysis rate change as a stream: mono samples at a voice's own rate
// in, samples at kLipSyncAnalysisRate out, as soon as the filter has heard
// enough of the input around each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Speech formants that shape the mouth lie below 4 kHz, so 8 kHz keeps
// them and makes the rest of the analysis the same for every voice.
inline constexpr uint32_t kLipSyncAnalysisRate = 8000;

class CLipSyncResampler
{
public:
    // nRate within kLipSyncMinRate..kLipSyncMaxRate.
    explicit CLipSyncResampler(uint32_t nRate);

    // Appends to output every sample whose input has now arrived.
    void Feed(const float* pInput, size_t nInput, std::vector<float>& output);
    // The input has ended: appends the rest, reading silence past the end,
    // so the output holds floor(input / ratio) samples in all.
    void Finish(std::vector<float>& output);

private:
    void Produce(size_t nUpTo, std::vector<float>& output);

    double m_dRatio;
    int m_nHalfTaps;
    int m_nTaps;
    // m_taps[phase * m_nTaps + k] weighs padded sample (first + k) for a
    // position phase / kPhases after padded sample first + m_nHalfTaps.
    std::vector<float> m_taps;
    // The input after m_nTaps samples of silence; m_padded[0] is padded
    // sample m_nDropped.
    std::vector<float> m_padded;
    size_t m_nDropped = 0;
    size_t m_nInput = 0;
    size_t m_nOutput = 0;
};
