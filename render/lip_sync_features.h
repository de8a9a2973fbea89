// What the mouth analysis measures of each 10 ms hop of a voice: how loud
// it is, how periodic (voiced) it is, and the vowel's first two formants.
#pragma once

#include <cstddef>
#include <vector>

struct LipSyncFeatures
{
    float fLevelDb;     // energy of the 25 ms window, dB relative to full scale
    float fPeriodicity; // 0..1: near 1 for vowels and nasals, low for breath, hiss and fricatives
    float fF1Hz;        // first two formants of the spectral envelope, 0 when not found
    float fF2Hz;
};

// Features of nHops windows of 25 ms, window i centred at i * 10 ms, of
// samples at kLipSyncAnalysisRate. Samples outside the voice count as
// silence.
std::vector<LipSyncFeatures> MeasureLipSyncFeatures(const std::vector<float>& samples, size_t nHops);
