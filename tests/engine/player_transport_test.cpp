/*
 * Checks volume, muting, seeking and the playback clock by looking at the bytes SDL is given. The
 * disk driver writes them to a file, and most tests play a ramp voice to its end and then search
 * that file for the samples they expect. A search is needed because an unknown amount of silence
 * may come first. The last test leaves the player out and times CSoundOutput directly.
 */
#include "engine/view/sound_output.h"
#include "engine/vx_player_object.h"
#include "platform/tick.h"
#include "tests/engine/test_wave.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace
{

constexpr DWORD kRate = 8000;
// 8000 samples of 2 bytes per second make 16 bytes per millisecond, so 700 ms is byte 11200.
constexpr DWORD kBytesPerMs = kRate * 2 / 1000;

// A file that cannot be opened gives an empty vector.
std::vector<BYTE> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The voice through the disk driver: what the device was handed, with the
// silence written while the device was paused still in it.
struct DiskPlayback : public ::testing::Test
{
    ScopedTmpDir tmp;
    // Built from tmp and used by file, so these members must keep their order. The driver
    // variables are also set before the sound output is constructed.
    std::string output = tmp.Path() + "/out.raw";
    ScopedEnv driver{"SDL_AUDIODRIVER", "disk"};
    ScopedEnv file{"SDL_DISKAUDIOFILE", output};
    CSoundOutput sound; // outlives the player that plays on it
    CVXPlayerObject player;

    void SetUp() override
    {
        player.SetSoundOutput(&sound);
        ASSERT_EQ(player.Initialize(1), 0);
    }
};

// Wants one unbroken run, so a gap or a repeated block inside the voice makes it fail.
bool Contains(const std::vector<BYTE>& haystack, std::vector<BYTE>::const_iterator first,
              std::vector<BYTE>::const_iterator last)
{
    return std::search(haystack.begin(), haystack.end(), first, last) != haystack.end();
}

TEST_F(DiskPlayback, VolumeAndMutingScaleWhatTheDeviceIsHanded)
{
    struct Case
    {
        int volume;
        bool muted;
        int scale; // of SDL's 128
    };
    // 50 percent gives 50 * 128 / 100 = 64. In the muted case the device gets silence while
    // GetVolume still answers 70.
    const Case cases[] = {{100, false, 128}, {50, false, 64}, {0, false, 0}, {70, true, 0}};
    for (const Case& c : cases)
    {
        TestWave voice(kRate, 1600); // 200 ms
        player.SetAudio(&voice.wave);
        player.SetVolume(c.volume);
        player.SetMuted(c.muted);
        ASSERT_EQ(player.Play(), 0);
        ASSERT_GT(PlayToEnd(player, 5000), 0);
        EXPECT_EQ(player.GetVolume(), c.volume);
        EXPECT_EQ(player.IsMuted(), c.muted);

        std::vector<BYTE> expected;
        for (size_t i = 0; i + 1 < voice.samples.size(); i += 2)
        {
            const auto sample = static_cast<int16_t>(voice.samples[i] | voice.samples[i + 1] << 8);
            // Sample 1 is 38, and at scale 64 it becomes 38 * 64 / 128 = 19. Later ramp values are
            // negative as int16_t, and the division rounds those toward zero.
            const auto scaled = static_cast<uint16_t>(sample * c.scale / SDL_MIX_MAXVOLUME);
            expected.push_back(static_cast<BYTE>(scaled));
            expected.push_back(static_cast<BYTE>(scaled >> 8));
        }
        const std::vector<BYTE> written = ReadFile(output);
        // Muted voice and paused silence look alike, so the whole file must be zero.
        if (c.scale == 0)
            EXPECT_TRUE(std::all_of(written.begin(), written.end(), [](BYTE b) { return b == 0; }))
                << c.volume;
        else
            EXPECT_TRUE(Contains(written, expected.begin(), expected.end())) << c.volume;
    }
}

TEST_F(DiskPlayback, VolumeIsClampedToTheRange)
{
    player.SetVolume(140);
    EXPECT_EQ(player.GetVolume(), 100);
    player.SetVolume(-5);
    EXPECT_EQ(player.GetVolume(), 0);
}

TEST_F(DiskPlayback, ASeekWhilePlayingGoesOnFromThereAndTheClockReadsTheTarget)
{
    TestWave voice(kRate, 8000); // 1 s
    player.SetAudio(&voice.wave);
    ASSERT_EQ(player.Play(), 0);
    Sleep(30);
    player.Update();
    ASSERT_EQ(player.Seek(700), 0);
    // Must read the target at once, before any sample from there has been heard.
    EXPECT_EQ(player.GetPositionMs(), 700u);
    ASSERT_GT(PlayToEnd(player, 5000), 0);

    // The whole tail from 700 ms was handed over in one piece.
    const std::vector<BYTE> written = ReadFile(output);
    EXPECT_TRUE(Contains(written, voice.samples.begin() + 700 * kBytesPerMs, voice.samples.end()));
}

TEST_F(DiskPlayback, ASeekWhilePausedOrStoppedMovesWherePlaybackGoesOn)
{
    TestWave voice(kRate, 8000);
    player.SetAudio(&voice.wave);
    // A seek before the first Play is kept as the starting point.
    ASSERT_EQ(player.Seek(600), 0);
    EXPECT_EQ(player.GetPositionMs(), 600u);
    ASSERT_EQ(player.Play(), 0);
    EXPECT_GE(player.GetPositionMs(), 600u);
    ASSERT_EQ(player.Pause(), 0);
    ASSERT_EQ(player.Seek(200), 0);
    EXPECT_EQ(player.GetPositionMs(), 200u);
    Sleep(50);
    EXPECT_EQ(player.GetPositionMs(), 200u);
    // A target past the end is cut to the voice's length.
    ASSERT_EQ(player.Seek(5000), 0);
    EXPECT_EQ(player.GetPositionMs(), 1000u);
    // Moves back from the end, so the final run has 800 ms left to play.
    ASSERT_EQ(player.Seek(200), 0);
    ASSERT_EQ(player.Play(), 0);
    ASSERT_GT(PlayToEnd(player, 5000), 0);

    const std::vector<BYTE> written = ReadFile(output);
    EXPECT_TRUE(Contains(written, voice.samples.begin() + 200 * kBytesPerMs, voice.samples.end()));
}

TEST_F(DiskPlayback, TheClockIsTheSampleHeardNotTheBufferTaken)
{
    // The device takes a whole buffer ahead of what it plays; the clock
    // must not run ahead of the time since playback began, as a count of
    // the bytes taken would.
    TestWave voice(kRate, 8000);
    CSoundOutput sound;
    ASSERT_TRUE(sound.Open(&voice.wave));
    // Taken before Resume, and the position is read before the elapsed time, so a correct clock
    // cannot be ahead; the 2 ms allow for rounding.
    const auto start = std::chrono::steady_clock::now();
    sound.Resume();
    uint32_t nLast = 0;
    for (int i = 0; i < 60; ++i)
    {
        const uint32_t nPosition = sound.PositionMs();
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_LE(nPosition, static_cast<uint32_t>(elapsed.count()) + 2) << "at step " << i;
        EXPECT_GE(nPosition, nLast);
        nLast = nPosition;
        Sleep(5);
    }
    // A clock stuck at zero would pass the checks in the loop.
    EXPECT_GT(nLast, 0u);
}

} // namespace
