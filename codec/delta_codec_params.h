// Parameter record of the delta-modulation voice codec, stored at offset 8 of
// the voice-track header. Little-endian on disk; the host is little-endian, so
// the record is read with memcpy.
#pragma once

#include "common/win_types.h"

#include <cstddef>

#pragma pack(push, 1)
struct DeltaCodecParams
{
    LONG sampleRate;        // samples per second; only used for the wave format
    LONG codeBits;          // bits per code, 1 to 4
    LONG uniformAdaptation; // non-zero selects the uniform step-exponent table
    LONG runLength;         // non-zero enables run-length coding
    WORD outputBits;        // 8 (unsigned samples) or 16 (signed samples)
    WORD reservedFlag;      // kept with the record, no effect on decoding
    LONG dataSize;          // bytes of packed codes at the start of the track data
    LONG sampleCount;       // samples to produce
};
#pragma pack(pop)

static_assert(sizeof(DeltaCodecParams) == 28);
static_assert(offsetof(DeltaCodecParams, codeBits) == 4);
static_assert(offsetof(DeltaCodecParams, uniformAdaptation) == 8);
static_assert(offsetof(DeltaCodecParams, runLength) == 12);
static_assert(offsetof(DeltaCodecParams, outputBits) == 16);
static_assert(offsetof(DeltaCodecParams, reservedFlag) == 18);
static_assert(offsetof(DeltaCodecParams, dataSize) == 20);
static_assert(offsetof(DeltaCodecParams, sampleCount) == 24);
