// The music library: one entry point that opens an AAC stream (ADTS or
// ADIF) from its first bytes, decodes one frame per call into 16-bit PCM and
// closes the stream, with the two records it exchanges with its caller.
#pragma once

#include "common/win_types.h"

#include <cstddef>

#pragma pack(push, 4)
// Exchanged at the open operation. The reserved fields are neither set nor
// read by the caller.
struct MusicStreamInfo
{
    DWORD dwFirst;        // set to 1 by the caller
    BYTE* pHeaderBuffer;  // the first bytes of the stream
    DWORD dwHeaderLength; // bytes in pHeaderBuffer
    DWORD adwReserved1[3];
    DWORD dwSampleRate; // in: a suggestion; out: the stream's rate
    DWORD dwChannels;   // in: a suggestion; out: the stream's channel count
    DWORD adwReserved2[3];
    DWORD dwBlockSize;      // input bytes the caller hands over per decode call
    DWORD dwHeaderConsumed; // out: header bytes the library has used
    DWORD dwReserved3;
};

// Exchanged at the decode operation.
struct MusicBlockBuffers
{
    BYTE* pInput;         // the next stream bytes, from the start of the buffer
    DWORD dwInputSize;    // bytes in pInput
    BYTE* pOutput;        // dwChannels x kMusicOutputBytesPerChannel bytes
    DWORD dwOutputLength; // out: bytes of 16-bit PCM written to pOutput
    DWORD dwConsumed;     // out: input bytes used
};
#pragma pack(pop)

// Offsets in terms of the pointer size P; on a 32-bit build they are the
// library's original 56- and 20-byte layouts.
inline constexpr size_t kMusicPointerBytes = sizeof(void*);
static_assert(offsetof(MusicStreamInfo, pHeaderBuffer) == 4);
static_assert(offsetof(MusicStreamInfo, dwHeaderLength) == 4 + kMusicPointerBytes);
static_assert(offsetof(MusicStreamInfo, dwSampleRate) == 20 + kMusicPointerBytes);
static_assert(offsetof(MusicStreamInfo, dwChannels) == 24 + kMusicPointerBytes);
static_assert(offsetof(MusicStreamInfo, dwBlockSize) == 40 + kMusicPointerBytes);
static_assert(offsetof(MusicStreamInfo, dwHeaderConsumed) == 44 + kMusicPointerBytes);
static_assert(sizeof(MusicStreamInfo) == 52 + kMusicPointerBytes);
static_assert(offsetof(MusicBlockBuffers, dwInputSize) == kMusicPointerBytes);
static_assert(offsetof(MusicBlockBuffers, pOutput) == 4 + kMusicPointerBytes);
static_assert(offsetof(MusicBlockBuffers, dwOutputLength) == 4 + 2 * kMusicPointerBytes);
static_assert(offsetof(MusicBlockBuffers, dwConsumed) == 8 + 2 * kMusicPointerBytes);
static_assert(sizeof(MusicBlockBuffers) == 12 + 2 * kMusicPointerBytes);

inline constexpr int kMusicOpen = 0;   // record: MusicStreamInfo
inline constexpr int kMusicDecode = 1; // record: MusicBlockBuffers
inline constexpr int kMusicClose = 3;  // no record, no error text

// Output room per channel for one decoded frame: 2048 16-bit samples, the
// most an AAC frame gives (with SBR).
inline constexpr DWORD kMusicOutputBytesPerChannel = 4096;
// Capacity of the error text the open and decode operations fill in.
inline constexpr size_t kMusicErrorTextChars = 1024;

// The library's entry point: 0 on success, anything else on failure, with a
// message in pszError (kMusicErrorTextChars characters). The open operation
// fills *ppHandle, the stream's rate and channel count and headerConsumed,
// and may raise dwBlockSize; the others take the handle back.
int ZQMusicDecore(void** ppHandle, int nOperation, void* pRecord, char* pszError);

// Signature of the entry point, so callers can be given another library.
using MusicDecoreFunction = int (*)(void** ppHandle, int nOperation, void* pRecord, char* pszError);
