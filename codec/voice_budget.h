// How much voice a load may still decode, over all of its voice chunks
// together. A few bytes of a voice chunk can claim minutes of samples; the
// ceilings lie far beyond any real voice, so only a file built to exhaust
// the machine meets them.
#pragma once

#include "common/win_types.h"

#include <cstdint>

// Three hours in all, at each voice's own rate, and never more samples (all
// channels counted) than three hours of 48 kHz stereo.
inline constexpr uint64_t kVoiceBudgetSeconds = 3 * 3600;
inline constexpr uint64_t kVoiceBudgetSamples = kVoiceBudgetSeconds * 48000 * 2;

class CVoiceBudget
{
public:
    explicit CVoiceBudget(uint64_t seconds = kVoiceBudgetSeconds, uint64_t samples = kVoiceBudgetSamples);

    // The most samples (all channels counted) a voice of this format may
    // still decode; 0 for a format without a rate or channels.
    uint64_t SamplesLeft(DWORD sampleRate, WORD channels) const;
    // Takes samples of a voice of this format; false, taking nothing, when
    // they do not fit what is left.
    bool Take(uint64_t samples, DWORD sampleRate, WORD channels);

    // Whether nothing at all is left, whatever the format.
    bool Exhausted() const { return m_microsecondsLeft == 0 || m_samplesLeft == 0; }
    uint64_t SecondsCeiling() const { return m_secondsCeiling; }

private:
    uint64_t m_secondsCeiling;
    // Time is counted in microseconds, so voices of every rate share it.
    uint64_t m_microsecondsLeft;
    uint64_t m_samplesLeft;
};
