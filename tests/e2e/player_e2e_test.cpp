// The cameo binary run headless on a presentation written by the fixtures:
// offscreen video, the disk audio driver writing what is played to a file,
// and a private temporary folder.
#include "content/content_store.h"
#include "content/script_loader.h"
#include "tests/codec/amr_test_stream.h"
#include "tests/e2e/child_process.h"
#include "tests/fixtures/chunk_file_writer.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Checks the player as a separate process, through its exit status, its text output and the sound
// it writes. The voice test decodes the script in this process to get the expected samples, lets
// the player play the same script into a raw file, and polls that file until it holds as much
// sound. Both sides are cut at their first audible sample before they are compared. The other
// tests start the player with settings under which no window can open, and look at what it prints
// and how it exits.
constexpr uint32_t kAmrCodec = 4;
constexpr int kVoiceFrames = 50; // one second of AMR-NB
constexpr auto kPlayTimeout = 20s;
constexpr auto kExitTimeout = 1s;

// A file that does not exist yet reads as empty, so the sound file can be polled before the player
// has created it.
ByteVector ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The voice wave the script loader decodes in this process.
ByteVector DecodeVoice(const std::string& scriptPath)
{
    CContentStore store;
    CScriptLoader loader;
    // The loader writes into the store's tracks, so it must be attached before loading, and the
    // store must outlive the reading of the wave below.
    loader.AttachTargets(&store.tracks, &store.data);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(loader.LoadScript(scriptPath.c_str()));
    const CZQWave& wave = store.tracks.voiceWave;
    EXPECT_NE(wave.m_pFormat, nullptr);
    ByteVector bytes;
    if (const void* pSamples = wave.Lock())
    {
        const auto* pBytes = static_cast<const uint8_t*>(pSamples);
        // The samples are copied while the wave is locked, so the result stays valid after the
        // unlock and after the store is gone.
        bytes.assign(pBytes, pBytes + wave.m_dwSize);
        wave.Unlock(const_cast<void*>(pSamples));
    }
    store.ReleasePictures();
    return bytes;
}

// Bytes of 16-bit samples from the first sample that is not silent.
ByteVector FromFirstSound(const ByteVector& samples)
{
    // Moves two bytes at a time to stay on sample boundaries, and tests both bytes, since a loud
    // sample can have a zero low byte. For 00 00 00 00 05 00 it stops at i = 4 and returns 05 00;
    // input that is all silence gives an empty result.
    size_t i = 0;
    while (i + 1 < samples.size() && samples[i] == 0 && samples[i + 1] == 0)
        i += 2;
    return ByteVector(samples.begin() + static_cast<std::ptrdiff_t>(i), samples.end());
}

TEST(PlayerEndToEndTest, PlaysTheVoiceByItselfAndShutsDownCleanlyOnSigterm)
{
    ScopedTmpDir tmp;
    const std::string dir = tmp.Path();

    CChunkFileWriter model("xm0");
    model.AddJpegPicture("for", SolidJpeg(32, 24, 40, 80, 160)).AddJpegPicture("msk", GreyJpeg(32, 24, 255));
    const std::string modelPath = model.Save(dir + "/face.vxm");
    CChunkFileWriter script("xs0");
    script.AddKeyTrack(0, 20, {KeyRecord(0, 1, 2), KeyRecord(500, 3, 4)})
        .AddVoice(kAmrCodec, AmrFile(EncodeAmr122Frames(kVoiceFrames)));
    const std::string scriptPath = script.Save(dir + "/talk.vxs");

    // The player may write silence before the voice starts, for a time that varies between runs,
    // so both sides are lined up on the first sound.
    const ByteVector voice = FromFirstSound(DecodeVoice(scriptPath));
    // Leaves room for one frame lost to the silence cut: with AMR-NB's 160 samples a frame, 49 *
    // 160 * 2 = 15680 bytes. It also rules out an empty voice, which would make the comparison
    // below pass with nothing played.
    ASSERT_GE(voice.size(), static_cast<size_t>(kVoiceFrames - 1) * kAmrFrameSamples * 2);

    // The player's own temporary folder, apart from the one of this process.
    const fs::path runTmp = fs::path(dir) / "player-tmp";
    fs::create_directory(runTmp);
    const std::string soundPath = dir + "/sound.raw";
    const std::string outputPath = dir + "/stderr.txt";
    CChildProcess player(CAMEO_PLAYER_PATH, {"-play", modelPath, scriptPath},
                         {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=disk",
                          "SDL_DISKAUDIOFILE=" + soundPath, "TMPDIR=" + runTmp.string(), "HOME=" + dir},
                         outputPath);
    ASSERT_TRUE(player.Started());

    // Playback starts by itself: wait until the whole voice has been played.
    ByteVector played;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kPlayTimeout;
    while (std::chrono::steady_clock::now() < deadline)
    {
        // A zero wait only polls. A player that has ended fails the test at once instead of using
        // up the whole timeout.
        ASSERT_FALSE(player.WaitFor(0ms, &status))
            << "the player ended by itself: " << ReadAll(outputPath).data();
        // The file is still growing, so it is read and trimmed anew each round.
        played = FromFirstSound(ReadAll(soundPath));
        if (played.size() >= voice.size())
            break;
        std::this_thread::sleep_for(50ms);
    }
    // Reached after the deadline too, so the length is checked again; std::equal below reads
    // voice.size() bytes from played and needs them to be there.
    ASSERT_GE(played.size(), voice.size()) << "only " << played.size() << " bytes of sound";
    // Only the beginning has to match, because the driver may go on writing after the voice has
    // ended.
    EXPECT_TRUE(std::equal(voice.begin(), voice.end(), played.begin())) << "the sound differs from the voice";

    const auto signalled = std::chrono::steady_clock::now();
    player.Signal(SIGTERM);
    ASSERT_TRUE(player.WaitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kExitTimeout), &status))
        << "no exit within a second of SIGTERM";
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, kExitTimeout);
    // A process killed by SIGTERM's default action would not count as exited, so this shows that
    // the player handled the signal and returned by itself.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(LeftUnderTemporaryPath(runTmp.string()), std::vector<std::string>{});
}

TEST(PlayerEndToEndTest, HelpAndVersionNeedNoWindow)
{
    ScopedTmpDir tmp;
    struct Case
    {
        const char* option;
        std::vector<std::string> texts;
    };
    // The -play that follows each option in the command line must not start playback: the option
    // alone decides what happens.
    const Case cases[] = {
        {"--help", {"-play", "-loop", "-url:", "--help", "--version", ".vxm", ".vxs", ".pak", ".bin"}},
        {"-h", {"-play", "-h, --help", "Exit status"}},
        {"-version", {"cameo "}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.option);
        const std::string outputPath = tmp.Path() + "/out.txt";
        // A video driver that does not exist: a window would fail to open.
        CChildProcess player(CAMEO_PLAYER_PATH, {c.option, "-play"}, {"SDL_VIDEODRIVER=none"}, outputPath);
        int status = 0;
        ASSERT_TRUE(player.WaitFor(5000ms, &status));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const ByteVector output = ReadAll(outputPath);
        const std::string text(output.begin(), output.end());
        for (const std::string& expected : c.texts)
            EXPECT_NE(text.find(expected), std::string::npos) << expected << " missing from:\n" << text;
    }
}

TEST(PlayerEndToEndTest, WithoutADisplayItSaysSoAndExits)
{
    // No X or Wayland display and no driver asked for: SDL would fall back to
    // drawing off screen, and the player would run where nobody sees it.
    ScopedTmpDir tmp;
    const std::string outputPath = tmp.Path() + "/out.txt";
    const std::string model = CChunkFileWriter("xm0").Save(tmp.Path() + "/face.vxm");
    // Wayland's default socket is looked up in XDG_RUNTIME_DIR, so pointing it at the temporary
    // folder keeps a running desktop session from being found there.
    CChildProcess player(CAMEO_PLAYER_PATH, {"-play", model},
                         {"TMPDIR=" + tmp.Path(), "HOME=" + tmp.Path(), "SDL_AUDIODRIVER=dummy",
                          "XDG_RUNTIME_DIR=" + tmp.Path()},
                         outputPath);
    int status = 0;
    ASSERT_TRUE(player.WaitFor(10000ms, &status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const ByteVector output = ReadAll(outputPath);
    const std::string text(output.begin(), output.end());
    EXPECT_NE(text.find("cameo: cannot open the player window: no display"), std::string::npos) << text;
}

} // namespace
