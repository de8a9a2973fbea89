// One frame of a PCM layout read onto, and written from, the 16-bit scale:
// 8-bit samples are unsigned with 128 as silence, 32-bit ones keep their top
// 16 bits; other depths read as silence and are not written. Frames of more
// than two channels carry their first two.
#pragma once

#include "audio/zq_wave.h"

#include <cstring>

// Channels x whole bytes per sample, in integer arithmetic.
inline DWORD FrameBytes(const WAVEFORMATEX& format)
{
    return static_cast<DWORD>(format.nChannels) * (format.wBitsPerSample / 8u);
}

// The same in 16-bit arithmetic, as the copy operations compute it.
inline WORD FrameBytes16(const WAVEFORMATEX& format)
{
    return static_cast<WORD>(format.nChannels * (format.wBitsPerSample / 8));
}

inline StereoSample DecodeFrame(const BYTE* frame, WORD wBits, WORD nChannels)
{
    const bool stereo = nChannels != 1;
    StereoSample s;
    switch (wBits)
    {
    case 8:
        s.nLeft = (frame[0] - 128) * 256;
        s.nRight = stereo ? (frame[1] - 128) * 256 : s.nLeft;
        break;
    case 16:
    {
        int16_t v[2];
        std::memcpy(v, frame, stereo ? 4 : 2);
        s.nLeft = v[0];
        s.nRight = stereo ? v[1] : v[0];
        break;
    }
    case 32:
    {
        int32_t v[2];
        std::memcpy(v, frame, stereo ? 8 : 4);
        s.nLeft = v[0] >> 16;
        s.nRight = (stereo ? v[1] : v[0]) >> 16;
        break;
    }
    default:
        break;
    }
    return s;
}

// No clipping: values are expected on the 16-bit scale, and only their low
// bits are kept.
inline void EncodeFrame(BYTE* frame, WORD wBits, WORD nChannels, int nLeft, int nRight)
{
    const bool stereo = nChannels != 1;
    switch (wBits)
    {
    case 8:
        frame[0] = static_cast<BYTE>((nLeft >> 8) + 128);
        if (stereo)
            frame[1] = static_cast<BYTE>((nRight >> 8) + 128);
        break;
    case 16:
    {
        const uint16_t v[2] = {static_cast<uint16_t>(nLeft), static_cast<uint16_t>(nRight)};
        std::memcpy(frame, v, stereo ? 4 : 2);
        break;
    }
    case 32:
    {
        const uint32_t v[2] = {static_cast<uint32_t>(nLeft) << 16, static_cast<uint32_t>(nRight) << 16};
        std::memcpy(frame, v, stereo ? 8 : 4);
        break;
    }
    default:
        break;
    }
}
