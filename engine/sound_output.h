// Plays one wave buffer through SDL audio. The device is opened with the
// wave's own format (SDL converts to what the hardware takes); the clock is
// the number of bytes the device has taken, so it follows what was played.
#pragma once

#include "audio/zq_wave.h"

#include <SDL.h>
#include <atomic>
#include <cstdint>

class CSoundOutput
{
public:
    CSoundOutput() = default;
    ~CSoundOutput();

    CSoundOutput(const CSoundOutput&) = delete;
    CSoundOutput& operator=(const CSoundOutput&) = delete;

    // Opens a paused device for the whole wave. False, with nothing open,
    // when the wave has no samples, a format SDL cannot take (PCM of 8, 16
    // or 32 bits, IEEE float of 32 bits) or no device opens.
    bool Open(const CZQWave* pWave);
    void Close();
    bool IsOpen() const { return m_device != 0; }

    void Resume();
    void Pause();

    // Milliseconds of sound the device has taken so far, at most Duration.
    uint32_t PositionMs() const;
    uint32_t DurationMs() const;
    // The device has taken every sample and asked for more, so the last
    // buffer with samples has been handed to the output.
    bool IsFinished() const;

private:
    static void SDLCALL FillCallback(void* pUser, Uint8* pStream, int nLength);
    void Fill(Uint8* pStream, int nLength);
    uint32_t BytesToMs(uint64_t nBytes) const;

    const CZQWave* m_pWave = nullptr;
    const BYTE* m_pSamples = nullptr;
    uint64_t m_nTotalBytes = 0;
    uint32_t m_nBlockAlign = 0;
    uint32_t m_nRate = 0;
    Uint8 m_nSilence = 0;
    std::atomic<uint64_t> m_nPlayedBytes{0};
    std::atomic<bool> m_bDrained{false};
    SDL_AudioDeviceID m_device = 0;
};
