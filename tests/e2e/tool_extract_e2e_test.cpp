// cameo-tool voice, pictures and frame against the player's own decoding
// and composition of the same files, in this process.
#include "codec/celp_decoder.h"
#include "common/little_endian.h"
#include "content/content_store.h"
#include "content/model_loader.h"
#include "content/script_loader.h"
#include "image/face_composition.h"
#include "image/image_magick.h"
#include "tests/codec/amr_test_stream.h"
#include "tests/e2e/loaded_presentation.h"
#include "tests/e2e/tool_test_support.h"

#include <filesystem>

namespace
{

namespace fs = std::filesystem;

// Codec ids that AddVoice stores in a voice chunk. The cases below pair 4 with AMR frames, 3 with
// an AAC file and 2 with raw CELP bytes, so an id must always travel with data of its own kind.
constexpr uint32_t kCelpCodec = 2;
constexpr uint32_t kMusicCodec = 3;
constexpr uint32_t kAmrCodec = 4;

// Same size, format and pixel bytes, row by row.
void ExpectSamePixels(const _ZQImage& actual, const _ZQImage& expected)
{
    // Size and format are settled before any pixel is read, because the row length and the loop
    // bounds come from the expected picture and are then used to read the actual one. A failed
    // ASSERT leaves this helper, not the test that called it.
    ASSERT_EQ(actual.nWidth, expected.nWidth);
    ASSERT_EQ(actual.nHeight, expected.nHeight);
    ASSERT_EQ(actual.nFormat, expected.nFormat);
    const size_t row = static_cast<size_t>(expected.nWidth) * expected.nBytesPerPixel;
    for (int y = 0; y < expected.nHeight; ++y)
    {
        // Each picture steps by its own pitch, so the two may pad their rows differently. Only the
        // visible bytes of a row are compared, never the padding after them.
        ASSERT_EQ(0, std::memcmp(actual.pPixels + static_cast<size_t>(y) * actual.nPitch,
                                 expected.pPixels + static_cast<size_t>(y) * expected.nPitch, row))
            << "row " << y;
    }
}

void ExpectPngOf(const std::string& path, const _ZQImage& expected)
{
    // The file is decoded again and judged by its pixels, so the PNG compression may change
    // without breaking a test.
    const CDecodedPicture png(path);
    ASSERT_TRUE(png.loaded) << path;
    ExpectSamePixels(png.image, expected);
}

// Fills count * bpp bytes with seed + i * 29, cut to 8 bits. With seed 7 the bytes run 7, 36, 65,
// and at i = 9 the sum 268 wraps to 12. As 29 is odd, no value repeats within 256 bytes, which
// makes shifted or swapped rows show up.
ByteVector Pixels(size_t count, size_t bpp, uint8_t seed)
{
    ByteVector pixels(count * bpp);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(seed + i * 29);
    return pixels;
}

// A WAV file read back with the program's own reader: format and bytes.
struct CReadWave
{
    explicit CReadWave(const std::string& path)
    {
        // The nonzero result of Load is kept in a flag, since a constructor cannot carry an
        // ASSERT. Callers check the flag before they touch the format or the bytes.
        loaded = wave.Load(path.c_str(), 0, 0xFFFFFFFF, nullptr) != 0;
    }

    ByteVector Bytes() const
    {
        // Lock may give null, for which the vector is built from an empty range and Unlock is
        // skipped. Otherwise the bytes are copied out before Unlock, so the result does not depend
        // on the lock.
        const auto* data = static_cast<const uint8_t*>(wave.Lock());
        ByteVector bytes(data, data + (data ? wave.m_dwSize : 0));
        if (data)
            wave.Unlock(const_cast<uint8_t*>(data));
        return bytes;
    }

    CZQWave wave;
    bool loaded = false;
};

// Does for a wave held by a loaded store what CReadWave::Bytes does for one read from a file, so
// that the two results can be compared as plain vectors, length included.
ByteVector WaveBytes(const CZQWave& wave)
{
    const auto* data = static_cast<const uint8_t*>(wave.Lock());
    ByteVector bytes(data, data + (data ? wave.m_dwSize : 0));
    if (data)
        wave.Unlock(const_cast<uint8_t*>(data));
    return bytes;
}

using ToolExtractTest = ToolTest;

// Each case saves a script with one voice, lets the tool write a WAV, then loads the same script
// with the player's loader and compares format and bytes. The expected sound is thus computed at
// run time, not stored as a fixture.
TEST_F(ToolExtractTest, VoiceIsTheDecodeOfTheLoaderSampleForSample)
{
    const std::string source = CAMEO_TEST_SOURCE_DIR;
    struct Case
    {
        const char* name;
        uint32_t codec;
        ByteVector data;
    };
    const Case cases[] = {
        {"amr", kAmrCodec, AmrFile(EncodeAmr122Frames(40))},
        {"aac", kMusicCodec, ReadBytes(source + "/tests/fixtures/aac/tone_stereo_44100.aac")},
        {"celp", kCelpCodec, Pixels(36 + 5, 1, 7)},
        {"celp-empty", kCelpCodec, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CChunkFileWriter script("xs0");
        // A key track goes in ahead of the voice, so the tool has to find the voice behind another
        // chunk.
        script.AddKeyTrack(1, 20, {KeyRecord(0, 1, 1)}).AddVoice(c.codec, c.data);
        const std::string path = Save(script, std::string(c.name) + ".vxs");
        const std::string out = PathOf(std::string(c.name) + ".wav");

        const ToolRun run = Run({"voice", path, out});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");

        const CLoadedScript expected(path);
        ASSERT_TRUE(expected.loaded);
        // This refers into the store of the loaded script, so that object has to stay alive until
        // the comparisons are done.
        const CZQWave& decoded = expected.store.tracks.voiceWave;
        ASSERT_NE(decoded.m_pFormat, nullptr);
        if (decoded.m_dwSize == 0)
        {
            // The wave reader refuses empty data; the file is a complete
            // header with an empty data chunk.
            const ByteVector file = ReadBytes(out);
            // The numbers are those of a plain 44-byte WAV header: the size at offset 4 is 44 - 8
            // = 36, the sample rate stands at 24, and the data size at 40 is 0.
            ASSERT_EQ(file.size(), 44u);
            EXPECT_EQ(LoadLE32(file.data() + 4), 36u);
            EXPECT_EQ(LoadLE32(file.data() + 24), 8000u);
            EXPECT_EQ(LoadLE32(file.data() + 40), 0u);
            continue;
        }
        const CReadWave written(out);
        ASSERT_TRUE(written.loaded);
        EXPECT_EQ(written.wave.m_pFormat->nSamplesPerSec, decoded.m_pFormat->nSamplesPerSec);
        EXPECT_EQ(written.wave.m_pFormat->nChannels, decoded.m_pFormat->nChannels);
        EXPECT_EQ(written.wave.m_pFormat->wBitsPerSample, decoded.m_pFormat->wBitsPerSample);
        EXPECT_EQ(written.Bytes(), WaveBytes(decoded));
        if (std::string(c.name) == "celp")
        {
            // The 36 + 5 input bytes must give exactly 1440 bytes of sound, three whole blocks of
            // 480. The five bytes left over at the end add nothing.
            EXPECT_EQ(written.wave.m_dwSize, 3u * 480);
        }
    }
}

// Covers bad inputs and bad outputs of the voice command. The first three cases fail on the script
// path and the last two on the WAV path, for which a script with a good voice is used so that
// nothing else can fail first.
TEST_F(ToolExtractTest, VoiceFailures)
{
    CChunkFileWriter silent("xs0");
    silent.AddKeyTrack(0, 20, {KeyRecord(0, 1, 2)});
    const std::string silentPath = Save(silent, "silent.vxs");
    CChunkFileWriter talking("xs0");
    talking.AddVoice(kAmrCodec, AmrFile(EncodeAmr122Frames(3)));
    const std::string talkingPath = Save(talking, "talk.vxs");
    const std::string modelPath = Save(CChunkFileWriter("xm0"), "face.vxm");
    fs::create_directory(PathOf("folder.wav"));

    struct Case
    {
        std::string script;
        std::string out;
        // The path the message has to blame: the input for the first three cases, the output for
        // the other two.
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {silentPath, PathOf("a.wav"), silentPath, "no voice track"},
        {modelPath, PathOf("a.wav"), modelPath, "not a script file"},
        {PathOf("none.vxs"), PathOf("a.wav"), PathOf("none.vxs"), "No such file or directory"},
        {talkingPath, PathOf("nowhere/a.wav"), PathOf("nowhere/a.wav"),
         "cannot create: No such file or directory"},
        {talkingPath, PathOf("folder.wav"), PathOf("folder.wav"), "is a directory"},
    };
    // Taken after the inputs and the folder are in place. The same listing at the end shows that
    // no failed run left a WAV or a temporary file behind.
    const std::vector<std::string> before = WorkFiles();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        const ToolRun run = Run({"voice", c.script, c.out});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "cameo-tool: " + c.file + ": " + c.message + "\n");
    }
    EXPECT_EQ(WorkFiles(), before);
}

TEST_F(ToolExtractTest, PicturesOfAModelAreTheLoadedPictures)
{
    ByteVector tongue;
    for (uint16_t word : {0xF800, 0x07E0, 0x001F, 0xFFFF})
        AppendLE16(tongue, word);
    CChunkFileWriter model("xm0");
    // Raw pictures are given as width, height, format and bytes, and the byte count has to fit:
    // the eye is 5 x 3 pixels of 3 bytes (45), the teeth 4 x 4 of 4 bytes (64), the tongue 2 x 2
    // of 2 bytes (8).
    model.AddJpegPictureWithMask("for", SolidJpeg(24, 16, 30, 60, 90), GreyJpeg(24, 16, 100))
        .AddJpegPicture("bak", SolidJpeg(10, 8, 200, 100, 0))
        .AddRawPicture("eye", 5, 3, 1, Pixels(15, 3, 1))
        .AddRawPicture("tee", 4, 4, 0, Pixels(16, 4, 2))
        .AddRawPicture("ton", 2, 2, 2, tongue);
    const std::string path = Save(model, "face.vxm");
    const std::string folder = PathOf("out");
    fs::create_directory(folder);
    // A link where a picture goes: it is replaced, its target left alone.
    WriteFileBytes(PathOf("victim"), {'k', 'e', 'e', 'p'});
    fs::create_symlink(PathOf("victim"), folder + "/foreground.png");

    const ToolRun run = Run({"pictures", path, folder});
    ASSERT_EQ(run.status, 0) << run.err;

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared
    // with the list. The full list also shows that the mask gets no file of its own.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"background.png", "eye.png", "foreground.png", "teeth.png",
                                               "tongue.png"}));
    EXPECT_FALSE(fs::is_symlink(folder + "/foreground.png"));
    EXPECT_EQ(ReadText(PathOf("victim")), "keep");

    const CLoadedModel loaded(path);
    ASSERT_TRUE(loaded.loaded);
    const FaceModel& face = loaded.store.model;
    // The foreground took its mask as alpha: a 32-bit picture, alpha kept.
    ASSERT_EQ(face.pForeground->nFormat, 0);
    ExpectPngOf(folder + "/foreground.png", *face.pForeground);
    ExpectPngOf(folder + "/background.png", *face.pBackground);
    ExpectPngOf(folder + "/eye.png", *face.pEye);
    ExpectPngOf(folder + "/teeth.png", *face.pTeeth);

    // 16-bit pixels are widened to 24 bits: red, green, blue, white.
    const CDecodedPicture wide(folder + "/tongue.png");
    ASSERT_TRUE(wide.loaded);
    ASSERT_EQ(wide.image.nFormat, 1);
    const ByteVector expected = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    // Bytes are stored blue, green, red, so pure red reads 0, 0, 255. Twelve bytes are taken in
    // one run, which relies on the two rows of 6 bytes following each other without padding.
    EXPECT_EQ(ByteVector(wide.image.pPixels, wide.image.pPixels + 12), expected);
}

// The last argument of each picture is its sample index. Index 12 is added before index 0, so a
// tool that numbered files by chunk order would write the wrong names. Indexes are padded to three
// digits.
TEST_F(ToolExtractTest, PicturesOfAScriptAreNumberedSamples)
{
    CChunkFileWriter script("xs0");
    script.AddJpegPicture("smp", SolidJpeg(8, 6, 5, 6, 7), 12)
        .AddRawPicture("smp", 3, 2, 0, Pixels(6, 4, 9), 0);
    const std::string path = Save(script, "talk.vxs");
    // A missing folder is made.
    const std::string folder = PathOf("out");

    const ToolRun run = Run({"pictures", path, folder});
    ASSERT_EQ(run.status, 0) << run.err;
    const CLoadedScript loaded(path);
    ASSERT_TRUE(loaded.loaded);
    ExpectPngOf(folder + "/sample-000.png", loaded.store.data.samples[0]);
    ExpectPngOf(folder + "/sample-012.png", loaded.store.data.samples[12]);
    // Exactly two files: the unused indexes between 0 and 12 must not produce any.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

// The tool makes the last folder of a path but not its parents, so missing/deeper fails. A regular
// file standing where the folder should be is refused with a message of its own.
TEST_F(ToolExtractTest, PicturesNeedAFolderTheyCanMake)
{
    CChunkFileWriter script("xs0");
    script.AddJpegPicture("smp", SolidJpeg(8, 6, 5, 6, 7), 0);
    const std::string path = Save(script, "talk.vxs");
    WriteFileBytes(PathOf("file"), {1});
    for (const auto& [folder, message] : std::vector<std::pair<std::string, std::string>>{
             {PathOf("missing/deeper"), "cannot create the folder: No such file or directory"},
             {PathOf("file"), "not a directory"}})
    {
        const ToolRun run = Run({"pictures", path, folder});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "cameo-tool: " + folder + ": " + message + "\n");
    }
}

// Repeats the composition with the player's functions and compares it with the tool's PNG, once
// without and once with a background. A model without a foreground must fail and leave no file.
TEST_F(ToolExtractTest, FrameIsTheFaceThePlayerComposes)
{
    CChunkFileWriter bare("xm0");
    bare.AddJpegPicture("for", SolidJpeg(20, 10, 50, 100, 150)).AddJpegPicture("msk", GreyJpeg(20, 10, 70));
    CChunkFileWriter backed("xm0");
    backed.AddJpegPicture("for", SolidJpeg(20, 10, 50, 100, 150))
        .AddJpegPicture("msk", GreyJpeg(20, 10, 70))
        .AddJpegPicture("bak", SolidJpeg(7, 5, 250, 0, 10));
    for (const auto& [name, writer] :
         std::vector<std::pair<std::string, const CChunkFileWriter*>>{{"bare", &bare}, {"backed", &backed}})
    {
        SCOPED_TRACE(name);
        const std::string path = Save(*writer, name + ".vxm");
        const std::string out = PathOf(name + ".png");
        const ToolRun run = Run({"frame", path, out});
        ASSERT_EQ(run.status, 0) << run.err;

        const CLoadedModel loaded(path);
        ASSERT_TRUE(loaded.loaded);
        const FaceModel& model = loaded.store.model;
        // Starts out zeroed and is filled by ComposeFacePicture. The test owns the pixels from
        // then on and gives them back with ImageFree at the end of the round.
        _ZQImage face{};
        ASSERT_TRUE(ComposeFacePicture(model.pForeground, model.pMask, &face));
        if (model.pBackground)
        {
            _ZQImage canvas{};
            // The canvas takes the foreground's 20 x 10 size, not the background's 7 x 5, and
            // format 1, which has 3 bytes a pixel. With a background the expected picture
            // therefore has no alpha left.
            ASSERT_TRUE(ImageAlloc(&canvas, model.pForeground->nWidth, model.pForeground->nHeight, 1));
            ASSERT_TRUE(ComposeCanvas(&face, model.pBackground, &canvas));
            ExpectPngOf(out, canvas);
            ImageFree(&canvas);
        }
        else
        {
            ExpectPngOf(out, face);
        }
        ImageFree(&face);
    }

    const std::string empty = Save(CChunkFileWriter("xm0"), "empty.vxm");
    const ToolRun run = Run({"frame", empty, PathOf("none.png")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cameo-tool: " + empty + ": no foreground picture\n");
    EXPECT_FALSE(fs::exists(PathOf("none.png")));
}

// The regular file of each command is written first and serves as the reference for the bytes that
// come through "-" and /dev/stdout.
TEST_F(ToolExtractTest, VoiceAndFrameWriteToStandardOutputAndToDevices)
{
    CChunkFileWriter script("xs0");
    script.AddVoice(kAmrCodec, AmrFile(EncodeAmr122Frames(5)));
    const std::string scriptPath = Save(script, "talk.vxs");
    CChunkFileWriter model("xm0");
    model.AddJpegPicture("for", SolidJpeg(20, 10, 50, 100, 150));
    const std::string modelPath = Save(model, "face.vxm");

    for (const auto& [command, path] :
         std::vector<std::pair<std::string, std::string>>{{"voice", scriptPath}, {"frame", modelPath}})
    {
        SCOPED_TRACE(command);
        const std::string out = PathOf(command + ".out");
        ASSERT_EQ(Run({command, path, out}).status, 0);
        const ToolRun toStdout = Run({command, path, "-"});
        ASSERT_EQ(toStdout.status, 0) << toStdout.err;
        // Compared byte for byte, so a progress line or any other text on standard output would
        // break this.
        EXPECT_EQ(toStdout.out, ReadText(out));
        const ToolRun toNull = Run({command, path, "/dev/null"});
        EXPECT_EQ(toNull.status, 0) << toNull.err;
        EXPECT_EQ(toNull.err, "");
        // Standard output by its device name, here leading to a regular file.
        const ToolRun toDevice = Run({command, path, "/dev/stdout"});
        ASSERT_EQ(toDevice.status, 0) << toDevice.err;
        EXPECT_EQ(toDevice.out, ReadText(out));
    }
    // Nothing but the inputs and the two regular outputs.
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"face.vxm", "frame.out", "talk.vxs", "voice.out"}));
}

} // namespace
