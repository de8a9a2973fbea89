// What the player object needs of a sound device: play one wave, report the
// position being heard, and keep a volume. The SDL device lives with the
// window (engine/view) and is handed to the player object, so the engine
// itself opens no device; without one the player runs a wall clock.
#pragma once

#include "audio/zq_wave.h"

#include <atomic>
#include <cstdint>

inline constexpr int kFullVolumePercent = 100;

class ISoundOutput
{
public:
    virtual ~ISoundOutput() = default;

    // Opens a paused device for the whole wave; false, with nothing open,
    // when the wave cannot be played.
    virtual bool Open(const CZQWave* pWave) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    virtual void Resume() = 0;
    virtual void Pause() = 0;

    // Milliseconds into the wave of the sample being heard now, at most
    // Duration.
    virtual uint32_t PositionMs() const = 0;
    virtual uint32_t DurationMs() const = 0;
    // The next sample handed to the device is the one at nMs (at most the
    // end); the clock reads nMs until the device takes it.
    virtual void Seek(uint32_t nMs) = 0;
    // The device has taken every sample and asked for more.
    virtual bool IsFinished() const = 0;

    // Loudness of what is handed to the device from now on, kept across
    // Open and Close: a percentage of the wave's own level (0-100), and
    // muting, which keeps the volume for later.
    void SetVolume(int nPercent);
    int GetVolume() const { return m_nVolumePercent.load(); }
    void SetMuted(bool bMuted) { m_bMuted.store(bMuted); }
    bool IsMuted() const { return m_bMuted.load(); }

protected:
    std::atomic<int> m_nVolumePercent{kFullVolumePercent};
    std::atomic<bool> m_bMuted{false};
};

// The output used when no device was handed over: nothing opens, so the
// player's wall clock runs; the volume is still kept.
class CNoSoundOutput final : public ISoundOutput
{
public:
    bool Open(const CZQWave*) override { return false; }
    void Close() override {}
    bool IsOpen() const override { return false; }
    void Resume() override {}
    void Pause() override {}
    uint32_t PositionMs() const override { return 0; }
    uint32_t DurationMs() const override { return 0; }
    void Seek(uint32_t) override {}
    bool IsFinished() const override { return true; }
};
