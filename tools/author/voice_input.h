// The voice a script is packed with: an AMR-NB or AAC ADTS file taken as it
// is when it already is in the codec (and, for AAC, the bit rate) asked for;
// any other recording (WAV, MP3, FLAC, Ogg, ...) decoded and encoded to
// AAC-LC at its own rate and channels, or to AMR-NB 12.2 kbit/s at 8000 Hz
// mono.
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

struct VoiceOptions
{
    VoiceCodecType codec = VoiceCodecType::Music; // Music (AAC) or Amr
    // An AMR-NB file stays as it is unless another codec was asked for.
    bool bCodecGiven = false;
    int64_t nBitRate = 0; // AAC bit/s; 0 for the default
};

// Recognises the file by its content ("#!AMR\n", the ADTS sync word, or
// whatever FFmpeg's libraries read) and gives the coded data. Throws
// CToolError.
VoiceInput ReadVoiceInput(const std::string& path, const VoiceOptions& options = {});
// The same for a recording already in memory; name stands for it in
// messages.
VoiceInput VoiceInputOfBytes(std::vector<uint8_t> bytes, const std::string& name,
                             const VoiceOptions& options = {});

// An AMR-NB storage-format file of 16-bit 8000 Hz mono samples at 12.2
// kbit/s: the magic, then one frame per 160 samples, the last frame padded
// with silence.
std::vector<uint8_t> EncodeAmrNb(const int16_t* samples, size_t count);
