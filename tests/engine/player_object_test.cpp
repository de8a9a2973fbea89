/*
 * Drives a CVXPlayerObject through its public calls and checks three things against each other:
 * return values, the order of sink callbacks, and the pixels that reach the canvas. Most tests
 * share a fixture that joins one player to a sound output, a tiny model, a canvas and a recording
 * sink. Play begins a run, and repeated Update calls then make the frames and report the end.
 * Where timing matters, an environment variable picks the SDL audio driver before Play, so no real
 * sound card is needed.
 */
#include "engine/view/sound_output.h"
#include "engine/vx_player_object.h"
#include "image/face_composition.h"
#include "platform/tick.h"
#include "tests/engine/test_wave.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Writes down every event as a short text, "playback 120" for positions.
class RecordingSink : public CVXPOEventInterface
{
public:
    void OnStart() override { events.push_back("start"); }
    void OnEvent(int32_t) override { events.push_back("event"); }
    void OnEof() override { events.push_back("eof"); }
    void OnPause() override { events.push_back("pause"); }
    void OnPlayback(unsigned long position) override
    {
        events.push_back("playback");
        positions.push_back(position);
    }
    // A nonzero return makes the player leave out the frame: nothing is drawn into the canvas and
    // AfterUpdate is not called.
    int BeforeUpdate() override
    {
        events.push_back("before");
        return skipFrames ? 1 : 0;
    }
    void AfterUpdate(_ZQImage* frame) override
    {
        events.push_back("after");
        // Keeps the pointer, not the pixels, so reading through it later shows whatever was drawn
        // there last.
        frames.push_back(frame);
    }

    std::vector<std::string> events;
    std::vector<unsigned long> positions;
    std::vector<_ZQImage*> frames;
    bool skipFrames = false;
};

struct Picture
{
    _ZQImage image{};
    // ASSERT_TRUE cannot be used in a constructor because it returns from the function, so a
    // failed allocation is reported and the test goes on.
    Picture(int width, int height, int format) { EXPECT_TRUE(ImageAlloc(&image, width, height, format)); }
    ~Picture() { ImageFree(&image); }
    // The destructor frees the image, so a copy would free the same pixels twice.
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
};

// A property's extra value is a long, so the canvas travels as an integer. This needs a long as
// wide as a pointer, as on 64-bit Linux; with a narrower long the cast does not compile.
long AddressOf(_ZQImage* image)
{
    return reinterpret_cast<long>(image);
}

// A player with a 2 x 2 model (opaque face pixel 0, transparent face
// pixel 3 over a grey background) and its canvas.
struct PlayerPlayback : public ::testing::Test
{
    // Members are destroyed in reverse order of declaration, so this one must stay above the
    // player.
    CSoundOutput sound; // outlives the player that plays on it
    CVXPlayerObject player;
    RecordingSink sink;
    Picture face{2, 2, kZQFormatBGRA};
    Picture background{2, 2, kZQFormatBGR};
    Picture canvas{2, 2, kZQFormatBGR};

    void SetUp() override
    {
        player.SetSoundOutput(&sound);
        // 2 x 2 pixels of 3 bytes make 12 bytes, with no padding between the rows.
        std::memset(background.image.pPixels, 0x80, 12);
        // Byte 0 is the blue of pixel 0 and byte 3 its alpha. The other face pixels stay at zero,
        // hence transparent, and let the background through.
        face.image.pPixels[0] = 0xFF;
        face.image.pPixels[3] = 0xFF;
        ASSERT_EQ(player.Initialize(1), 0);
        ASSERT_EQ(player.SetModel(&face.image, &background.image, nullptr, nullptr, nullptr, nullptr), 0);
        player.SetPlayerProperty(kPlayerPropCanvas, 0, AddressOf(&canvas.image));
        player.SetEventSink(&sink);
    }
};

// A property can be set more than once: a lookup gives the newest value, while the log keeps one
// entry per call in calling order. Property 10 is set twice here, so it reads back as 0 and 5 but
// appears twice among the four entries.
TEST(PlayerObject, KeepsEveryPropertyAndItsOrder)
{
    CVXPlayerObject player;
    // Set before Initialize on purpose: it must still be the first log entry, so Initialize may
    // not clear what was set earlier.
    player.SetPlayerProperty(19, 1, 0);
    ASSERT_EQ(player.Initialize(1), 0);
    player.SetPlayerProperty(10, 102, 0);
    player.SetPlayerProperty(9, 3, -7);
    player.SetPlayerProperty(10, 0, 5);

    // Starts at a value no property holds, so a lookup that reports success without writing its
    // outputs is noticed.
    unsigned value = 99;
    long extra = 99;
    ASSERT_EQ(player.GetPlayerProperty(10, &value, &extra), 1);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(extra, 5);
    ASSERT_EQ(player.GetPlayerProperty(9, &value, &extra), 1);
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(extra, -7);
    EXPECT_EQ(player.GetPlayerProperty(21, &value, &extra), 0);

    const std::vector<PlayerProperty>& log = player.GetPropertyLog();
    ASSERT_EQ(log.size(), 4u);
    const unsigned ids[4] = {19, 10, 9, 10};
    for (size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i].nId, ids[i]) << i;

    player.Finalize();
    EXPECT_EQ(player.GetPlayerProperty(9, &value, &extra), 0);
    EXPECT_TRUE(player.GetPropertyLog().empty());
}

// A refused SetModel must change nothing. The second call passes null for the tongue and the
// control points, so a player that stored its arguments before checking the face would lose both.
TEST(PlayerObject, RefusesAFaceItCannotDrawAndKeepsTheModelAcceptedBefore)
{
    CVXPlayerObject player;
    Picture face(2, 2, kZQFormatBGRA);
    Picture bgrFace(2, 2, kZQFormatBGR);
    Picture tongue(1, 1, kZQFormatBGR);
    // A BYTE array alone promises no alignment, so alignas makes the address fit for the structure
    // it is cast to.
    alignas(4) BYTE controlPoints[1996] = {};
    auto* points = reinterpret_cast<_VXPCControlPoint*>(controlPoints);

    EXPECT_EQ(player.SetModel(&face.image, nullptr, nullptr, nullptr, &tongue.image, points), 0);
    EXPECT_NE(player.SetModel(&bgrFace.image, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(player.GetFace(), &face.image);
    EXPECT_EQ(player.GetTongue(), &tongue.image);
    EXPECT_EQ(player.GetControlPoints(), points);
    // The refused call counts as well.
    EXPECT_EQ(player.GetModelCalls(), 2);
    // A model without a face is accepted, unlike a face in the wrong format.
    EXPECT_EQ(player.SetModel(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

    EXPECT_EQ(player.UpdatePlayerCtrlPoint(points, 1), 0);
    EXPECT_NE(player.UpdatePlayerCtrlPoint(nullptr, 1), 0);
}

// With no voice the length is zero, so the first Update composes one frame at position 0 and
// reports the end in the same call.
TEST_F(PlayerPlayback, WithoutVoicePlayGivesOneComposedFrameAndTheEnd)
{
    ASSERT_EQ(player.Play(), 0);
    EXPECT_EQ(player.IsPlaying(), 1);
    EXPECT_EQ(player.Update(), kUpdateEnded);
    EXPECT_EQ(player.IsPlaying(), 0);
    // An Update after the end must also stay silent: the event list below has no entry for it.
    EXPECT_EQ(player.Update(), kUpdateIdle);

    const std::vector<std::string> expected = {"start", "before", "after", "playback", "eof"};
    EXPECT_EQ(sink.events, expected);
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0], &canvas.image);
    EXPECT_EQ(sink.positions, std::vector<unsigned long>{0});

    Picture reference(2, 2, kZQFormatBGR);
    ASSERT_TRUE(ComposeCanvas(&face.image, &background.image, &reference.image));
    EXPECT_EQ(0, std::memcmp(canvas.image.pPixels, reference.image.pPixels, 12));
    // Pixel 0 shows the opaque face. Pixel 3 starts at byte 3 * 3 = 9 and shows the grey
    // background through the transparent face.
    EXPECT_EQ(canvas.image.pPixels[0], 0xFF);
    EXPECT_EQ(canvas.image.pPixels[9], 0x80);
}

// The renderer is made again only when an input changes; a frame equal to
// the one before is told, so the window can skip its upload.
TEST_F(PlayerPlayback, FramesComeFromTheInputsAndRepeatsAreTold)
{
    // No Play is needed for a still. The first one counts as changed because there is no earlier
    // frame to equal.
    ASSERT_TRUE(player.ComposeStill());
    EXPECT_TRUE(player.LastFrameChanged());
    ASSERT_TRUE(player.ComposeStill());
    EXPECT_FALSE(player.LastFrameChanged());
    EXPECT_EQ(canvas.image.pPixels[9], 0x80);

    std::memset(background.image.pPixels, 0x40, 12);
    ASSERT_TRUE(player.ComposeStill());
    EXPECT_FALSE(player.LastFrameChanged()) << "the renderer keeps what it was given";
    // The pointers are the same as before, yet this call is what makes the player read the pixels
    // again. Code that edits a model image in place must call SetModel afterwards.
    ASSERT_EQ(player.SetModel(&face.image, &background.image, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(player.ComposeStill());
    EXPECT_TRUE(player.LastFrameChanged());
    EXPECT_EQ(canvas.image.pPixels[9], 0x40);
}

// An unchanged frame is not copied into the canvas again, yet a canvas set
// anew gets the frame whether it changed or not; the 32-bit frame shows
// the canvas's colours.
TEST_F(PlayerPlayback, ANewCanvasIsFilledEvenWhenTheFrameDidNotChange)
{
    ASSERT_TRUE(player.ComposeStill());
    const std::vector<BYTE> first(canvas.image.pPixels, canvas.image.pPixels + 12);
    const _ZQImage* frame = player.GetLastFrame();
    ASSERT_NE(frame, nullptr);
    // The frame has 4 bytes per pixel and the canvas 3, so pixel i is compared from byte 4i
    // against byte 3i, leaving out the fourth byte.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0, std::memcmp(frame->pPixels + i * 4, first.data() + i * 3, 3)) << i;

    Picture other{2, 2, kZQFormatBGR};
    // Both conditions meet here: the model is untouched, so the frame is unchanged, but the new
    // canvas has not received it yet.
    player.SetPlayerProperty(kPlayerPropCanvas, 0, AddressOf(&other.image));
    ASSERT_TRUE(player.ComposeStill());
    EXPECT_FALSE(player.LastFrameChanged());
    EXPECT_EQ(0, std::memcmp(other.image.pPixels, first.data(), 12));
}

// Suspending holds playback back without refusing it: Play succeeds and is remembered, so once the
// property is cleared the next Update finishes the run without another Play.
TEST_F(PlayerPlayback, SuspendedPlayerMakesNoFrames)
{
    player.SetPlayerProperty(kPlayerPropSuspend, 1, 0);
    ASSERT_EQ(player.Play(), 0);
    EXPECT_EQ(player.Update(), kUpdateIdle);
    EXPECT_FALSE(player.ComposeStill());
    // Zero is what the canvas held from its allocation, so nothing was drawn.
    EXPECT_EQ(canvas.image.pPixels[9], 0);

    player.SetPlayerProperty(kPlayerPropSuspend, 0, 0);
    EXPECT_EQ(player.Update(), kUpdateEnded);
    EXPECT_EQ(canvas.image.pPixels[9], 0x80);
}

// Leaving out the frame does not hold up playback; the run still ends on the first Update.
TEST_F(PlayerPlayback, BeforeUpdateCanSkipTheFrame)
{
    sink.skipFrames = true;
    ASSERT_EQ(player.Play(), 0);
    EXPECT_EQ(player.Update(), kUpdateEnded);
    EXPECT_TRUE(sink.frames.empty());
    EXPECT_EQ(canvas.image.pPixels[9], 0);
}

TEST_F(PlayerPlayback, PlayNeedsInitializeAndFinalizeForgetsTheInputs)
{
    TestWave voice(8000, 80);
    player.SetAudio(&voice.wave);
    player.Finalize();
    EXPECT_EQ(player.GetFace(), nullptr);
    EXPECT_EQ(player.GetCanvas(), nullptr);
    EXPECT_EQ(player.GetAudio(), nullptr);
    // After Finalize, Play fails before the sink is told anything, so no "start" is recorded.
    EXPECT_NE(player.Play(), 0);
    EXPECT_EQ(player.IsPlaying(), 0);
    EXPECT_TRUE(sink.events.empty());
}

TEST_F(PlayerPlayback, VoiceIsPlayedThroughTheDeviceAndTheClockFollowsIt)
{
    ScopedTmpDir tmp;
    // SDL's disk driver writes the samples to this file instead of a sound card, which lets the
    // test compare bytes.
    const std::string output = tmp.Path() + "/out.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", output);
    // A second of sound, so a loaded machine that stalls the loop for a
    // while still sees several frames before the end.
    TestWave voice(8000, 8000);
    player.SetAudio(&voice.wave);
    EXPECT_EQ(player.GetDurationMs(), 1000u);

    ASSERT_EQ(player.Play(), 0);
    EXPECT_EQ(player.GetDurationMs(), 1000u);
    // The count includes the frame made by the Update that reports the end, which the event
    // arithmetic below depends on.
    const int frames = PlayToEnd(player, 5000);
    ASSERT_GT(frames, 1);
    EXPECT_EQ(player.IsPlaying(), 0);
    EXPECT_EQ(player.GetPositionMs(), 1000u);

    // start, then before/after/playback per frame, then eof.
    ASSERT_EQ(sink.events.size(), 2u + 3u * static_cast<size_t>(frames));
    EXPECT_EQ(sink.events.front(), "start");
    EXPECT_EQ(sink.events.back(), "eof");
    // Frame i takes entries 1 + 3i to 3 + 3i, after the one "start"; frame 0 is entries 1, 2 and
    // 3.
    for (int i = 0; i < frames; ++i)
    {
        EXPECT_EQ(sink.events[1 + 3 * i], "before");
        EXPECT_EQ(sink.events[2 + 3 * i], "after");
        EXPECT_EQ(sink.events[3 + 3 * i], "playback");
    }
    for (size_t i = 1; i < sink.positions.size(); ++i)
        EXPECT_LE(sink.positions[i - 1], sink.positions[i]);
    EXPECT_LT(sink.positions.front(), 1000u);
    // The last position is exactly the voice's length, however late the final Update came.
    EXPECT_EQ(sink.positions.back(), 1000u);

    // SDL's audio thread writes silence while the device is still paused,
    // so the voice starts after however much silence a loaded machine let
    // through; the voice's own first sample is not silent.
    std::ifstream in(output, std::ios::binary);
    const std::vector<BYTE> written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    size_t first = 0;
    // Moves by whole 16-bit samples so the comparison stays aligned. The voice's first sample is 0
    // * 37 + 1 = 1, which stops the loop.
    while (first + 1 < written.size() && written[first] == 0 && written[first + 1] == 0)
        first += 2;
    // Silence may follow the voice too, so the file can be longer. This must be fatal, since
    // std::equal below would read past the end of a shorter one.
    ASSERT_GE(written.size() - first, voice.samples.size());
    EXPECT_TRUE(
        std::equal(voice.samples.begin(), voice.samples.end(), written.begin() + std::ptrdiff_t(first)));
}

TEST_F(PlayerPlayback, PauseHoldsThePositionAndPlayResumes)
{
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    TestWave voice(8000, 4000); // 500 ms
    player.SetAudio(&voice.wave);
    ASSERT_EQ(player.Play(), 0);
    Sleep(60);
    ASSERT_EQ(player.Pause(), 0);
    EXPECT_EQ(player.IsPlaying(), 0);
    EXPECT_EQ(player.IsPaused(), 1);
    const uint32_t paused = player.GetPositionMs();
    Sleep(60);
    EXPECT_EQ(player.GetPositionMs(), paused);
    EXPECT_EQ(player.Update(), kUpdateIdle);

    ASSERT_EQ(player.Play(), 0);
    EXPECT_EQ(player.IsPlaying(), 1);
    // The clock may already have moved on since Play, so only a lower bound holds.
    EXPECT_GE(player.GetPositionMs(), paused);
    const std::vector<std::string> expected = {"start", "pause", "start"};
    EXPECT_EQ(sink.events, expected);

    // Unlike Pause, Stop goes back to position 0.
    EXPECT_EQ(player.Stop(), 0);
    EXPECT_EQ(player.IsPlaying(), 0);
    EXPECT_EQ(player.GetPositionMs(), 0u);
    EXPECT_EQ(player.Update(), kUpdateIdle);
}

TEST_F(PlayerPlayback, WithoutASoundDeviceAWallClockRunsForTheVoicesLength)
{
    // SDL cannot open audio with an unknown driver name, yet Play must still succeed.
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    // Half a second, so a loaded machine still sees several frames.
    TestWave voice(8000, 4000);
    player.SetAudio(&voice.wave);
    // Taken before Play, so the measured time cannot come out shorter than the playback itself.
    const DWORD start = GetTickCount();
    ASSERT_EQ(player.Play(), 0);
    const int frames = PlayToEnd(player, 5000);
    ASSERT_GT(frames, 1);
    EXPECT_GE(GetTickCount() - start, 500u);
    EXPECT_EQ(sink.positions.back(), 500u);
}

// While the voice decodes elsewhere the player makes frames, shows the
// length the voice's header told, and keeps a Play for when it comes.
TEST_F(PlayerPlayback, APendingVoiceKeepsPlayUntilItComes)
{
    TestWave voice(8000, 4000);
    player.SetPendingAudio(500);
    EXPECT_TRUE(player.IsAudioPending());
    EXPECT_EQ(player.GetDurationMs(), 500u);
    EXPECT_TRUE(player.ComposeStill());
    ASSERT_EQ(player.Play(), 0);
    // Play returned 0 although nothing plays yet: success here means the wish was stored.
    EXPECT_EQ(player.IsPlaying(), 0);
    EXPECT_TRUE(player.IsPlayRequested());
    EXPECT_EQ(player.Update(), kUpdateIdle);
    player.CancelPlayRequest();
    EXPECT_FALSE(player.IsPlayRequested());
    ASSERT_EQ(player.Play(), 0);
    EXPECT_EQ(player.Stop(), 0);
    EXPECT_FALSE(player.IsPlayRequested()) << "a stop forgets the wish";

    ASSERT_EQ(player.Play(), 0);
    // The voice's arrival does not start playback. The request stays set, and whoever delivers the
    // voice has to call Play again, which clears it.
    player.SetAudio(&voice.wave);
    EXPECT_FALSE(player.IsAudioPending());
    EXPECT_TRUE(player.IsPlayRequested());
    EXPECT_EQ(player.GetAudio(), &voice.wave);
    ASSERT_EQ(player.Play(), 0);
    EXPECT_EQ(player.IsPlaying(), 1);
    EXPECT_FALSE(player.IsPlayRequested());
    EXPECT_EQ(player.GetDurationMs(), 500u);
    EXPECT_EQ(sink.events.front(), "start");
    player.Stop();
}

} // namespace
