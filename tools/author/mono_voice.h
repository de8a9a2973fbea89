// A voice wave as the aligner hears it: mono at the wave's own rate, so a
// wideband recording keeps the sound above 4 kHz that tells its consonants
// apart.
#pragma once

#include <cstdint>
#include <vector>

class CZQWave;

struct MonoVoice
{
    std::vector<float> samples; // -1..1
    uint32_t nRate = 0;
};

// The mean of the first two channels at the wave's own rate, as the
// lip-sync analysis mixes them; empty for a layout the analysis does not
// read.
MonoVoice MonoVoiceOf(const CZQWave& wave);
