// cameo-tool info on files the fixtures write: the JSON document against
// what the player's loaders make of the same files, and every way a file
// can fail to load.
#include "codec/celp_decoder.h"
#include "content/content_store.h"
#include "content/model_loader.h"
#include "content/script_loader.h"
#include "render/vxdo_mem_templates.h"
#include "tests/codec/amr_test_stream.h"
#include "tests/e2e/tool_test_support.h"

#include <cmath>
#include <cstring>

namespace
{

constexpr uint32_t kAmrCodec = 4;
// Together with the 8 bytes before the first chunk, this gives the offsets the tests expect.
constexpr uint32_t kChunkHeaderBytes = 16;

// Chunks as added, with the offsets the file will give them.
struct ExpectedChunk
{
    std::string tag;
    uint32_t info;
    uint32_t size;
    uint64_t offset;
    bool mask;
};

// Passes chunks on to the real writer and notes for each what info should list. Offsets are worked
// out here, independently of the tool, so chunks must be added through this class and not through
// the writer itself.
class CListedWriter
{
public:
    explicit CListedWriter(const std::string& tag) : m_writer(tag) {}

    // The offset is noted before m_next moves on, so it points at the chunk's header. The first
    // chunk lies at 8; with a payload of 4 bytes the next one starts at 8 + 16 + 4 = 28.
    CListedWriter& Add(const std::string& tag, uint32_t info, const ByteVector& payload, bool mask = false)
    {
        m_writer.AddChunk(tag, info, payload);
        m_chunks.push_back({tag, info, static_cast<uint32_t>(payload.size()), m_next, mask});
        m_next += kChunkHeaderBytes + payload.size();
        return *this;
    }
    // Builds a payload of three 32-bit values, width, height and format, followed by the pixels. A
    // 4 x 2 picture with 3 bytes a pixel comes to 12 + 24 = 36 bytes. The caller has to pick a bpp
    // that fits the format.
    CListedWriter& Raw(const std::string& tag, int32_t width, int32_t height, int32_t format, size_t bpp)
    {
        ByteVector payload;
        AppendLE32(payload, static_cast<uint32_t>(width));
        AppendLE32(payload, static_cast<uint32_t>(height));
        AppendLE32(payload, static_cast<uint32_t>(format));
        for (size_t i = 0; i < static_cast<size_t>(width * height) * bpp; ++i)
            payload.push_back(static_cast<uint8_t>(i * 37));
        return Add(tag, 0, payload);
    }
    // The header counts a picture with its mask once.
    CListedWriter& Counted(int32_t count)
    {
        m_writer.SetChunkCount(count);
        return *this;
    }

    const CChunkFileWriter& Writer() const { return m_writer; }
    const std::vector<ExpectedChunk>& Chunks() const { return m_chunks; }

private:
    CChunkFileWriter m_writer;
    std::vector<ExpectedChunk> m_chunks;
    // The file header takes 8 bytes, so the first chunk starts there.
    uint64_t m_next = 8;
};

void ExpectChunks(const JsonView& listed, const std::vector<ExpectedChunk>& expected)
{
    // The lengths must agree before the loop, which indexes both lists by the expected count.
    ASSERT_EQ(listed.Size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE("chunk " + std::to_string(i));
        EXPECT_EQ(listed[i]["tag"].Str(), expected[i].tag);
        EXPECT_EQ(listed[i]["info"].Int(), expected[i].info);
        EXPECT_EQ(listed[i]["size"].Int(), expected[i].size);
        EXPECT_EQ(listed[i]["offset"].Int(), static_cast<int64_t>(expected[i].offset));
        EXPECT_EQ(listed[i]["mask"].Bool(), expected[i].mask);
    }
}

// Checks one picture entry against the loader's picture. A null pointer and a picture without
// pixels both count as absent and must be listed as null.
void ExpectPicture(const JsonView& listed, const _ZQImage* loaded)
{
    if (!loaded || !ImageHasPixels(loaded))
    {
        EXPECT_TRUE(listed.IsNull());
        return;
    }
    ASSERT_FALSE(listed.IsNull());
    EXPECT_EQ(listed["width"].Int(), loaded->nWidth);
    EXPECT_EQ(listed["height"].Int(), loaded->nHeight);
    EXPECT_EQ(listed["pixel_format_id"].Int(), loaded->nFormat);
    // The resolution is null only when both values are 0; if one of them is set, both are listed.
    if (loaded->nXDpi == 0 && loaded->nYDpi == 0)
    {
        EXPECT_TRUE(listed["dpi"].IsNull());
    }
    else
    {
        EXPECT_EQ(listed["dpi"]["x"].Int(), loaded->nXDpi);
        EXPECT_EQ(listed["dpi"]["y"].Int(), loaded->nYDpi);
    }
}

// The only document of a run of info on one file.
JsonView OnlyFile(const ToolRun& run)
{
    const JsonView document = JsonView::Parse(run.out);
    EXPECT_EQ(document["files"].Size(), 1u);
    return document["files"][0];
}

using ToolInfoTest = ToolTest;

// Writes a model with many kinds of chunk, then checks the JSON twice: the chunk list against what
// was written, and the pictures and attributes against what the player's loader makes of the file.
TEST_F(ToolInfoTest, DescribesAModelAsTheLoaderReadsIt)
{
    _VXPCControlPoint points{};
    // Chosen to differ from the kind 2 that is expected below, so that a value merely copied from
    // the chunk would be noticed.
    points.nKind = 7;
    VXIEPOSTCROPINFO crop{};
    crop.nWidth = 320;
    ByteVector attributes;
    // Twelve values from 100 to 111, with -5 in fourth place to show that attributes are listed as
    // signed numbers.
    for (int i = 0; i < 12; ++i)
        AppendLE32(attributes, static_cast<uint32_t>(i == 3 ? -5 : 100 + i));

    // Ten chunks are added but the header says 9, as the mask is counted with its foreground. The
    // chunk list must still show all ten.
    CListedWriter model("xm0");
    model.Add("for", kWriterStorageJpeg | kWriterMaskFollows, SolidJpeg(32, 24, 10, 200, 90))
        .Add("msk", kWriterStorageJpeg, GreyJpeg(32, 24, 128), true)
        .Add("bak", kWriterStorageJpeg, SolidJpeg(40, 30, 0, 0, 255))
        .Raw("eye", 4, 2, 1, 3)
        .Raw("tee", 2, 2, 2, 2)
        .Add("thm", 0, ByteVector(5, 1))
        .Add("ctf", 1, RecordBytes(points))
        .Add("psc", 0, RecordBytes(crop))
        .Add("erp", 0, ByteVector(16, 3))
        .Add("att", 0, attributes)
        .Counted(9);
    const std::string path = Save(model.Writer(), "face.vxm");

    const ToolRun run = Run({"info", path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const JsonView file = OnlyFile(run);
    EXPECT_EQ(file["path"].Str(), path);
    EXPECT_EQ(file["size"].Int(), static_cast<int64_t>(std::filesystem::file_size(path)));
    EXPECT_TRUE(file["duration"].IsNull());
    EXPECT_TRUE(file["bit_rate"].IsNull());
    EXPECT_EQ(file["kind"].Str(), "model");
    EXPECT_EQ(file["tag"].Str(), "xm0");
    EXPECT_EQ(file["chunk_count"].Int(), 9);
    EXPECT_TRUE(file["error"].IsNull());
    ExpectChunks(file["chunks"], model.Chunks());
    // Picture chunks name their storage; the others have none.
    const char* storage[] = {"jpeg", "jpeg", "jpeg", "raw", "raw", nullptr, nullptr};
    // Goes through the first seven chunks in the order they were added, so the storage table has
    // to be kept in step with the Add calls above.
    for (size_t i = 0; i < std::size(storage); ++i)
    {
        const JsonView& listed = file["chunks"][i]["storage"];
        if (storage[i])
            EXPECT_EQ(listed.Str(), storage[i]) << i;
        else
            EXPECT_TRUE(listed.IsNull()) << i;
    }

    CContentStore store;
    store.ResetContent();
    CModelLoader loader;
    loader.AttachModel(&store.model);
    ASSERT_TRUE(loader.LoadModel(path.c_str()));
    const FaceModel& loaded = store.model;
    const JsonView& listed = file["model"];
    const char* names[] = {"foreground", "mask", "background", "eye", "teeth", "tongue"};
    // The same order as the names above, since both are indexed together. No tongue was added,
    // which lets ExpectPicture check the absent case too.
    const _ZQImage* slots[] = {loaded.pForeground, loaded.pMask,  loaded.pBackground,
                               loaded.pEye,        loaded.pTeeth, loaded.pTongue};
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(names[i]);
        ExpectPicture(listed["pictures"][names[i]], slots[i]);
    }
    // The foreground carried its mask: 32-bit after the load.
    EXPECT_EQ(listed["pictures"]["foreground"]["pixel_format"].Str(), "bgra");
    EXPECT_EQ(listed["pictures"]["eye"]["pixel_format"].Str(), "bgr24");
    EXPECT_EQ(listed["pictures"]["teeth"]["pixel_format"].Str(), "rgb565le");
    // The record was written with kind 7, yet 2 must be listed.
    EXPECT_EQ(listed["control_points"]["kind"].Int(), 2);
    EXPECT_TRUE(listed["control_points"]["landmarks"].IsNull());
    EXPECT_TRUE(listed["post_crop"].Bool());
    EXPECT_TRUE(listed["erp_data"].Bool());
    EXPECT_TRUE(listed["ctf_flag"].Bool());
    // Twelve values were written, but eleven are listed; the last one, 111, is not shown.
    ASSERT_EQ(listed["attributes"].Size(), 11u);
    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ(listed["attributes"][i].Int(), static_cast<int32_t>(loaded.attributes[i])) << i;
    EXPECT_EQ(listed["attributes"][3].Int(), -5);
    store.ReleasePictures();
}

// Writes a script with weights, keys, templates, samples and a voice, and checks the JSON against
// both the written chunks and the player's loaded store.
TEST_F(ToolInfoTest, DescribesAScriptAsTheLoaderReadsIt)
{
    ByteVector weights;
    for (int16_t w : {10, -20, 30, 40})
        AppendLE16(weights, static_cast<uint16_t>(w));
    ByteVector keys0 = KeyRecord(0, 1, 2);
    const ByteVector second = KeyRecord(400, 3, 4);
    // Both records go into a single chunk, so track 0 holds two keys, at 0 and 400 ms.
    keys0.insert(keys0.end(), second.begin(), second.end());
    ByteVector raw;
    for (int32_t v : {3, 2, 1})
        AppendLE32(raw, static_cast<uint32_t>(v));
    // Room for 3 x 2 pixels of 3 bytes, 18 in all, after the 12 bytes of width, height and format.
    raw.resize(raw.size() + 3 * 2 * 3, 9);
    const ByteVector amr = AmrFile(EncodeAmr122Frames(25));

    // One key track is tagged an0 and the other AN3. Both must reach their track, while the chunk
    // list keeps the letters as written. For the samples, the low part of info is the index: 0 for
    // the JPEG one and 5 for the raw one.
    CListedWriter script("xs0");
    script.Add("awt", 0, weights)
        .Add("an0", 20, keys0)
        .Add("AN3", 20, KeyRecord(100, 5, 6))
        .Add("exp", 0, ByteVector(sizeof(_VXDOMemExpressionTemplate), 0))
        .Add("com", 0, ByteVector(sizeof(_VXDOMemComicTemplate), 0))
        .Add("com", 0, ByteVector(sizeof(_VXDOMemComicTemplate), 0))
        .Add("smp", kWriterStorageJpeg | 0, SolidJpeg(20, 10, 1, 2, 3))
        .Add("smp", 5, raw)
        .Add("wac", 0, VoicePayload(kAmrCodec, static_cast<uint32_t>(amr.size()), {}, amr));
    const std::string path = Save(script.Writer(), "talk.vxs");

    const ToolRun run = Run({"info", path});
    ASSERT_EQ(run.status, 0) << run.err;
    const JsonView file = OnlyFile(run);
    EXPECT_EQ(file["kind"].Str(), "script");
    EXPECT_TRUE(file["error"].IsNull());
    ExpectChunks(file["chunks"], script.Chunks());

    // The loader lives in an inner scope and is gone before the results are read, so whatever is
    // compared below has to be held by the store itself.
    CContentStore store;
    {
        CScriptLoader loader;
        loader.AttachTargets(&store.tracks, &store.data);
        ASSERT_TRUE(loader.LoadScript(path.c_str()));
    }
    const JsonView& listed = file["script"];
    const JsonView& tracks = listed["tracks"];
    // Six tracks are listed even though two have keys. The others show a count of 0 and null
    // times.
    ASSERT_EQ(tracks.Size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(tracks[i]["index"].Int(), static_cast<int64_t>(i));
        EXPECT_EQ(tracks[i]["key_count"].Int(), store.tracks.keyTracks[i].GetTotalSize()) << i;
    }
    EXPECT_EQ(tracks[0]["channel"].Str(), "mouth");
    EXPECT_EQ(tracks[0]["key_count"].Int(), 2);
    EXPECT_DOUBLE_EQ(tracks[0]["first_time"].Number(), 0.0);
    // Key times are written in milliseconds and listed in seconds: 400 becomes 0.4, and the 100 of
    // track 3 becomes 0.1.
    EXPECT_DOUBLE_EQ(tracks[0]["last_time"].Number(), 0.4);
    EXPECT_EQ(tracks[3]["key_count"].Int(), 1);
    EXPECT_DOUBLE_EQ(tracks[3]["first_time"].Number(), 0.1);
    EXPECT_DOUBLE_EQ(tracks[3]["last_time"].Number(), 0.1);
    EXPECT_TRUE(tracks[1]["first_time"].IsNull());
    // The four weights belong to the mouth, head, expression and content tracks.
    const size_t weighted[] = {0, 3, 4, 5};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(tracks[weighted[i]]["weight"].Int(), store.tracks.trackWeights[i]) << i;
    EXPECT_EQ(tracks[3]["weight"].Int(), -20);
    EXPECT_TRUE(tracks[1]["weight"].IsNull());
    EXPECT_TRUE(tracks[2]["weight"].IsNull());
    ASSERT_EQ(listed["expressions"].Size(), 1u);
    EXPECT_EQ(listed["expressions"][0]["name"].Str(), "");
    ASSERT_EQ(listed["comics"].Size(), 2u);
    EXPECT_EQ(listed["comics"][1]["index"].Int(), 1);
    EXPECT_EQ(listed["comics"][1]["style"].Str(), "balloon");
    ASSERT_EQ(listed["samples"].Size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        const JsonView& sample = listed["samples"][i];
        // The slot is looked up by the listed index, not by the position in the list: the second
        // entry is slot 5.
        const _ZQImage& loaded = store.data.samples[sample["index"].Int()];
        EXPECT_EQ(sample["width"].Int(), loaded.nWidth);
        EXPECT_EQ(sample["height"].Int(), loaded.nHeight);
    }
    EXPECT_EQ(listed["samples"][0]["index"].Int(), 0);
    EXPECT_EQ(listed["samples"][1]["index"].Int(), 5);

    const JsonView& voice = listed["voice"];
    const CZQWave& wave = store.tracks.voiceWave;
    ASSERT_NE(wave.m_pFormat, nullptr);
    EXPECT_EQ(voice["codec"].Str(), "amr");
    EXPECT_EQ(voice["codec_id"].Int(), kAmrCodec);
    EXPECT_EQ(voice["data_size"].Int(), static_cast<int64_t>(amr.size()));
    EXPECT_EQ(voice["sample_rate"].Int(), wave.m_pFormat->nSamplesPerSec);
    EXPECT_EQ(voice["channels"].Int(), wave.m_pFormat->nChannels);
    EXPECT_EQ(voice["channel_layout"].Str(), "mono");
    EXPECT_EQ(voice["sample_format"].Str(), "s16");
    EXPECT_EQ(voice["bits_per_sample"].Int(), wave.m_pFormat->wBitsPerSample);
    // Block align is the size of one sample across all channels, so this division gives sample
    // frames, not bytes. The 25 AMR frames of 20 ms make half a second, 4000 frames at 8000 Hz.
    const int64_t frames = wave.m_dwSize / wave.m_pFormat->nBlockAlign;
    EXPECT_EQ(voice["sample_frames"].Int(), frames);
    const double duration = static_cast<double>(frames) / 8000.0;
    EXPECT_DOUBLE_EQ(voice["duration"].Number(), duration);
    // The voice's bit rate comes from its coded AMR size, not from the decoded wave. The file's
    // bit rate further down divides the size of the whole file by the same duration.
    EXPECT_EQ(voice["bit_rate"].Int(), std::llround(amr.size() * 8 / duration));
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
    EXPECT_EQ(file["size"].Int(), size);
    EXPECT_DOUBLE_EQ(file["duration"].Number(), duration);
    EXPECT_EQ(file["bit_rate"].Int(), std::llround(size * 8 / duration));
    store.ReleasePictures();
}

// A script with no chunks at all still loads. Its weights then show the default of 255, and the
// voice is null instead of an object with empty fields.
TEST_F(ToolInfoTest, ScriptWithoutVoiceHasNullVoiceAndDefaultWeights)
{
    const std::string path = Save(CChunkFileWriter("xs0"), "empty.vxs");
    const ToolRun run = Run({"info", path});
    ASSERT_EQ(run.status, 0) << run.err;
    const JsonView file = OnlyFile(run);
    EXPECT_TRUE(file["script"]["voice"].IsNull());
    EXPECT_EQ(file["chunks"].Size(), 0u);
    EXPECT_EQ(file["script"]["tracks"][0]["weight"].Int(), 255);
    EXPECT_EQ(file["script"]["tracks"][0]["key_count"].Int(), 0);
}

TEST_F(ToolInfoTest, TagsOfAnyBytesGiveValidJson)
{
    CChunkFileWriter model("xm0");
    // The tag holds a control character, a quote and a byte above 127, each of which needs care in
    // JSON. The explicit length fixes it at exactly three bytes.
    model.AddChunk(std::string("\x01\"\xff", 3), 0, ByteVector(2, 0));
    model.AddChunk("a\\", 0, {});
    const ToolRun run = Run({"info", Save(model, "odd.vxm")});
    ASSERT_EQ(run.status, 0) << run.err;
    const JsonView file = OnlyFile(run);
    // The byte 0xFF, not UTF-8 by itself, is given as U+00FF.
    EXPECT_EQ(file["chunks"][0]["tag"].Str(), "\x01\"\xc3\xbf");
    EXPECT_EQ(file["chunks"][1]["tag"].Str(), "a\\");
}

// One broken file and its message. The same text is expected on standard error, after the program
// name and path, and in the file's JSON error entry.
struct FailureCase
{
    const char* name;
    ByteVector bytes; // empty: no file at all
    std::string message;
};

TEST_F(ToolInfoTest, FilesThatFailToLoadAreDescribedWithTheirError)
{
    CChunkFileWriter truncated("xm0");
    truncated.AddChunkWithSize("for", kWriterStorageJpeg, 5000, ByteVector(100, 0));
    ByteVector cutHeader = CChunkFileWriter("xs0").AddChunk("thm", 0, ByteVector(4, 0)).Bytes();
    // The one whole chunk ends at 8 + 16 + 4 = 28. The five bytes added there are too few for a
    // second header of 16, hence the "5 of 16" in the message.
    cutHeader.resize(cutHeader.size() + 5, 0);
    CChunkFileWriter unknownCodec("xs0");
    unknownCodec.AddVoice(5, ByteVector(10, 0));
    CChunkFileWriter badSize("xs0");
    // The voice claims 11 bytes of data but carries 10.
    badSize.AddChunk("wac", 0, VoicePayload(kAmrCodec, 11, {}, ByteVector(10, 0)));
    CChunkFileWriter overCounted("xm0");
    // One chunk is present while the header counts 3, so the missing second one is reported at
    // offset 28, where the file ends.
    overCounted.AddChunk("att", 0, ByteVector(4, 0)).SetChunkCount(3);
    CChunkFileWriter badForeground("xm0");
    badForeground.AddJpegPicture("for", ByteVector(64, 0x55));
    CChunkFileWriter badKeys("xs0");
    // Track 7 gives the tag an7, outside the six tracks. The voice behind it is well formed, so
    // the message has to come from the key track.
    badKeys.AddKeyTrack(7, 20, {KeyRecord(0, 1, 2)}).AddVoice(kAmrCodec, AmrFile(EncodeAmr122Frames(2)));

    const FailureCase cases[] = {
        {"missing", {}, "No such file or directory"},
        {"short", {'x', 'm', '0'}, "too short for a model or script file"},
        {"wrong-tag", CChunkFileWriter("abc").Bytes(), "not a model or script file (file tag \"abc\")"},
        {"truncated", truncated.Bytes(),
         "chunk 1 \"for\" at offset 8: claims 5000 bytes, but only 100 are left in the file"},
        {"cut-header", cutHeader, "chunk 2 at offset 28: the chunk header is cut short (5 of 16 bytes)"},
        {"unknown-codec", unknownCodec.Bytes(), "chunk 1 \"wac\" at offset 8: unknown voice codec 5"},
        {"voice-size", badSize.Bytes(),
         "chunk 1 \"wac\" at offset 8: the voice chunk's size does not match its data size"},
        {"over-counted", overCounted.Bytes(),
         "chunk 2 at offset 28: the file ends, but its header counts 3 chunks"},
        {"bad-foreground", badForeground.Bytes(),
         "chunk 1 \"for\" at offset 8: the JPEG picture could not be decoded"},
        {"bad-key-track", badKeys.Bytes(), "chunk 1 \"an7\" at offset 8: names no key track 0 to 5"},
    };
    for (const FailureCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf(c.name);
        if (!c.bytes.empty())
            WriteFileBytes(path, c.bytes);
        const ToolRun run = Run({"info", path});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "cameo-tool: " + path + ": " + c.message + "\n");
        // A failed load still gives a parseable document on standard output, with one entry for
        // the file, beside exit status 1.
        const JsonView file = OnlyFile(run);
        EXPECT_EQ(file["error"].Str(), c.message);
    }
}

// An empty name makes PathOf give the working folder, which is not a regular file. The good script
// must be described without an error although the run as a whole returns 1.
TEST_F(ToolInfoTest, OneFailingFileAmongSeveralFailsTheRunButAllAreDescribed)
{
    const std::string good = Save(CChunkFileWriter("xs0"), "good.vxs");
    const std::string folder = PathOf("");
    const ToolRun run = Run({"info", good, folder});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cameo-tool: " + folder + ": not a regular file\n");
    const JsonView document = JsonView::Parse(run.out);
    ASSERT_EQ(document["files"].Size(), 2u);
    EXPECT_TRUE(document["files"][0]["error"].IsNull());
    EXPECT_TRUE(document["files"][1]["kind"].IsNull());
}

// Wrong command lines return 2, apart from the 1 of files that fail, and print nothing on standard
// output. The cases are no command, no file, an unknown command, an unknown option, too few
// arguments and an option without its value.
TEST_F(ToolInfoTest, UsageErrorsExitWithTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {}, {"info"}, {"frobnicate"}, {"info", "--bogus", "x"}, {"voice", "one"}, {"pack-model", "-o"}};
    for (const auto& args : cases)
    {
        const ToolRun run = Run(args);
        EXPECT_EQ(run.status, 2) << (args.empty() ? "" : args[0]);
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the error begins with the program's name.
        EXPECT_EQ(run.err.rfind("cameo-tool: ", 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// Help is an ordinary success and goes to standard output. Each command's help must contain its
// own name after the program's, and the general help is checked for pack-script.
TEST_F(ToolInfoTest, HelpAndVersionSucceed)
{
    for (const char* command : {"info", "voice", "pictures", "frame", "pack-model", "pack-script"})
    {
        const ToolRun run = Run({command, "--help"});
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_NE(run.out.find(std::string("cameo-tool ") + command), std::string::npos) << run.out;
    }
    const ToolRun help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("pack-script"), std::string::npos);
    const ToolRun version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("cameo-tool ", 0), 0u);
}

} // namespace
