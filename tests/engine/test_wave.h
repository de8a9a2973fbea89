// Playback fixtures shared by the player tests: a voice whose every sample
// differs from its neighbours, and a loop that plays it to the end.
#pragma once

#include "audio/zq_wave.h"
#include "engine/vx_player_object.h"
#include "platform/tick.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

// 16-bit mono samples of a rising ramp, so misplaced bytes show.
struct TestWave
{
    CZQWave wave;
    std::vector<BYTE> samples;

    TestWave(DWORD rate, DWORD frames)
    {
        const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, rate, rate * 2, 2, 16, 0};
        EXPECT_TRUE(wave.SetFormat(&format));
        for (DWORD i = 0; i < frames; ++i)
        {
            const auto value = static_cast<uint16_t>(i * 37 + 1);
            samples.push_back(static_cast<BYTE>(value));
            samples.push_back(static_cast<BYTE>(value >> 8));
        }
        wave.m_dwSize = static_cast<DWORD>(samples.size());
        EXPECT_TRUE(wave.CreateBuffer(wave.m_dwSize));
        void* data = wave.Lock();
        std::memcpy(data, samples.data(), samples.size());
        wave.Unlock(data);
    }
};

// Runs Update until playback ends; the number of frames, or -1 on timeout.
inline int PlayToEnd(CVXPlayerObject& player, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    int frames = 0;
    while (GetTickCount() - start < timeoutMs)
    {
        const int result = player.Update();
        if (result == kUpdateEnded)
            return frames + 1;
        if (result == kUpdateFrame)
            ++frames;
        Sleep(5);
    }
    return -1;
}
