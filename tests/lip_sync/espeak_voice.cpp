/*
 * Turns text into 16-bit samples and timed phonemes through espeak-ng. Rate sets the library up
 * once, with OnSynth as its callback. Speak then passes a SpeakState through the synthesis call,
 * OnSynth fills it block by block, and Speak finally turns the collected start times into
 * intervals.
 */
#include "tests/lip_sync/espeak_voice.h"

#include <algorithm>
#include <cstring>
#include <espeak-ng/speak_lib.h>

namespace
{

struct SpeakState
{
    SpokenVoice* pVoice;
    std::vector<std::pair<std::string, int>> starts; // name, audio position in ms
};

int OnSynth(short* pWave, int nSamples, espeak_EVENT* pEvents)
{
    auto* state = static_cast<SpeakState*>(pEvents->user_data);
    if (pWave && nSamples > 0)
        state->pVoice->samples.insert(state->pVoice->samples.end(), pWave, pWave + nSamples);
    // Events are read even when the block brings no samples; the list ends at its terminator, not
    // at a count.
    for (const espeak_EVENT* e = pEvents; e->type != espeakEVENT_LIST_TERMINATED; ++e)
    {
        // A name that fills the whole field has no terminating zero, so the field's size bounds
        // its length.
        if (e->type == espeakEVENT_PHONEME)
            state->starts.emplace_back(std::string(e->id.string, strnlen(e->id.string, sizeof e->id.string)),
                                       e->audio_position);
    }
    return 0;
}

// American English: its "oo" is a back rounded vowel, where the British
// voice fronts it.
constexpr const char* kVoiceName = "en-us";

// The synthesiser is one per process; it is set up on first use.
int Rate()
{
    static const int rate = []
    {
        const int r =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_PHONEME_EVENTS);
        if (r > 0)
        {
            espeak_SetSynthCallback(OnSynth);
            espeak_SetVoiceByName(kVoiceName);
        }
        return r;
    }();
    return rate;
}

} // namespace

SpokenVoice Speak(const std::string& text)
{
    SpokenVoice voice;
    const int rate = Rate();
    if (rate <= 0)
        return voice;
    SpeakState state{&voice, {}};
    if (espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &state) !=
        EE_OK)
        return {};
    // The callback writes to locals of this function, so synthesis must be over before they are
    // read or go away.
    espeak_Synchronize();
    voice.nRate = static_cast<uint32_t>(rate);
    const auto endMs = static_cast<uint32_t>(voice.samples.size() * 1000 / voice.nRate);
    // Only starts are collected, so a phoneme lasts until the next one: starts at 100 and 180 ms
    // in 250 ms of audio give 100-180 and 180-250.
    for (size_t i = 0; i < state.starts.size(); ++i)
    {
        const uint32_t start = static_cast<uint32_t>(state.starts[i].second);
        const uint32_t end =
            i + 1 < state.starts.size() ? static_cast<uint32_t>(state.starts[i + 1].second) : endMs;
        voice.phonemes.push_back({state.starts[i].first, start, std::max(start, end)});
    }
    return voice;
}
