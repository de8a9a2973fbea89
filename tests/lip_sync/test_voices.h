// The spoken test voices as the player hears them: the synthesiser's own
// wave, or the same speech coded by one of the voice codecs and decoded by
// the player's script loader.
#pragma once

#include "audio/zq_wave.h"
#include "tests/lip_sync/espeak_voice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class TestCodec
{
    Wav,   // the synthesiser's 22050 Hz wave, as a WAV file gives it
    Amr,   // 8 kHz AMR-NB 12.2 kbit/s
    Delta, // 8 kHz 4-bit delta modulation
    Celp,  // 8 kHz 4.8 kbit/s CELP
};

const char* TestCodecName(TestCodec codec);

// A PCM wave holding samples of the given layout.
std::unique_ptr<CZQWave> MakeWave(const std::vector<int16_t>& samples, uint32_t nRate, uint16_t nChannels);

// voice through codec and back; null when a step fails (the test says why).
std::unique_ptr<CZQWave> DecodedVoice(const SpokenVoice& voice, TestCodec codec, const std::string& folder);

// 4-bit delta-modulation codes of 16-bit samples, chosen one at a time to
// keep the decoder's reconstruction nearest the input (no run lengths).
std::vector<uint8_t> EncodeDelta(const std::vector<int16_t>& samples);
