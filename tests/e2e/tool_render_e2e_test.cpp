// cameo-tool render: the movies it writes read back with FFmpeg's own
// demuxers and decoders, their frames against `frame --at`, --frames
// against `frame --at` byte for byte, and stopping and failing cleanly.
#include "audio/zq_wave.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/fixture_face_file.h"
#include "tests/e2e/movie_probe.h"
#include "tests/e2e/tool_test_support.h"
#include "tests/e2e/wave_file_fixture.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <numbers>
#include <sys/file.h>

namespace
{

namespace fs = std::filesystem;

// All expected counts below build on this rate: a frame covers 0.1 s, so 1.2 s of voice makes 12
// frames and frame 5 belongs to 0.5 s.
constexpr int kFps = 10;
// 1.2 s of voice at 8000 Hz, as pack-script converts it.
constexpr DWORD kVoiceRate = 16000;
// Counted in samples of one channel: 19200 / 16000 Hz = 1.2 s.
constexpr size_t kVoiceFrames = 19200;

// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder)
{
    // directory_iterator gives no particular order, so the names are sorted to compare equal with
    // literal lists. Dot files such as .cameo-frames are included and sort before the letters.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The top-level box types of an MP4 or MOV file, in file order.
std::vector<std::string> TopLevelBoxes(const ByteVector& file)
{
    // Walks from header to header without looking inside a box: 4 bytes of big-endian size, 4
    // bytes of type, then a jump by the size, which counts the header too. A box whose size
    // reaches past the end of the file is still listed, and the walk ends after it.
    std::vector<std::string> boxes;
    size_t at = 0;
    while (at + 8 <= file.size())
    {
        // The high bytes are widened before the shift, since a byte of 128 or more shifted by 24
        // does not fit in an int. The bytes 00 00 01 20 give 288.
        uint64_t size = (uint64_t(file[at]) << 24) | (uint64_t(file[at + 1]) << 16) |
                        (uint64_t(file[at + 2]) << 8) | file[at + 3];
        boxes.emplace_back(reinterpret_cast<const char*>(&file[at + 4]), 4);
        // A size of 1 means that the real size follows the type as a 64-bit big-endian number, as
        // a large mdat may need.
        if (size == 1 && at + 16 <= file.size())
        {
            size = 0;
            for (int i = 0; i < 8; ++i)
                size = (size << 8) | file[at + 8 + size_t(i)];
        }
        // Nothing smaller than its own header can be stepped over. Size 0, a box that runs to the
        // end of the file, also stops here; without this check the position would never advance.
        if (size < 8)
            break;
        at += size_t(size);
    }
    return boxes;
}

// Gives each test a model, a script with a synthetic voice and the measured length of that voice,
// from which the tests derive the frame counts they expect. The voice is measured after packing,
// so expectations follow what the script really holds and not what was put in.
class RenderTest : public ToolTest
{
protected:
    void SetUp() override
    {
        m_model = std::string(CAMEO_TEST_SOURCE_DIR) + "/examples/demo.vxm";
        // A vowel-like sound in syllables of a quarter second whose pitch
        // falls by 30 % as a voice's does (a steady tone keeps the mouth
        // shut), so the mouth opens and closes.
        std::vector<int16_t> tone(kVoiceFrames);
        // Builds the tone sample by sample from an envelope and two sines that share one gliding
        // time.
        for (size_t i = 0; i < tone.size(); ++i)
        {
            const double t = double(i) / kVoiceRate;
            // Only the positive half of a 2 Hz sine is kept, which gives a quarter second of sound
            // and then a quarter second of silence, twice a second.
            const double syllable = std::max(0.0, std::sin(2 * std::numbers::pi * 2 * t));
            // Restarts at 0 every half second, together with the envelope, so each syllable begins
            // at full pitch again.
            const double inSyllable = std::fmod(t, 0.5);
            // This is the phase, the integral of the falling pitch, and not the pitch itself. Its
            // slope is 1 - 0.3 * inSyllable / 0.25: 1 at the start of a syllable and 0.7 at 0.25
            // s, so 140 Hz falls to 98 Hz and 700 Hz to 490 Hz.
            const double glide = inSyllable - 0.15 * inSyllable * inSyllable / 0.25;
            // The two sines add up to at most 1.5, so the peak stays within 12000 * 1.5 = 18000
            // and the cast to int16_t cannot overflow.
            tone[i] = int16_t(12000 * syllable *
                              (std::sin(2 * std::numbers::pi * 140 * glide) +
                               0.5 * std::sin(2 * std::numbers::pi * 700 * glide)));
        }
        SaveWavSamples(PathOf("voice.wav"), kVoiceRate, 1, tone);
        m_script = PathOf("voice.vxs");
        ASSERT_EQ(Run({"pack-script", "-o", m_script, "--voice", PathOf("voice.wav")}).status, 0);
        // Decodes the voice back out of the script, because encoding may change its length or
        // rate. A fatal failure in SetUp keeps the test body from running, so no test divides by a
        // rate of 0.
        ASSERT_EQ(Run({"voice", m_script, PathOf("decoded.wav")}).status, 0);
        CZQWave decoded;
        ASSERT_TRUE(decoded.Load(PathOf("decoded.wav").c_str(), 0, kAllSizes, nullptr));
        // The data size is in bytes; dividing by the block size gives samples per channel.
        m_nVoiceFrames = decoded.m_dwSize / decoded.m_pFormat->nBlockAlign;
        m_nVoiceRate = int(decoded.m_pFormat->nSamplesPerSec);
    }

    // The test face with its landmarks, on a textured picture, so the rig
    // moves and the frames change with the voice.
    std::string RiggedModel()
    {
        // Three bytes per pixel in the order blue, green, red, rows from y = 0 on. The blue and
        // green waves stay within 60 to 180 and 100 to 200, so their casts to uint8_t do not wrap.
        ByteVector bgr;
        for (int y = 0; y < kFixtureHeight; ++y)
            for (int x = 0; x < kFixtureWidth; ++x)
            {
                bgr.push_back(uint8_t(120 + 60 * std::sin(x * 0.11) * std::cos(y * 0.07)));
                bgr.push_back(uint8_t(150 + 50 * std::sin(y * 0.05)));
                bgr.push_back(uint8_t(200 - y / 4));
            }
        WriteFileBytes(PathOf("face.jpg"), EncodeJpeg(kFixtureWidth, kFixtureHeight, bgr));
        // Opaque: a JPEG foreground without a mask would be see-through.
        WriteFileBytes(PathOf("mask.jpg"), GreyJpeg(kFixtureWidth, kFixtureHeight, 255));
        const std::string model = PathOf("rigged.vxm");
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns a string.
        EXPECT_EQ(Run({"pack-model", "-o", model, "--foreground", PathOf("face.jpg"), "--mask",
                       PathOf("mask.jpg"), "--landmarks", SavePts(PathOf("face.pts"))})
                      .status,
                  0);
        return model;
    }

    double VoiceSeconds() const { return double(m_nVoiceFrames) / m_nVoiceRate; }
    // A started frame counts as a whole one: 1.25 s at 10 fps is 12.5 and gives 13. The small
    // subtraction keeps a product that rounding has put just above 12 from becoming 13.
    int64_t ExpectedFrames() const { return int64_t(std::ceil(VoiceSeconds() * kFps - 1e-9)); }

    // `frame --at` of the same presentation, written to a file.
    std::string FrameAt(double seconds, const std::vector<std::string>& extra = {},
                        const std::string& model = "")
    {
        // The name holds only the time, cut to milliseconds, and neither the model nor the
        // options. A second call for the same time writes the same path, so read the picture
        // before asking for another variant of it.
        const std::string path = PathOf("at-" + std::to_string(int(seconds * 1000)) + ".png");
        std::vector<std::string> args = {"frame", model.empty() ? m_model : model, m_script, path,
                                         "--at",  std::to_string(seconds)};
        // The caller must pass the options its render used, --size above all, or the pictures
        // cannot match.
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(Run(args).status, 0);
        return path;
    }

    std::string m_model;
    std::string m_script;
    // Samples per channel and rate of the voice as decoded from the script, set in SetUp.
    int64_t m_nVoiceFrames = 0;
    int m_nVoiceRate = 0;
};

TEST_F(RenderTest, MoviesHoldEveryFrameAndTheWholeVoice)
{
    struct Case
    {
        const char* name;
        const char* container;
        const char* video;
        const char* audio;
        int audioFrameSamples; // the encoder's frame, at its rate
        // Leading samples the container does not mark as the encoder's delay
        // (Matroska has a field for Opus's, not for AAC's).
        int unmarkedDelaySamples;
    };
    // The container column is the full name of FFmpeg's demuxer, which is shared by MP4 and MOV
    // and by Matroska and WebM; the codecs tell the latter two apart.
    const Case cases[] = {
        {"out.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", 1024, 0},
        {"out.mov", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", 1024, 0},
        {"out.mkv", "matroska,webm", "h264", "aac", 1024, 1024},
        {"out.webm", "matroska,webm", "vp9", "opus", 960, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string out = PathOf(c.name);
        const ToolRun run = Run({"render", m_model, m_script, out, "--fps", std::to_string(kFps)});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const ProbedMovie movie = ProbeMovie(out);
        ASSERT_EQ(movie.error, "");
        EXPECT_EQ(movie.container, c.container);
        ASSERT_EQ(movie.streams.size(), 2u);
        const ProbedStream* video = movie.Find(AVMEDIA_TYPE_VIDEO);
        const ProbedStream* audio = movie.Find(AVMEDIA_TYPE_AUDIO);
        // Both pointers are used below, so a missing stream has to end the test here.
        ASSERT_TRUE(video && audio);
        EXPECT_EQ(video->codec, c.video);
        EXPECT_EQ(audio->codec, c.audio);
        EXPECT_EQ(video->nWidth, 480);
        EXPECT_EQ(video->nHeight, 360);
        EXPECT_EQ(video->nPackets, ExpectedFrames());
        // The unmarked delay decodes as ordinary samples, so it is taken off before the length is
        // compared with the voice.
        const double audioSeconds = double(audio->nSamples - c.unmarkedDelaySamples) / audio->nSampleRate;
        // Audio is coded in whole encoder frames, so the end may be off by up to one of them: 960
        // samples at 48000 Hz are 0.02 s.
        EXPECT_NEAR(audioSeconds, VoiceSeconds(), double(c.audioFrameSamples) / audio->nSampleRate);
        // The picture track is rounded up to whole frames, so it may differ from the sound by up
        // to one frame, 0.1 s.
        EXPECT_NEAR(double(video->nPackets) / kFps, audioSeconds, 1.0 / kFps);
        // Holds for out.mp4 and out.mov, whose demuxer name begins with mov.
        if (movie.container.starts_with("mov"))
        {
            const std::vector<std::string> boxes = TopLevelBoxes(ReadBytes(out));
            const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
            const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
            ASSERT_TRUE(moov != boxes.end() && mdat != boxes.end());
            // Both iterators point into the same vector, so comparing them compares file
            // positions. With moov ahead of mdat a player can start before it has the whole file.
            EXPECT_LT(moov, mdat) << "the index is not at the front";
        }
    }
}

TEST_F(RenderTest, DecodedFramesShowTheFramesOfTheirTimes)
{
    const std::string model = RiggedModel();
    const std::string out = PathOf("out.mp4");
    const ToolRun run =
        Run({"render", model, m_script, out, "--fps", std::to_string(kFps), "--size", "240x300"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Frames from different moments of the voice, the last one included: with 1.2 s of voice they
    // lie at 0.2, 0.5 and 1.1 s.
    const std::vector<int64_t> indices = {2, 5, ExpectedFrames() - 1};
    const ProbedMovie movie = ProbeMovie(out, std::set<int64_t>(indices.begin(), indices.end()));
    ASSERT_EQ(movie.error, "");
    // Each decoded frame against every still: closest to its own time's,
    // and the stills differ, so a frame shown at the wrong time is caught.
    std::vector<std::vector<uint8_t>> stills;
    for (const int64_t index : indices)
    {
        const CDecodedPicture still(FrameAt(double(index) / kFps, {"--size", "240x300"}, model));
        ASSERT_TRUE(still.loaded);
        // The copy below takes three bytes per pixel, which is right for this format only.
        ASSERT_EQ(still.image.nFormat, kZQFormatBGR);
        std::vector<uint8_t> pixels;
        // Copied row by row because the pitch may be larger than the 240 * 3 = 720 bytes of pixels
        // in a row. The decoded frames are compared as one tightly packed block, so padding would
        // shift every later row.
        for (int y = 0; y < still.image.nHeight; ++y)
        {
            const BYTE* row = still.image.pPixels + size_t(y) * still.image.nPitch;
            pixels.insert(pixels.end(), row, row + size_t(still.image.nWidth) * 3);
        }
        stills.push_back(std::move(pixels));
    }
    for (size_t i = 0; i < indices.size(); ++i)
    {
        SCOPED_TRACE(indices[i]);
        ASSERT_EQ(movie.frames.count(indices[i]), 1u);
        const std::vector<uint8_t>& decoded = movie.frames.at(indices[i]);
        ASSERT_EQ(decoded.size(), stills[i].size());
        const double own = Psnr(decoded, stills[i].data(), stills[i].size());
        // H.264 is lossy, so the frame is held to a likeness of 35 dB and not to equal bytes.
        EXPECT_GE(own, 35.0);
        for (size_t j = 0; j < indices.size(); ++j)
        {
            if (j == i)
                continue;
            // If two stills were equal, the comparison after this one could not tell a frame shown
            // at the wrong time.
            EXPECT_NE(stills[i], stills[j]);
            EXPECT_GT(own, Psnr(decoded, stills[j].data(), stills[j].size()))
                << "closer to frame " << indices[j];
        }
    }
}

TEST_F(RenderTest, FrameFilesAreTheStillsOfTheirTimes)
{
    const std::string folder = PathOf("frames");
    // An odd size: PNG frames keep it, only movies round to even.
    const ToolRun run = Run({"render", m_model, m_script, "--frames", folder, "--fps", std::to_string(kFps),
                             "--size", "161x121", "--from", "0.3"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The count starts at --from: (1.2 - 0.3) * 10 gives 9 frames.
    const int64_t frames = int64_t(std::ceil((VoiceSeconds() - 0.3) * kFps - 1e-9));
    size_t files = 0;
    // Only the PNG files are counted, since the folder also holds the marker and voice.wav.
    for (const auto& entry : fs::directory_iterator(folder))
        files += entry.path().extension() == ".png";
    EXPECT_EQ(int64_t(files), frames);
    for (const int64_t index : {int64_t(0), int64_t(4), frames - 1})
    {
        SCOPED_TRACE(index);
        char name[32];
        // File numbers start at 1 and times at --from: index 4 is frame-000005.png and shows 0.3 +
        // 0.4 = 0.7 s.
        std::snprintf(name, sizeof name, "/frame-%06lld.png", static_cast<long long>(index + 1));
        EXPECT_EQ(ReadBytes(folder + name),
                  ReadBytes(FrameAt(0.3 + double(index) / kFps, {"--size", "161x121"})));
    }
    CZQWave voice;
    ASSERT_TRUE(voice.Load((folder + "/voice.wav").c_str(), 0, kAllSizes, nullptr));
    // The voice is cut at --from as well: at 16000 Hz, 4800 samples are dropped and 14400 of 19200
    // remain.
    EXPECT_EQ(int64_t(voice.m_dwSize / voice.m_pFormat->nBlockAlign),
              m_nVoiceFrames - int64_t(0.3 * m_nVoiceRate));

    // A shorter run into the same folder, then one without a voice: nothing
    // of the earlier runs is left to be taken for theirs.
    ASSERT_EQ(
        Run({"render", m_model, m_script, "--frames", folder, "--fps", std::to_string(kFps), "--to", "0.2"})
            .status,
        0);
    // --to 0.2 at 10 fps leaves the frames at 0.0 and 0.1 s; the end itself gets no frame.
    const std::vector<std::string> shortRun = {".cameo-frames", "frame-000001.png", "frame-000002.png",
                                               "voice.wav"};
    EXPECT_EQ(FolderNames(folder), shortRun);
    const std::string silent = PathOf("silent.vxs");
    ASSERT_EQ(Run({"pack-script", "-o", silent}).status, 0);
    ASSERT_EQ(Run({"render", m_model, silent, "--frames", folder, "--fps", "1"}).status, 0);
    // Without voice or keys the render lasts one second, a single frame at 1 fps. The voice.wav of
    // the run before has to go too.
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{".cameo-frames", "frame-000001.png"}));
}

TEST_F(RenderTest, AFramesFolderOfOtherFilesIsRefusedAndOneInUseLocked)
{
    const std::string folder = PathOf("kept");
    fs::create_directory(folder);
    // The name is one that a render with a voice writes itself, so the folder could be mistaken
    // for an earlier run's; only the marker is missing.
    WriteFileBytes(folder + "/voice.wav", ByteVector{'m', 'i', 'n', 'e'});
    WriteFileBytes(folder + "/notes.txt", ByteVector{'n'});
    const std::string silent = PathOf("silent.vxs");
    ASSERT_EQ(Run({"pack-script", "-o", silent}).status, 0);
    const std::vector<std::string> render = {"render", m_model, silent, "--frames", folder, "--fps", "1"};

    const ToolRun refused = Run(render);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "cameo-tool: " + folder +
                  ": holds files that are not frames of cameo-tool; name an empty or new folder, "
                  "or give --overwrite\n");
    // The refusal comes before anything is written, the marker included.
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"notes.txt", "voice.wav"}));

    // --overwrite writes beside them and, without a voice, leaves the user's
    // voice.wav alone.
    std::vector<std::string> overwrite = render;
    overwrite.push_back("--overwrite");
    ASSERT_EQ(Run(overwrite).status, 0);
    EXPECT_EQ(FolderNames(folder),
              (std::vector<std::string>{".cameo-frames", "frame-000001.png", "notes.txt", "voice.wav"}));
    // The listing alone would not show a voice.wav that had been overwritten, so its content is
    // checked.
    EXPECT_EQ(ReadText(folder + "/voice.wav"), "mine");

    // A run holding the marker's lock keeps a second one out.
    const int marker = ::open((folder + "/.cameo-frames").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(marker, 0);
    ASSERT_EQ(::flock(marker, LOCK_EX), 0);
    // Removed so that a frame written by the locked-out run would show up in the listing below.
    fs::remove(folder + "/frame-000001.png");
    const ToolRun locked = Run(render);
    ::close(marker);
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(locked.err, "cameo-tool: " + folder + ": another render is writing frames into this folder\n");
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{".cameo-frames", "notes.txt", "voice.wav"}));
}

TEST_F(RenderTest, AVoicelessScriptKeyedBeyondAnHourNeedsTo)
{
    // The second field is the key's time in milliseconds: 2147483647 is the 2147483.647 s of the
    // message, far too long to render by default.
    const std::string keys = "0 2147483647 1000 0 0 0\n";
    WriteFileBytes(PathOf("keys.txt"), ByteVector(keys.begin(), keys.end()));
    const std::string far = PathOf("far.vxs");
    ASSERT_EQ(Run({"pack-script", "-o", far, "--keys", PathOf("keys.txt")}).status, 0);
    const std::string folder = PathOf("far");
    const std::vector<std::string> before = WorkFiles();
    // Tries both kinds of output; --frames takes its folder as one more argument.
    for (const std::string& out : {std::string("--frames"), PathOf("far.mkv")})
    {
        SCOPED_TRACE(out);
        std::vector<std::string> args = {"render", m_model, far, out};
        if (out == "--frames")
            args.push_back(folder);
        const ToolRun run = Run(args);
        // Status 2, unlike the 1 of a refused folder or a failed write.
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(
            run.err.find("cameo-tool: the script has no voice and its last key is 2147483.647 s in; give "
                         "--to SECONDS to say where the render ends\n"),
            std::string::npos)
            << run.err;
        EXPECT_EQ(WorkFiles(), before);
    }
    // The same script renders once --to bounds it: 0.2 s at 10 fps are two frames.
    ASSERT_EQ(Run({"render", m_model, far, "--frames", folder, "--fps", "10", "--to", "0.2"}).status, 0);
    EXPECT_EQ(FolderNames(folder),
              (std::vector<std::string>{".cameo-frames", "frame-000001.png", "frame-000002.png"}));
}

TEST_F(RenderTest, StandardOutputCarriesMatroska)
{
    const ToolRun run = Run({"render", m_model, m_script, "-", "--fps", std::to_string(kFps), "--to", "0.5"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string out = PathOf("piped.mkv");
    // The captured output is copied by its length, so zero bytes in the movie survive on the way
    // to the file.
    WriteFileBytes(out, ByteVector(run.out.begin(), run.out.end()));
    const ProbedMovie movie = ProbeMovie(out);
    ASSERT_EQ(movie.error, "");
    EXPECT_EQ(movie.container, "matroska,webm");
    ASSERT_EQ(movie.streams.size(), 2u);
    // 0.5 s at 10 fps.
    EXPECT_EQ(movie.Find(AVMEDIA_TYPE_VIDEO)->nPackets, 5);
}

TEST_F(RenderTest, WithoutAVoiceTheLastKeyOrOneSecondSetsTheLength)
{
    const std::string keys = "3 700 10 0 0 0\n";
    WriteFileBytes(PathOf("keys.txt"), ByteVector(keys.begin(), keys.end()));
    struct Case
    {
        const char* script;
        std::vector<std::string> pack;
        int64_t frames;
    };
    // The key at 700 ms ends the first render after 0.7 s, which is 7 frames. The second script
    // has no keys and falls back to one second, kFps frames.
    const Case cases[] = {
        {"keys.vxs", {"--keys", PathOf("keys.txt")}, 7},
        {"still.vxs", {}, kFps},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        std::vector<std::string> pack = {"pack-script", "-o", PathOf(c.script)};
        pack.insert(pack.end(), c.pack.begin(), c.pack.end());
        ASSERT_EQ(Run(pack).status, 0);
        const std::string out = PathOf(std::string(c.script) + ".mkv");
        const ToolRun run = Run({"render", m_model, PathOf(c.script), out, "--fps", std::to_string(kFps)});
        ASSERT_EQ(run.status, 0) << run.err;
        const ProbedMovie movie = ProbeMovie(out);
        // A script without a voice gets no audio stream at all, so the only stream is the video.
        ASSERT_EQ(movie.streams.size(), 1u);
        EXPECT_EQ(movie.streams[0].nPackets, c.frames);
    }
}

TEST_F(RenderTest, StopSignalsLeaveNothingBehind)
{
    const std::string longScript = std::string(CAMEO_TEST_SOURCE_DIR) + "/examples/demo.vxs";
    for (const int signalNumber : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(signalNumber);
        const std::vector<std::string> before = WorkFiles();
        const std::string out = PathOf("long.mp4");
        // The high rate and large picture keep the render busy long enough to be stopped midway.
        // TMPDIR points into the test's own folder, so temporary files stay there too.
        CChildProcess render(CAMEO_TOOL_PATH,
                             {"render", m_model, longScript, out, "--fps", "120", "--size", "1280x960"},
                             {"TMPDIR=" + m_tmp.Path()}, m_tmp.Path() + "/render-output.txt");
        ASSERT_TRUE(render.Started());
        // Stopped once it is writing: its temporary file is there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Polls for the new file instead of sleeping a fixed time; the deadline keeps a render
        // that never writes from hanging the test.
        while (WorkFiles().size() == before.size() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GT(WorkFiles().size(), before.size()) << "no temporary file appeared";
        render.Signal(signalNumber);
        int status = 0;
        ASSERT_TRUE(render.WaitFor(std::chrono::seconds(60), &status));
        // The tool has to exit by itself after cleaning up; a process killed by the signal would
        // fail here.
        ASSERT_TRUE(WIFEXITED(status));
        // The shell's convention for a stopped command: 143 for SIGTERM and 130 for SIGINT.
        EXPECT_EQ(WEXITSTATUS(status), 128 + signalNumber);
        EXPECT_EQ(WorkFiles(), before);
        // Removed so that the next signal's run starts from the same state.
        fs::remove(m_tmp.Path() + "/render-output.txt");
    }
}

TEST_F(RenderTest, FailuresAreOneLineAndLeaveNoFile)
{
    const std::vector<std::string> before = WorkFiles();
    struct Case
    {
        std::string out;
        std::string message;
    };
    const Case cases[] = {
        {PathOf("out.avi"),
         PathOf("out.avi") + ": unknown movie file extension; use .mp4, .mov, .mkv, .webm or -"},
        {PathOf("missing/out.mp4"), PathOf("missing/out.mp4") + ": cannot create: No such file or directory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.out);
        const ToolRun run = Run({"render", m_model, m_script, c.out});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "cameo-tool: " + c.message + "\n");
        EXPECT_EQ(WorkFiles(), before);
    }

    // A full disk: standard output on /dev/full.
    const std::string errPath = m_tmp.Path() + "/full-stderr.txt";
    // Forked by hand because standard output must be a device here and not a captured stream.
    // Every write to /dev/full fails with ENOSPC, which is the message expected below.
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int full = ::open("/dev/full", O_WRONLY);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 126 and 127 differ from the tool's own status 1, so a failed setup or exec is not taken
        // for the expected failure. _exit skips the exit handlers and buffered output that the
        // child has inherited from the test process.
        if (full < 0 || err < 0 || ::dup2(full, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0)
            ::_exit(126);
        ::execl(CAMEO_TOOL_PATH, CAMEO_TOOL_PATH, "render", m_model.c_str(), m_script.c_str(), "-", nullptr);
        ::_exit(127);
    }
    int status = 0;
    // Waits for this very child, so its error text is complete before it is read.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadText(errPath), "cameo-tool: -: cannot write: No space left on device\n");
    fs::remove(errPath);
}

} // namespace
