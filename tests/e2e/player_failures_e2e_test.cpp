// The cameo binary given files it cannot load: each problem is one line on
// stderr naming the file and the reason, what did load is played, the exit
// status says whether anything failed, and with nothing to play no window
// is made.
#include "tests/codec/amr_test_stream.h"
#include "tests/e2e/child_process.h"
#include "tests/fixtures/chunk_file_writer.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// Runs the player as a child process on files written to a temporary folder, catches its output in
// a text file, and compares that text and the exit status with exact expectations. Runs with
// nothing to play get a video driver that does not exist and must end by themselves with status 1.
// Runs with something to play use the offscreen driver and must stay alive until SIGTERM, after
// which the status tells whether a file failed.
constexpr auto kShowTimeout = 20s;
constexpr auto kExitTimeout = 5000ms;
constexpr uint32_t kAmrCodec = 4;
// Part of the message expected if the player tried to open a window under the missing video
// driver.
constexpr char kNoWindowText[] = "cannot open the player window";

// A file that cannot be opened reads as empty text, so the output may be polled before the player
// has written anything.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PlayerFailuresTest : public ::testing::Test
{
protected:
    std::string PathOf(const std::string& name) const { return m_tmp.Path() + "/" + name; }

    // The player's environment: its own temporary folder, sound to nowhere,
    // and the video driver given.
    std::vector<std::string> Environment(const std::string& videoDriver) const
    {
        return {"SDL_VIDEODRIVER=" + videoDriver, "SDL_AUDIODRIVER=dummy", "TMPDIR=" + m_tmp.Path(),
                "HOME=" + m_tmp.Path()};
    }

    // Plays the files for a second, then ends the player as SIGTERM does:
    // the exit status, or -1 (a failure) when it ended early or not at all.
    int PlayForASecond(const std::string& model, const std::string& script,
                       const std::string& outputPath) const
    {
        CChildProcess player(CAMEO_PLAYER_PATH, {"-play", model, script}, Environment("offscreen"),
                             outputPath);
        // A player that gives up at once has ended by the time the zero timeout below polls it,
        // and that counts as a failure here.
        std::this_thread::sleep_for(1000ms);
        int status = 0;
        if (player.WaitFor(0ms, &status))
        {
            ADD_FAILURE() << "ended by itself: " << ReadText(outputPath);
            return -1;
        }
        player.Signal(SIGTERM);
        // A player killed by the signal fails WIFEXITED, so a returned status proves that it
        // caught SIGTERM and exited in its own way.
        if (!player.WaitFor(kExitTimeout, &status) || !WIFEXITED(status))
        {
            ADD_FAILURE() << "did not end after SIGTERM";
            return -1;
        }
        return WEXITSTATUS(status);
    }

    ScopedTmpDir m_tmp;
};

// What the player says, once, of a model whose face is not rigged, as
// these models without landmarks are; it plays all the same.
std::string RigHint(const std::string& model)
{
    // The tests compare whole outputs, so this must match the player's line to the letter, with
    // the model path in both places.
    return "cameo: " + model + ": the face is not rigged (no landmarks are set), so it only sways; " +
           "cameo-tool pack-model --from " + model + " --landmarks auto -o RIGGED.vxm writes a rigged copy\n";
}

// The smallest model used here: one foreground picture of 16 by 12 and no landmarks, which is why
// runs that load it also expect the rig hint.
ByteVector GoodModel()
{
    CChunkFileWriter model("xm0");
    model.AddJpegPicture("for", SolidJpeg(16, 12, 40, 80, 160));
    return model.Bytes();
}

TEST_F(PlayerFailuresTest, WithNothingToPlayEachFileIsToldAndNoWindowIsMade)
{
    std::filesystem::create_directory(PathOf("folder.vxm"));
    ASSERT_EQ(::mkfifo(PathOf("pipe.vxs").c_str(), 0600), 0);
    // A script's tag under a model's extension: the file is taken as a model by its name and then
    // refused by its tag.
    WriteFileBytes(PathOf("tagged.vxm"), CChunkFileWriter("xs0").Bytes());
    // Two bytes cannot even hold the three-letter tag.
    WriteFileBytes(PathOf("short.vxs"), ByteVector{'x', 's'});

    struct Case
    {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"missing", {PathOf("missing.vxm")}, {PathOf("missing.vxm") + ": No such file or directory"}},
        {"directory", {PathOf("folder.vxm")}, {PathOf("folder.vxm") + ": not a regular file"}},
        // A FIFO without a writer would block open() for good.
        {"fifo", {PathOf("pipe.vxs")}, {PathOf("pipe.vxs") + ": not a regular file"}},
        {"wrong tag",
         {PathOf("tagged.vxm")},
         {PathOf("tagged.vxm") + ": not a model file (file tag \"xs0\")"}},
        {"both broken",
         {PathOf("tagged.vxm"), PathOf("short.vxs")},
         {PathOf("tagged.vxm") + ": not a model file (file tag \"xs0\")",
          PathOf("short.vxs") + ": too short for a script file"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string outputPath = PathOf("out.txt");
        // A video driver that does not exist: a window would fail to open,
        // and say so.
        CChildProcess player(CAMEO_PLAYER_PATH, c.files, Environment("none"), outputPath);
        int status = 0;
        // A player stuck opening the FIFO would run into this timeout rather than hang the test.
        ASSERT_TRUE(player.WaitFor(kExitTimeout, &status));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::string expected;
        for (const std::string& line : c.lines)
            expected += "cameo: " + line + "\n";
        // This line comes once, after the lines of the files, whether one or two were given.
        expected += "cameo: nothing to play: neither the model nor the script could be loaded\n";
        // Comparing the whole text also rules out a repeated line or a complaint about the window.
        EXPECT_EQ(ReadText(outputPath), expected);
    }
}

TEST_F(PlayerFailuresTest, BrokenChunksAreToldAndWhatLoadedIsPlayedWithExitStatusOne)
{
    CChunkFileWriter cutHeader("xs0");
    cutHeader.AddKeyTrack(0, 20, {KeyRecord(0, 1, 2)});
    ByteVector cutHeaderBytes = cutHeader.Bytes();
    // Taken before the stray bytes are added, so it is where the cut chunk starts: 8 bytes of file
    // header, 16 of chunk header and one 20-byte key record make 44.
    const size_t cutOffset = cutHeaderBytes.size();
    // Six bytes are fewer than the 16 of a chunk header, so the reader cannot learn the chunk's
    // name or size.
    cutHeaderBytes.resize(cutHeaderBytes.size() + 6, 0);
    CChunkFileWriter pastEnd("xs0");
    // The header claims 4000 bytes while 40 follow, and no sound chunk comes before it, so the
    // model alone is left to play.
    pastEnd.AddChunkWithSize("an0", 20, 4000, ByteVector(40, 0));
    CChunkFileWriter unknownCodec("xs0");
    // The key track is sound and comes first; the fault is the codec number 5, where the playable
    // scripts below use 4.
    unknownCodec.AddKeyTrack(0, 20, {KeyRecord(0, 1, 2)}).AddVoice(5, ByteVector(10, 0));
    CChunkFileWriter badJpeg("xm0");
    // The foreground decodes and the background does not, so the model still loads and its rig
    // hint is expected after the problem.
    badJpeg.AddJpegPicture("for", SolidJpeg(16, 12, 1, 2, 3)).AddJpegPicture("bak", ByteVector(64, 0x55));

    struct Case
    {
        const char* name;
        ByteVector model;
        ByteVector script;
        std::string line; // of the broken file, after "cameo: FILE: "
        bool scriptBroken;
    };
    const Case cases[] = {
        {"cut chunk header", GoodModel(), cutHeaderBytes,
         "chunk 2 at offset " + std::to_string(cutOffset) + ": the chunk header is cut short (6 of 16 bytes)",
         true},
        {"chunk past the end", GoodModel(), pastEnd.Bytes(),
         "chunk 1 \"an0\" at offset 8: claims 4000 bytes, but only 40 are left in the file", true},
        {"unknown codec", GoodModel(), unknownCodec.Bytes(),
         "chunk 2 \"wac\" at offset " + std::to_string(8 + 16 + 20) + ": unknown voice codec 5", true},
        {"bad JPEG", badJpeg.Bytes(),
         CChunkFileWriter("xs0").AddKeyTrack(0, 20, {KeyRecord(0, 1, 2)}).Bytes(),
         "chunk 2 \"bak\" at offset " + std::to_string(8 + 16 + SolidJpeg(16, 12, 1, 2, 3).size()) +
             ": the JPEG picture could not be decoded; the picture is left out",
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string model = PathOf("face.vxm");
        const std::string script = PathOf("talk.vxs");
        WriteFileBytes(model, c.model);
        WriteFileBytes(script, c.script);
        const std::string problem = "cameo: " + (c.scriptBroken ? script : model) + ": " + c.line + "\n";
        // The model's problems come first, then the word on its rig, then
        // the script's problems.
        const std::string expected = c.scriptBroken ? RigHint(model) + problem : problem + RigHint(model);

        const std::string outputPath = PathOf("out.txt");
        CChildProcess player(CAMEO_PLAYER_PATH, {"-play", model, script}, Environment("offscreen"),
                             outputPath);
        // The rest of the presentation plays: the player keeps running until
        // it is told to end.
        std::string text;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + kShowTimeout;
        // Waits for the first full line instead of a fixed time, as a slow machine may need long
        // to start the player.
        while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
        {
            ASSERT_FALSE(player.WaitFor(0ms, &status)) << "ended by itself: " << ReadText(outputPath);
            std::this_thread::sleep_for(50ms);
            text = ReadText(outputPath);
        }
        // Two lines are expected, and the loop stops at the first. The pause lets the second
        // arrive and shows that the player goes on running.
        std::this_thread::sleep_for(300ms);
        ASSERT_FALSE(player.WaitFor(0ms, &status)) << "ended by itself: " << ReadText(outputPath);
        player.Signal(SIGTERM);
        ASSERT_TRUE(player.WaitFor(kExitTimeout, &status));
        ASSERT_TRUE(WIFEXITED(status));
        // The run played and ended on request, yet the file problem must still show in the status.
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(ReadText(outputPath), expected);
    }
    // The player's TMPDIR was this folder, so temporary files left by any of the four runs would
    // show up here.
    EXPECT_EQ(LeftUnderTemporaryPath(m_tmp.Path()), std::vector<std::string>{});
}

TEST_F(PlayerFailuresTest, UnknownOptionsAreWarnedAboutAndNoFilesMeanNothingToPlay)
{
    const std::string outputPath = PathOf("out.txt");
    CChildProcess player(CAMEO_PLAYER_PATH, {"-bogus", "--Frobnicate"}, Environment("none"), outputPath);
    int status = 0;
    ASSERT_TRUE(player.WaitFor(kExitTimeout, &status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string text = ReadText(outputPath);
    // The warning shows one dash even where two were typed, and keeps the capital letter. Ignored
    // options do not count as files, so the last line follows.
    EXPECT_EQ(text,
              "cameo: warning: unknown option -bogus (ignored)\n"
              "cameo: warning: unknown option -Frobnicate (ignored)\n"
              "cameo: nothing to play: no model (.vxm) or script (.vxs) file given; see cameo --help\n");
    EXPECT_EQ(text.find(kNoWindowText), std::string::npos);
}

TEST_F(PlayerFailuresTest, AFileThatLoadsPlaysWithExitStatusZero)
{
    const std::string model = PathOf("face.vxm");
    WriteFileBytes(model, GoodModel());
    const std::string script = PathOf("talk.vxs");
    // A voice and no key track: five AMR frames of 20 ms make 100 ms of sound, so the player must
    // stay open well after the speech has ended.
    CChunkFileWriter("xs0").AddVoice(kAmrCodec, AmrFile(EncodeAmr122Frames(5))).Save(script);
    const std::string outputPath = PathOf("out.txt");
    EXPECT_EQ(PlayForASecond(model, script, outputPath), 0);
    EXPECT_EQ(ReadText(outputPath), RigHint(model));
}

TEST_F(PlayerFailuresTest, APathTooLongIsToldAndTheRestPlaysWithExitStatusOne)
{
    // The 300 letters alone exceed the limit of 259. The file is never created, since the path has
    // to be refused by its length before any loading.
    const std::string model = PathOf(std::string(300, 'm') + ".vxm");
    const std::string script = PathOf("talk.vxs");
    CChunkFileWriter("xs0").AddVoice(kAmrCodec, AmrFile(EncodeAmr122Frames(5))).Save(script);
    const std::string outputPath = PathOf("out.txt");
    EXPECT_EQ(PlayForASecond(model, script, outputPath), 1);
    // The count covers the whole path, folder and extension included. No rig hint follows, because
    // no model was loaded.
    EXPECT_EQ(ReadText(outputPath),
              "cameo: ignoring a path of " + std::to_string(model.size()) + " characters (at most 259)\n");
}

} // namespace
