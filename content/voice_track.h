// The voice chunk "wac": a 40-byte header naming the codec and the size of
// the coded data that follows it.
#pragma once

#include "codec/delta_codec_params.h"
#include "common/win_types.h"

#include <cstddef>

enum class VoiceCodecType : DWORD
{
    Delta = 1, // adaptive delta modulation, decoded in memory
    Celp = 2,  // 18-byte CELP frames, decoded in memory
    Music = 3, // a music-codec file, converted through temporary files
    Amr = 4,   // an AMR file, converted through temporary files
};

#pragma pack(push, 1)
struct VoiceTrackHeader
{
    VoiceCodecType codec;
    DWORD dataSize; // coded bytes after the header
    DeltaCodecParams deltaParams;
    DWORD reserved;
};
#pragma pack(pop)

static_assert(sizeof(VoiceTrackHeader) == 40);
static_assert(offsetof(VoiceTrackHeader, dataSize) == 4);
static_assert(offsetof(VoiceTrackHeader, deltaParams) == 8);
static_assert(offsetof(VoiceTrackHeader, reserved) == 36);
