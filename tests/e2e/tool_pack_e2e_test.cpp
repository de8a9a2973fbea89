// cameo-tool pack-model and pack-script: the files they write load in the
// player's loaders and come back through info, voice and pictures.
#include "codec/celp_decoder.h"
#include "codec/wave_file_writer.h"
#include "common/little_endian.h"
#include "content/content_store.h"
#include "content/model_loader.h"
#include "content/script_loader.h"
#include "image/image_magick.h"
#include "tests/codec/amr_test_stream.h"
#include "tests/e2e/loaded_presentation.h"
#include "tests/e2e/tool_test_support.h"
#include "tests/e2e/wave_file_fixture.h"
#include "tools/common/picture_codec.h"

#include <cmath>
#include <filesystem>
#include <numbers>

namespace
{

namespace fs = std::filesystem;

// A picture of width x height in format 0 or 1 whose bytes follow a pattern.
void MakePicture(CPicture& picture, int width, int height, int format, uint8_t seed)
{
    // A fatal check only returns from the function it is in, and that function must return void.
    // This is why the picture comes back through a parameter.
    ASSERT_TRUE(ImageAlloc(&picture.image, width, height, format));
    // Counted by the pitch, so any padding at the end of a row is filled as well.
    const size_t bytes = static_cast<size_t>(picture.image.nPitch) * static_cast<size_t>(height);
    // The sum is cut to 8 bits. With seed 3, byte 7 is 3 + 91 + 5 = 99 and byte 20 is 3 + 260 + 10
    // = 273, stored as 17. The step at every seventh byte keeps the pattern from being a plain
    // ramp.
    for (size_t i = 0; i < bytes; ++i)
        picture.image.pPixels[i] = static_cast<uint8_t>(seed + i * 13 + (i / 7) * 5);
}

std::string SavePng(const std::string& path, const _ZQImage& image)
{
    // PNG is lossless, so a test can compare the pixels that come back byte for byte.
    WriteFileBytes(path, EncodePng(image));
    return path;
}

// A 16-bit PCM WAV file of a tone, frames long.
std::string SaveWav(const std::string& path, DWORD rate, WORD channels, size_t frames)
{
    // Samples are interleaved, one for each channel in turn. The first channel is a 300 Hz tone
    // and the second 400 Hz, so the channels differ. A peak of 8000 stays well inside the 16-bit
    // range.
    std::vector<int16_t> samples;
    for (size_t i = 0; i < frames; ++i)
        for (WORD c = 0; c < channels; ++c)
            samples.push_back(static_cast<int16_t>(
                8000 * std::sin(2 * std::numbers::pi * (300.0 + 100 * c) * static_cast<double>(i) / rate)));
    return SaveWavSamples(path, rate, channels, samples);
}

std::string SaveText(const std::string& path, const std::string& text)
{
    WriteFileBytes(path, ByteVector(text.begin(), text.end()));
    return path;
}

// The payload of the chunk listed at index by info.
ByteVector ChunkPayload(const ByteVector& file, const JsonView& chunk)
{
    // The listed offset is that of the chunk's 16-byte header, and the size leaves the header out.
    // A chunk at offset 100 with size 40 has its payload in bytes 116 to 155.
    const size_t start = static_cast<size_t>(chunk["offset"].Int()) + 16;
    return ByteVector(file.begin() + static_cast<std::ptrdiff_t>(start),
                      file.begin() + static_cast<std::ptrdiff_t>(start + chunk["size"].Int()));
}

using ToolPackTest = ToolTest;

TEST_F(ToolPackTest, PackedModelLoadsAndComesBack)
{
    CPicture foreground;
    // Format 0 has four bytes a pixel, the last of them alpha, and format 1 has three. The
    // patterned alpha of the foreground is what the mask is compared with below.
    MakePicture(foreground, 16, 12, 0, 3);
    CPicture eye;
    MakePicture(eye, 6, 4, 1, 40);
    const std::string foregroundPath = SavePng(PathOf("fg.png"), foreground.image);
    const std::string eyePath = SavePng(PathOf("eye.png"), eye.image);
    const ByteVector background = SolidJpeg(20, 14, 9, 99, 199);
    WriteFileBytes(PathOf("bg.jpg"), background);
    const ByteVector teeth = SolidJpeg(4, 2, 255, 255, 255);
    WriteFileBytes(PathOf("teeth.jpg"), teeth);
    // Covers what the reader has to accept: comment lines, blank lines, leading spaces, tabs and a
    // comment after the numbers. Two points are here and the loop adds 66, which makes the 68
    // landmarks the tool insists on.
    std::string points = "# x y\n-3 5\n\n  7\t-8  # second\n";
    for (int i = 2; i < 68; ++i)
        points += "1 2\n";
    SaveText(PathOf("points.txt"), points);
    // Both signed and unsigned spellings of a 32-bit word are taken: -4, and 4294967295 as the
    // largest value.
    SaveText(PathOf("attributes.txt"), "1 2 3\n-4 4294967295\n");
    const std::string out = PathOf("face.vxm");

    // --teeth=PATH is written as one argument on purpose, so that both ways of giving a value are
    // used.
    const ToolRun pack =
        Run({"pack-model", "-o", out, "--foreground", foregroundPath, "--background", PathOf("bg.jpg"),
             "--eye", eyePath, "--teeth=" + PathOf("teeth.jpg"), "--control-points", PathOf("points.txt"),
             "--attributes", PathOf("attributes.txt")});
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(pack.err, "");

    const JsonView info = InfoOf(Run({"info", out}));
    EXPECT_TRUE(info["error"].IsNull()) << info["error"].Text();
    const JsonView& chunks = info["chunks"];
    std::vector<std::string> tags;
    for (size_t i = 0; i < chunks.Size(); ++i)
        tags.push_back(chunks[i]["tag"].Str());
    // msk is in the list although no --mask was given: it was made from the foreground's alpha.
    EXPECT_EQ(tags, (std::vector<std::string>{"for", "msk", "bak", "eye", "tee", "ctl", "att"}));
    EXPECT_EQ(info["chunk_count"].Int(), 7);
    // JPEG inputs are embedded as they are.
    const ByteVector file = ReadBytes(out);
    EXPECT_EQ(ChunkPayload(file, chunks[2]), background);
    EXPECT_EQ(ChunkPayload(file, chunks[4]), teeth);
    // The teeth went in as a JPEG and the eye as raw pixels, and the info words of the two chunks
    // differ accordingly.
    EXPECT_EQ(chunks[4]["info"].Int(), 0x10000000);
    EXPECT_EQ(chunks[3]["info"].Int(), 0);

    // From here on the file is read by the player's own loader, which shows that it can be played
    // and not just listed by info.
    const CLoadedModel loaded(out);
    ASSERT_TRUE(loaded.loaded);
    const FaceModel& model = loaded.store.model;
    ASSERT_NE(model.pForeground, nullptr);
    ASSERT_NE(model.pMask, nullptr);
    EXPECT_EQ(model.pForeground->nWidth, 16);
    // The foreground's alpha became the mask (a grey JPEG, so within a few
    // levels).
    for (int i = 0; i < 16 * 12; ++i)
        EXPECT_NEAR(model.pMask->pPixels[i * model.pMask->nBytesPerPixel],
                    foreground.image.pPixels[i * 4 + 3], 8)
            << i;
    // Non-JPEG eye pixels are stored raw, exactly.
    ASSERT_NE(model.pEye, nullptr);
    EXPECT_EQ(0, std::memcmp(model.pEye->pPixels, eye.image.pPixels, 6 * 4 * 3));
    // Coordinates are stored in 16.16 fixed point: -3 x 65536 = -196608 and 5 x 65536 = 327680.
    EXPECT_EQ(model.ctrlPoints.points[0].x, -196608);
    EXPECT_EQ(model.ctrlPoints.points[0].y, 327680);
    EXPECT_EQ(model.ctrlPoints.points[1].x, 7 * 65536);
    EXPECT_EQ(model.ctrlPoints.points[1].y, -8 * 65536);
    EXPECT_EQ(model.ctrlPoints.points[67].y, 2 * 65536);
    // The text ends after 68 points, so point 68 and the extra points load as zero. The boxes,
    // which the text does not give either, are not zero: this entry is 255.
    EXPECT_EQ(model.ctrlPoints.points[68].x, 0);
    EXPECT_EQ(model.ctrlPoints.extraPoints[1].y, 0);
    EXPECT_EQ(model.ctrlPoints.boxes[2][3], 255);
    // Words are counted across the lines, so -4, the first on the second line, has index 3. It is
    // kept as the same 32 bits, 0xFFFFFFFC. Words not given are zero.
    EXPECT_EQ(model.attributes[3], static_cast<DWORD>(-4));
    EXPECT_EQ(model.attributes[4], 0xFFFFFFFFu);
    EXPECT_EQ(model.attributes[5], 0u);

    // The folder is made before the run that extracts into it.
    const std::string folder = PathOf("pictures");
    fs::create_directory(folder);
    ASSERT_EQ(Run({"pictures", out, folder}).status, 0);
    CPicture extracted;
    ASSERT_TRUE(ImageLoadFile(&extracted.image, (folder + "/eye.png").c_str()));
    // The eye went from PNG to raw pixels and back to PNG, with no lossy step between, so its 72
    // bytes have to match exactly.
    EXPECT_EQ(0, std::memcmp(extracted.image.pPixels, eye.image.pPixels, 6 * 4 * 3));
}

TEST_F(ToolPackTest, PackedModelTakesAGivenMask)
{
    CPicture mask;
    // Format 1 has no alpha, so the tool has to take the level from the colour channels. The 8x8
    // size is that of fg.jpg and not of small.jpg.
    MakePicture(mask, 8, 8, 1, 0);
    const std::string maskPath = SavePng(PathOf("mask.png"), mask.image);
    WriteFileBytes(PathOf("fg.jpg"), SolidJpeg(8, 8, 1, 2, 3));
    WriteFileBytes(PathOf("small.jpg"), SolidJpeg(4, 8, 1, 2, 3));
    const std::string out = PathOf("face.vxm");
    ASSERT_EQ(Run({"pack-model", "-o", out, "--foreground", PathOf("fg.jpg"), "--mask", maskPath}).status, 0);
    const CLoadedModel loaded(out);
    ASSERT_TRUE(loaded.loaded);
    // Without alpha the mask's first channel is its level.
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(loaded.store.model.pMask->pPixels[i * 3], mask.image.pPixels[i * 3], 12) << i;

    // The foreground is 4x8 against a mask of 8x8, so only the widths differ. Both pictures are
    // readable, and the mismatch is found before an output file appears.
    const ToolRun mismatch =
        Run({"pack-model", "-o", PathOf("bad.vxm"), "--foreground", PathOf("small.jpg"), "--mask", maskPath});
    EXPECT_EQ(mismatch.status, 1);
    EXPECT_EQ(mismatch.err, "cameo-tool: " + maskPath + ": the mask is 8x8, the foreground 4x8\n");
    EXPECT_FALSE(fs::exists(PathOf("bad.vxm")));
}

TEST_F(ToolPackTest, PackModelRefusesBadInput)
{
    WriteFileBytes(PathOf("fg.jpg"), SolidJpeg(4, 4, 1, 2, 3));
    std::string manyPoints;
    // 247 points, one more than the 246 that fit.
    for (int i = 0; i < 247; ++i)
        manyPoints += "1 1\n";
    SaveText(PathOf("many.txt"), manyPoints);
    SaveText(PathOf("word.txt"), "1 2\nthree 4\n");
    SaveText(PathOf("three.txt"), "1 2 3\n");
    SaveText(PathOf("wide.txt"), "40000 0\n");
    SaveText(PathOf("two.txt"), "10 20\n30 40\n");
    std::string manyWords;
    // 33 words, one more than the 32 that fit.
    for (int i = 0; i < 33; ++i)
        manyWords += "7 ";
    SaveText(PathOf("words.txt"), manyWords);
    // The name says PNG and the bytes do not, so the picture is judged by its content.
    WriteFileBytes(PathOf("text.png"), {'n', 'o', 't'});

    const std::string fg = PathOf("fg.jpg");
    const std::string out = PathOf("out.vxm");
    struct Case
    {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 2 is for a mistake in the command or in a text file it names, and status 1 for a
    // picture that is missing or cannot be read. Messages on text files name the line wherever a
    // single line is at fault.
    const std::vector<Case> cases = {
        {{"--foreground", fg}, 2, "pack-model needs -o OUT"},
        {{"-o", out}, 2, "pack-model needs --foreground"},
        {{"-o", out, "--foreground", fg, "--control-points", PathOf("many.txt")},
         2,
         PathOf("many.txt") + ": 247 control points, at most 246"},
        {{"-o", out, "--foreground", fg, "--control-points", PathOf("word.txt")},
         2,
         PathOf("word.txt") + ":2: 'three' is not a whole number"},
        {{"-o", out, "--foreground", fg, "--control-points", PathOf("three.txt")},
         2,
         PathOf("three.txt") + ":1: a control point is two numbers, x y"},
        {{"-o", out, "--foreground", fg, "--control-points", PathOf("wide.txt")},
         2,
         PathOf("wide.txt") + ":1: x 40000 is out of range (-32768 to 32767)"},
        {{"-o", out, "--foreground", fg, "--control-points", PathOf("two.txt")},
         2,
         PathOf("two.txt") + ": 2 control points; the first 68 are the face's landmarks, so 66 are missing"},
        {{"-o", out, "--foreground", fg, "--attributes", PathOf("words.txt")},
         2,
         PathOf("words.txt") + ": more than 32 attribute words"},
        {{"-o", out, "--foreground", PathOf("text.png")},
         1,
         PathOf("text.png") + ": not a readable JPEG, PNG or BMP picture"},
        {{"-o", out, "--foreground", PathOf("none.png")},
         1,
         PathOf("none.png") + ": No such file or directory"},
    };
    // Taken when all the inputs are in place, so any out.vxm left by a failed pack would be an
    // extra entry.
    const std::vector<std::string> before = WorkFiles();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"pack-model"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = Run(args);
        EXPECT_EQ(run.status, c.status);
        // Only the first line is compared, since more text may follow it. Without a line break,
        // find gives npos and substr takes everything.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "cameo-tool: " + c.message);
    }
    EXPECT_EQ(WorkFiles(), before);
}

TEST_F(ToolPackTest, PackedScriptRoundTripsForEveryVoiceInput)
{
    const std::string source = CAMEO_TEST_SOURCE_DIR;
    const ByteVector amr = AmrFile(EncodeAmr122Frames(30));
    WriteFileBytes(PathOf("voice.amr"), amr);
    const ByteVector aac = ReadBytes(source + "/tests/fixtures/aac/tone_mono_22050.aac");
    WriteFileBytes(PathOf("voice.aac"), aac);
    // 0.5 s of stereo at 22050 Hz: about 4000 frames at 8000 Hz, 25 AMR frames.
    SaveWav(PathOf("voice.wav"), 22050, 2, 11025);
    // Two keys for track 0 with one for track 4 between them in time: the packer has to sort the
    // lines into their tracks.
    SaveText(PathOf("keys.txt"), "# track time v0 v1 v2 v3\n0 0 1 2 3 4\n4 250 -1 -2 -3 -4\n0 500 5 6 7 8\n");
    // A picture with alpha, saved as PNG, so its pixels can be compared exactly after loading.
    CPicture sample;
    MakePicture(sample, 5, 3, 0, 77);
    SavePng(PathOf("sample.png"), sample.image);
    WriteFileBytes(PathOf("sample.jpg"), SolidJpeg(6, 6, 0, 0, 0));

    struct Case
    {
        const char* input;
        const char* voiceCodec; // the option's value, or null
        const char* codec;
        const ByteVector* unchanged; // the data as embedded, when it is
    };
    // A voice already in the wanted codec is embedded byte for byte, whether the codec was named
    // or left to the default. The default for a WAV file is AAC. The other cases have to be
    // encoded, and voice.aac to amr has to be decoded first.
    const Case cases[] = {
        {"voice.wav", nullptr, "aac", nullptr}, {"voice.wav", "amr", "amr", nullptr},
        {"voice.amr", nullptr, "amr", &amr},    {"voice.aac", nullptr, "aac", &aac},
        {"voice.aac", "aac", "aac", &aac},      {"voice.aac", "amr", "amr", nullptr},
    };
    for (const Case& c : cases)
    {
        // The option's value is part of the name, so each case writes a script of its own.
        const std::string name = std::string(c.input) + "-" + (c.voiceCodec ? c.voiceCodec : "default");
        SCOPED_TRACE(name);
        const std::string out = PathOf(name + ".vxs");
        // Samples are given out of order, 3 before 0, and in both option forms. In --sample=0=PATH
        // the first equals sign ends the option's name and the second ends the index.
        std::vector<std::string> args = {"pack-script",
                                         "-o",
                                         out,
                                         "--voice",
                                         PathOf(c.input),
                                         "--keys",
                                         PathOf("keys.txt"),
                                         "--weights",
                                         "9,-8,7,6",
                                         "--sample",
                                         "3=" + PathOf("sample.png"),
                                         "--sample=0=" + PathOf("sample.jpg")};
        // A null codec leaves the option out altogether, which is the only way to test the
        // default.
        if (c.voiceCodec)
            args.insert(args.end(), {"--voice-codec", c.voiceCodec});
        const ToolRun pack = Run(args);
        ASSERT_EQ(pack.status, 0) << pack.err;

        const JsonView info = InfoOf(Run({"info", out}));
        EXPECT_TRUE(info["error"].IsNull()) << info["error"].Text();
        const JsonView& script = info["script"];
        EXPECT_EQ(script["voice"]["codec"].Str(), c.codec);
        EXPECT_EQ(script["tracks"][0]["key_count"].Int(), 2);
        EXPECT_EQ(script["tracks"][4]["key_count"].Int(), 1);
        // The second of the four weights, -8, turns up on track 3, so the weights are not counted
        // from track 0.
        EXPECT_EQ(script["tracks"][3]["weight"].Int(), -8);
        ASSERT_EQ(script["samples"].Size(), 2u);
        // info lists the samples by index, whatever the order on the command line: sample 0 comes
        // first and 3 second.
        EXPECT_EQ(script["samples"][1]["index"].Int(), 3);
        const JsonView chunks = info["chunks"];
        // The voice is expected to be the last chunk of the script.
        const JsonView voiceChunk = chunks[chunks.Size() - 1];
        EXPECT_EQ(voiceChunk["tag"].Str(), "wac");
        const ByteVector payload = ChunkPayload(ReadBytes(out), voiceChunk);
        // The voice data starts after a 40-byte header, so the payload must be at least that long
        // before it is read. The header's second 32-bit word, little-endian, is the length of the
        // data alone.
        ASSERT_GE(payload.size(), 40u);
        EXPECT_EQ(LoadLE32(payload.data() + 4), payload.size() - 40);
        if (c.unchanged)
        {
            EXPECT_EQ(ByteVector(payload.begin() + 40, payload.end()), *c.unchanged);
        }
        else if (std::string(c.codec) == "aac")
        {
            // ADTS frames: the sync word, MPEG-4, no CRC, AAC-LC.
            ASSERT_GE(payload.size(), 47u);
            EXPECT_EQ(payload[40], 0xFF);
            EXPECT_EQ(payload[41], 0xF1);
            EXPECT_EQ(payload[42] >> 6, 1);
            // AAC codes whole frames of 1024 samples, about 46 ms at 22050 Hz, so the length may
            // miss half a second by a frame.
            EXPECT_NEAR(script["voice"]["duration"].Number(), 0.5, 0.05);
            // The WAV's own rate and channels.
            EXPECT_EQ(script["voice"]["sample_rate"].Int(), 22050);
            EXPECT_EQ(script["voice"]["channels"].Int(), 2);
        }
        else
        {
            // 8000 Hz mono at 12.2 kbit/s: the magic, then 32 bytes a frame.
            EXPECT_EQ(std::string(payload.begin() + 40, payload.begin() + 46), "#!AMR\n");
            // 46 is the 40-byte header and the 6 bytes of the magic. A remainder would mean a
            // cut-off frame or one of another bit rate.
            EXPECT_EQ((payload.size() - 46) % 32, 0u);
            // 0.5 s of WAV, or the 1.08 s of the AAC fixture decoded again.
            const double frames = std::string(c.input) == "voice.wav" ? 25.0 : 54.0;
            EXPECT_NEAR(static_cast<double>(payload.size() - 46) / 32, frames, 1.0);
            EXPECT_EQ(script["voice"]["sample_rate"].Int(), 8000);
        }

        const CLoadedScript loaded(out);
        ASSERT_TRUE(loaded.loaded);
        _VXDOMEMKeyEdit key{};
        // Keys are numbered within their own track, so track 4's single key is number 0 although
        // it stands second in the text file. GetKey gives 0 on success.
        ASSERT_EQ(loaded.store.tracks.keyTracks[4].GetKey(0, &key), 0);
        EXPECT_EQ(key.nTime, 250);
        EXPECT_EQ(key.wValue[3], -4);
        EXPECT_EQ(0, std::memcmp(loaded.store.data.samples[3].pPixels, sample.image.pPixels, 5 * 3 * 4));

        // The name depends on the input alone, so a later case with the same input writes over the
        // earlier WAV file.
        const std::string wav = PathOf(std::string(c.input) + ".out.wav");
        ASSERT_EQ(Run({"voice", out, wav}).status, 0);
        CZQWave written;
        ASSERT_TRUE(written.Load(wav.c_str(), 0, 0xFFFFFFFF, nullptr));
        const CZQWave& decoded = loaded.store.tracks.voiceWave;
        // Fatal, because the comparison after it reads that many bytes from both buffers. The
        // voice command has to write the very samples the player's loader decodes.
        ASSERT_EQ(written.m_dwSize, decoded.m_dwSize);
        EXPECT_EQ(0, std::memcmp(written.Lock(), decoded.Lock(), decoded.m_dwSize));
    }
}

TEST_F(ToolPackTest, PackScriptRefusesBadInputAndLeavesNoFile)
{
    // Starts with the sync bits of an MP3 frame, but eight bytes are too few to hold one.
    WriteFileBytes(PathOf("voice.mp3"), {0xFF, 0xFB, 0x90, 0x00, 0, 0, 0, 0});
    WriteFileBytes(PathOf("voice.txt"), {'h', 'i'});
    // The playlist below names this file, which is sound audio. The playlist is thus refused for
    // what it is, and not because its target is missing or broken.
    SaveWav(PathOf("named.wav"), 8000, 1, 800);
    SaveText(PathOf("list.m3u8"),
             "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:0.1,\n" + PathOf("named.wav") + "\n#EXT-X-ENDLIST\n");
    SaveText(PathOf("five.txt"), "0 0 1 2 3\n");
    // Track 6 is the first past the end, as tracks run from 0 to 5.
    SaveText(PathOf("track.txt"), "6 0 1 2 3 4\n");
    WriteFileBytes(PathOf("pic.jpg"), SolidJpeg(2, 2, 0, 0, 0));
    // A file already at the output stays as it was when a pack fails.
    WriteFileBytes(PathOf("out.vxs"), {'o', 'l', 'd'});

    const std::string out = PathOf("out.vxs");
    struct Case
    {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 1 goes with a file that is missing, cannot be read as audio or cannot be created, and
    // status 2 with a mistake in the options or in a key line. Several values sit just past a
    // limit: sample 256, track 6 and a bit rate of 7999.
    const std::vector<Case> cases = {
        {{}, 2, "pack-script needs -o OUT"},
        {{"-o", out, "--weights", "1,2,3"}, 2, "--weights takes four numbers: W0,W1,W2,W3"},
        {{"-o", out, "--weights", "1,2,3,40000"},
         2,
         "--weights: '40000' is not a number from -32768 to 32767"},
        {{"-o", out, "--sample", "256=" + PathOf("pic.jpg")},
         2,
         "--sample takes INDEX=PICTURE with an index from 0 to 255 (got '256=" + PathOf("pic.jpg") + "')"},
        {{"-o", out, "--sample", "1=" + PathOf("pic.jpg"), "--sample", "1=" + PathOf("pic.jpg")},
         2,
         "--sample 1 given twice"},
        {{"-o", out, "--keys", PathOf("five.txt")},
         2,
         PathOf("five.txt") + ":1: a key line is TRACK TIME V0 V1 V2 V3 (six numbers)"},
        {{"-o", out, "--keys", PathOf("track.txt")},
         2,
         PathOf("track.txt") + ":1: track 6 is out of range (0 to 5)"},
        {{"-o", out, "--voice", PathOf("voice.mp3")},
         1,
         PathOf("voice.mp3") + ": not an audio file FFmpeg's libraries can read"},
        {{"-o", out, "--voice", PathOf("voice.txt")},
         1,
         PathOf("voice.txt") + ": not an audio file FFmpeg's libraries can read"},
        {{"-o", out, "--voice", PathOf("pic.jpg")},
         1,
         PathOf("pic.jpg") + ": not an audio file FFmpeg's libraries can read"},
        // A playlist would have the libraries open the file it names.
        {{"-o", out, "--voice", PathOf("list.m3u8")},
         1,
         PathOf("list.m3u8") + ": not an audio file FFmpeg's libraries can read"},
        {{"-o", out, "--voice-codec", "mp3"}, 2, "--voice-codec takes aac or amr (got 'mp3')"},
        {{"-o", out, "--voice-codec", "amr", "--bitrate", "48k"}, 2, "--bitrate is for the aac voice codec"},
        {{"-o", out, "--bitrate", "400k"},
         2,
         "--bitrate takes 8000 to 320000 bit/s, or 8k to 320k (got '400k')"},
        {{"-o", out, "--bitrate", "7999"},
         2,
         "--bitrate takes 8000 to 320000 bit/s, or 8k to 320k (got '7999')"},
        {{"-o", out, "--sample", "0=" + PathOf("none.jpg")},
         1,
         PathOf("none.jpg") + ": No such file or directory"},
        {{"-o", PathOf("nowhere/out.vxs")},
         1,
         PathOf("nowhere/out.vxs") + ": cannot create: No such file or directory"},
        {{"-o", out, "stray"}, 2, "pack-script takes no operands (unexpected stray)"},
    };
    // out.vxs is already in this list, so a failed pack must neither remove it nor leave a
    // temporary file beside it.
    const std::vector<std::string> before = WorkFiles();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"pack-script"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = Run(args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "cameo-tool: " + c.message);
    }
    EXPECT_EQ(WorkFiles(), before);
    // The list of names would not show a file that was emptied or rewritten, so the content is
    // checked too.
    EXPECT_EQ(ReadText(out), "old");
}

} // namespace
