// What the mouth analysis measures of each 10 ms hop of a voice: how loud
// it is, how much of it is voiced, and the vowel's first two formants.
#pragma once

#include <cstddef>
#include <vector>

struct LipSyncFeatures
{
    float fLevelDb;  // energy of the 25 ms window, dB relative to full scale
    float fVoicing;  // first autocorrelation coefficient: near 1 for vowels and nasals, low for hiss
    float fF1Hz;     // first two formants of the spectral envelope, 0 when not found
    float fF2Hz;
};

// Features of nHops windows of 25 ms, window i centred at i * 10 ms, of
// samples at kLipSyncAnalysisRate. Samples outside the voice count as
// silence.
std::vector<LipSyncFeatures> MeasureLipSyncFeatures(const std::vector<float>& samples, size_t nHops);
