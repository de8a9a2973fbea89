// What the mouth analysis measures of each 10 ms hop of a voice: how loud
// it is, how periodic (voiced) it is and at what pitch, how much of it lies
// in the high band, and the vowel's first three formants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct LipSyncFeatures
{
    float fLevelDb;     // energy of the 25 ms window, dB relative to full scale
    float fPeriodicity; // 0..1: near 1 for vowels and nasals, low for breath, hiss and fricatives
    float fTiltDb;      // energy after a first-difference emphasis against before: low for a nasal murmur
    float fF1Hz;        // first three formants of the spectral envelope, 0 when not found
    float fF2Hz;
    float fF3Hz;
    float fPitchLag; // the best period, in samples at a quarter of the analysis rate; 0 for none
};

// The features of hop i measure the 25 ms window centred at i * 10 ms of
// samples at kLipSyncAnalysisRate; samples before the voice and after its
// end count as silence.
class CLipSyncFeatureStream
{
public:
    CLipSyncFeatureStream();

    // Appends the features of every hop whose window has now arrived.
    void Feed(const float* pSamples, size_t nSamples, std::vector<LipSyncFeatures>& features);
    // The samples have ended: appends features up to hop nHops (exclusive).
    void Finish(size_t nHops, std::vector<LipSyncFeatures>& features);

private:
    void Measure(size_t nUpTo, std::vector<LipSyncFeatures>& features);

    // The samples after half a window of silence, from padded sample
    // m_nDropped on, and every fourth of them low-passed for the pitch.
    std::vector<float> m_padded;
    std::vector<float> m_decimated;
    size_t m_nDropped = 0;
    size_t m_nHop = 0;
    float m_fFirst = 0.0f;
    float m_fSecond = 0.0f;
};
