// The first step of the voice analysis: frames of a PCM layout mixed to
// mono on a -1..1 scale, a block at a time.
#pragma once

#include "audio/zq_wave.h"

#include <cstddef>

// Whether the analysis reads this layout: PCM of 8, 16 or 32 bits, at least
// one channel, at a rate from kLipSyncMinRate to kLipSyncMaxRate.
bool IsLipSyncLayout(const WAVEFORMATEX& format);

// nFrames frames of a layout IsLipSyncLayout accepts into pMono: the mean of
// the first two channels, as DecodeFrame reads them.
void MixToMono(const BYTE* pFrames, size_t nFrames, const WAVEFORMATEX& format, float* pMono);
