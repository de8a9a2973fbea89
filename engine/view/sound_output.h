// Plays one wave buffer through SDL audio. The device is opened with the
// wave's own format (SDL converts to what the hardware takes). The clock
// follows what is heard: the bytes the device has taken, less the buffer it
// still holds, moved on by the time since it last took some.
#pragma once

#include "audio/zq_wave.h"
#include "engine/sound_output_interface.h"

#include <SDL.h>
#include <atomic>
#include <chrono>
#include <cstdint>

class CSoundOutput final : public ISoundOutput
{
public:
    CSoundOutput() = default;
    ~CSoundOutput() override;

    CSoundOutput(const CSoundOutput&) = delete;
    CSoundOutput& operator=(const CSoundOutput&) = delete;

    // Opens a paused device for the whole wave. False, with nothing open,
    // when the wave has no samples, a format SDL cannot take (PCM of 8, 16
    // or 32 bits, IEEE float of 32 bits) or no device opens.
    bool Open(const CZQWave* pWave) override;
    void Close() override;
    bool IsOpen() const override { return m_device != 0; }

    void Resume() override;
    void Pause() override;

    uint32_t PositionMs() const override;
    uint32_t DurationMs() const override;
    void Seek(uint32_t nMs) override;
    bool IsFinished() const override;

private:
    static void SDLCALL FillCallback(void* pUser, Uint8* pStream, int nLength);
    void Fill(Uint8* pStream, int nLength);
    void CopyAtVolume(Uint8* pStream, const BYTE* pSamples, uint64_t nBytes) const;
    uint32_t BytesToMs(uint64_t nBytes) const;

    const CZQWave* m_pWave = nullptr;
    const BYTE* m_pSamples = nullptr;
    uint64_t m_nTotalBytes = 0;
    uint32_t m_nBlockAlign = 0;
    uint32_t m_nRate = 0;
    Uint8 m_nSilence = 0;
    SDL_AudioFormat m_format = 0;
    // Shared with the audio thread under the device lock: the read
    // position; where it stood after the last buffer with samples was taken,
    // how many sample bytes that buffer held (what the device still has to
    // play), and when; bTaken is false until a buffer was taken after Open
    // or Seek.
    uint64_t m_nPlayedBytes = 0;
    uint64_t m_nTakenBytes = 0;
    uint64_t m_nHeldBytes = 0;
    std::chrono::steady_clock::time_point m_takenTime{};
    bool m_bTaken = false;
    std::atomic<bool> m_bDrained{false};
    SDL_AudioDeviceID m_device = 0;
};
