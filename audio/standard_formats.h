// The standard PCM format codes: the wave-capability flags 0x1..0x80000
// (11025/22050/44100/48000/96000 Hz, 8 or 16 bits, mono or stereo) and this
// program's own codes from 0x100000 up (8000, 16000 and 32000 Hz).
#pragma once

#include "common/win_types.h"

struct StandardFormat
{
    DWORD dwCode;
    DWORD nSamplesPerSec;
    WORD wBitsPerSample;
    WORD nChannels;
};

inline constexpr int kStandardFormatCount = 28;

// 8000 Hz, 16-bit mono: the format of the player's speech tracks.
inline constexpr DWORD kStandardFormat8kMono16 = 0x100000;

extern const StandardFormat kStandardFormats[kStandardFormatCount];

// The row of a code, or null for 0 and for codes outside the table.
const StandardFormat* FindStandardFormat(DWORD dwCode);
