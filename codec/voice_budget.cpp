/*
 * Holds a shared allowance of decoded voice as two counters, playing time and sample count, and
 * charges each voice against both. SamplesLeft converts the remaining time into samples of the
 * asked format and returns the tighter limit; Take refuses a request above that answer and
 * otherwise lowers both counters.
 */
#include "codec/voice_budget.h"

#include <algorithm>

namespace
{
constexpr uint64_t kMicrosecondsPerSecond = 1000000;

// Microseconds that samples (all channels) of this format last, rounded up
// so that many short voices cannot slip through.
uint64_t Microseconds(uint64_t samples, DWORD sampleRate, WORD channels)
{
    const uint64_t perSecond = uint64_t{sampleRate} * channels;
    const uint64_t whole = samples / perSecond;
    const uint64_t part = samples % perSecond;
    // One sample at 48 kHz stereo lasts 10.4 microseconds and is counted as 11.
    return whole * kMicrosecondsPerSecond + (part * kMicrosecondsPerSecond + perSecond - 1) / perSecond;
}
} // namespace

CVoiceBudget::CVoiceBudget(uint64_t seconds, uint64_t samples)
    : m_secondsCeiling(seconds), m_microsecondsLeft(seconds * kMicrosecondsPerSecond), m_samplesLeft(samples)
{
}

uint64_t CVoiceBudget::SamplesLeft(DWORD sampleRate, WORD channels) const
{
    if (sampleRate == 0 || channels == 0)
        return 0;
    const uint64_t perSecond = uint64_t{sampleRate} * channels;
    // Whole seconds first, so the products cannot overflow.
    const uint64_t bySeconds =
        m_microsecondsLeft / kMicrosecondsPerSecond * perSecond +
        m_microsecondsLeft % kMicrosecondsPerSecond * perSecond / kMicrosecondsPerSecond;
    return std::min(bySeconds, m_samplesLeft);
}

bool CVoiceBudget::Take(uint64_t samples, DWORD sampleRate, WORD channels)
{
    if (samples == 0)
        return true;
    // This test also turns away a zero rate or channel count, which would make Microseconds divide
    // by zero.
    if (samples > SamplesLeft(sampleRate, channels))
        return false;
    m_microsecondsLeft -= std::min(m_microsecondsLeft, Microseconds(samples, sampleRate, channels));
    m_samplesLeft -= samples;
    return true;
}
