// The header of an ADIF AAC stream (ISO/IEC 13818-7 and 14496-3,
// adif_header()) and the AudioSpecificConfig that lets a raw-block decoder
// decode what follows it.
#pragma once

#include "common/win_types.h"

#include <cstddef>
#include <vector>

struct AdifHeader
{
    DWORD dwHeaderBytes = 0; // the header with its comment, up to the first raw block
    DWORD dwObjectType = 0;  // MPEG-4 audio object type: the profile plus 1
    DWORD dwSampleRateIndex = 0;
    DWORD dwSampleRate = 0;
    DWORD dwChannels = 0;    // output channels the program configuration lays out
    size_t nPceFirstBit = 0; // the program configuration's bits before its
    size_t nPceEndBit = 0;   // byte alignment and comment
};

// AAC's sampling frequencies by index (ISO/IEC 14496-3, table 1.18), in Hz.
inline constexpr DWORD kAacSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                            22050, 16000, 12000, 11025, 8000,  7350};
// Output channels an ADIF stream may lay out.
inline constexpr DWORD kMaxAdifChannels = 8;

// Reads the header from the stream's first cbHeader bytes, reading nothing
// past them. nullptr on success, else why the stream cannot be decoded.
const char* ParseAdifHeader(const BYTE* pbHeader, DWORD cbHeader, AdifHeader& header);

// The AudioSpecificConfig of the header's stream: its object type and rate
// with the header's program configuration as the channel layout.
std::vector<BYTE> MakeAdifAudioSpecificConfig(const BYTE* pbHeader, const AdifHeader& header);
