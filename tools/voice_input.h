// The voice a script is packed with: an AMR-NB or AAC ADTS file taken as it
// is, or a WAV file converted to 8000 Hz mono 16-bit and encoded to AMR-NB
// 12.2 kbit/s.
#pragma once

#include "content/voice_track.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct VoiceInput
{
    VoiceCodecType codec;
    std::vector<uint8_t> data; // the voice chunk's coded data
};

// Recognises the file by its content ("#!AMR\n", the ADTS sync word, or
// RIFF/WAVE) and gives the coded data. Throws CToolError.
VoiceInput ReadVoiceInput(const std::string& path);

// An AMR-NB storage-format file of 16-bit 8000 Hz mono samples at 12.2
// kbit/s: the magic, then one frame per 160 samples, the last frame padded
// with silence.
std::vector<uint8_t> EncodeAmrNb(const int16_t* samples, size_t count);
