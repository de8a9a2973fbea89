/*
 * Locks a wave's samples, mixes them down to one float per frame and unlocks them again; a refused
 * format or a failed lock yields a voice with no samples and rate 0.
 */
#include "tools/author/mono_voice.h"

#include "audio/sample_layout.h"
#include "audio/zq_wave.h"
#include "render/lip_sync_mix.h"

MonoVoice MonoVoiceOf(const CZQWave& wave)
{
    const WAVEFORMATEX* format = wave.m_pFormat;
    // A frame size of zero is refused here because the next step divides by it.
    if (!format || !IsLipSyncLayout(*format) || FrameBytes(*format) == 0)
        return {};
    const size_t frames = wave.m_dwSize / FrameBytes(*format);
    void* locked = wave.Lock();
    if (!locked)
        return {};
    MonoVoice voice{std::vector<float>(frames), format->nSamplesPerSec};
    MixToMono(static_cast<const BYTE*>(locked), frames, *format, voice.samples.data());
    wave.Unlock(locked);
    return voice;
}
