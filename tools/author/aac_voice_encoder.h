// A voice encoded to AAC-LC with FFmpeg's encoder and framed as ADTS, the
// stream the player's music decoder reads.
#pragma once

#include "tools/author/audio_file_decoder.h"

#include <cstdint>
#include <vector>

struct AacVoiceFormat
{
    int nSampleRate;
    int nChannels;
    int64_t nBitRate; // bit/s
};

// The rate the voice is encoded at: the source's own when AAC has it and the
// player plays it (8000 to 48000 Hz), else the next rate above that does.
int AacVoiceRate(int sourceRate);

// Mono stays mono and everything else becomes stereo; a bit rate of 0
// means the default, 48 kbit/s mono and 96 kbit/s stereo.
AacVoiceFormat ChooseAacVoiceFormat(int sourceRate, int sourceChannels, int64_t bitRate);

// Decodes the source and encodes it. Throws CToolError naming the source.
std::vector<uint8_t> EncodeAacVoice(CAudioFileDecoder& source, const AacVoiceFormat& format);
