/*
 * Writes script files chunk by chunk, loads them into a content store and reads back its key
 * tracks, weights, templates and samples. A bad chunk ends the walk, but LoadScript still returns
 * TRUE, so many tests put a good chunk behind the one under test and look whether it arrived. The
 * store lives as long as the test: a load empties the key tracks, while track weights keep their
 * values until a valid "awt" chunk comes. Tests with several loads depend on that difference.
 */
#include "common/little_endian.h"
#include "content/content_store.h"
#include "content/script_loader.h"
#include "platform/file.h"
#include "platform/temp_file_calls.h"
#include "tests/content/content_test_support.h"

#include <cstring>
#include <filesystem>

namespace
{

class ScriptLoaderTest : public ContentFileTest
{
protected:
    // The loader is given addresses inside m_store and writes straight into it, so results are
    // read from the store and not from the loader.
    ScriptLoaderTest() { m_loader.AttachTargets(&m_store.tracks, &m_store.data); }

    void TearDown() override
    {
        m_store.ReleasePictures();
        ContentFileTest::TearDown();
    }

    BOOL Load(const CChunkFileWriter& writer)
    {
        return m_loader.LoadScript(Save(writer, "script.vxs").c_str());
    }

    static CChunkFileWriter Script() { return CChunkFileWriter("xs0"); }

    int Keys(int track) const { return m_store.tracks.keyTracks[track].GetTotalSize(); }

    _VXDOMEMKeyEdit Key(int track, int index) const
    {
        _VXDOMEMKeyEdit edit{};
        // A fatal assertion cannot be used in a function that returns a value. If GetKey fails,
        // the test is marked as failed and goes on with the zeroed edit.
        EXPECT_EQ(m_store.tracks.keyTracks[track].GetKey(index, &edit), 0);
        return edit;
    }

    // Must stay before m_loader: members are destroyed in reverse order, so the loader goes while
    // its targets still exist.
    CContentStore m_store;
    CScriptLoader m_loader;
};

ByteVector Weights(int16_t a, int16_t b, int16_t c, int16_t d)
{
    // Four 16-bit values make the eight bytes that an "awt" chunk must have; negative weights are
    // stored in two's complement.
    ByteVector out;
    for (int16_t w : {a, b, c, d})
        AppendLE16(out, static_cast<uint16_t>(w));
    return out;
}

TEST_F(ScriptLoaderTest, HeaderOnlyScriptLoadsWithEmptyTracks)
{
    // Gives one track a key beforehand, so that the count of 0 proves the load cleared it.
    m_store.tracks.keyTracks[4].InsertKey(-1);
    EXPECT_TRUE(Load(Script()));
    for (int track = 0; track < kKeyTrackCount; ++track)
        EXPECT_EQ(Keys(track), 0) << track;
    for (int16_t weight : m_store.tracks.trackWeights)
        EXPECT_EQ(weight, 255);
}

TEST_F(ScriptLoaderTest, WrongTagOrMissingFileFails)
{
    EXPECT_FALSE(Load(CChunkFileWriter("xm0").AddChunk("awt", 0, Weights(1, 2, 3, 4))));
    EXPECT_FALSE(m_loader.LoadScript(FilePath("absent.vxs").c_str()));
    // The refused file held valid weights starting with 1; 255 shows that none of its chunks was
    // applied.
    EXPECT_EQ(m_store.tracks.trackWeights[0], 255);
    EXPECT_TRUE(Load(CChunkFileWriter("XS0").AddChunk("AWT", 0, Weights(1, 2, 3, 4))));
    EXPECT_EQ(m_store.tracks.trackWeights[0], 1);
}

TEST_F(ScriptLoaderTest, KeyTrackRecordsBecomeKeyEdits)
{
    ASSERT_TRUE(Load(Script()
                         .AddChunk("AN3", 20,
                                   []
                                   {
                                       // Both records go into a single chunk: 40 bytes at a record
                                       // size of 20 give two keys, in file order.
                                       ByteVector out = KeyRecord(40, 1, 2, 3, 4);
                                       ByteVector second = KeyRecord(80, -5, 6, 7, 8);
                                       out.insert(out.end(), second.begin(), second.end());
                                       return out;
                                   }())
                         .AddKeyTrack(0, 20, {KeyRecord(1, 1, 1)})));
    ASSERT_EQ(Keys(3), 2);
    const _VXDOMEMKeyEdit second = Key(3, 1);
    EXPECT_EQ(second.dwFlags, 255u);
    EXPECT_EQ(second.nTime, 80);
    EXPECT_EQ(second.wValue[0], -5);
    EXPECT_EQ(second.wValue[3], 8);
    EXPECT_EQ(Key(3, 0).nTime, 40);
    EXPECT_EQ(Keys(0), 1) << "the walk goes on after a key track";
}

TEST_F(ScriptLoaderTest, RecordSizeDecidesTheKeyCount)
{
    struct Case
    {
        uint32_t recordSize;
        uint32_t payloadBytes;
        int keys;
    };
    // The count is the payload size divided by the record size, rounded down: 100 / 24 gives 4
    // keys and leaves 4 bytes over, and 19 / 20 gives none without being an error.
    const Case cases[] = {{20, 100, 5}, {24, 100, 4}, {256, 512, 2}, {20, 19, 0}, {1, 3, 3}};
    for (const Case& c : cases)
    {
        ByteVector payload(c.payloadBytes, 0);
        ASSERT_TRUE(Load(Script()
                             .AddChunk("an1", c.recordSize, payload)
                             .AddChunk("awt", 0, Weights(9, 9, 9, static_cast<int16_t>(c.keys)))))
            << c.recordSize;
        EXPECT_EQ(Keys(1), c.keys) << c.recordSize << " x " << c.payloadBytes;
        // The key count doubles as the fourth weight. It differs from case to case, so a weight
        // left by the previous case cannot pass.
        EXPECT_EQ(m_store.tracks.trackWeights[3], c.keys) << "next chunk read from its own header";
    }
}

TEST_F(ScriptLoaderTest, ShortRecordsLeaveTheRestOfThePayloadZero)
{
    // The first four bytes are the time, 1, and the other two are aux[0] and aux[1]. What the six
    // bytes do not cover must read as zero and not as leftovers.
    ASSERT_TRUE(Load(Script().AddChunk("an2", 6, {1, 0, 0, 0, 0xFF, 0xFF})));
    ASSERT_EQ(Keys(2), 1);
    const _VXDOMEMKeyEdit key = Key(2, 0);
    EXPECT_EQ(key.nTime, 1);
    EXPECT_EQ(key.aux[1], 0xFF);
    EXPECT_EQ(key.aux[2], 0);
    EXPECT_EQ(key.wValue[0], 0);
    EXPECT_EQ(key.wValue[3], 0);
}

TEST_F(ScriptLoaderTest, BadKeyTrackEndsTheWalk)
{
    struct Case
    {
        const char* tag;
        uint32_t recordSize;
    };
    // In turn: a track number that is refused, a letter for the number, no number, a record size
    // that is too large (256 is still accepted above) and a size of 0, which cannot serve as a
    // divisor.
    const Case cases[] = {{"an7", 20}, {"anx", 20}, {"an", 20}, {"an1", 300}, {"an1", 0}};
    for (const Case& c : cases)
    {
        EXPECT_TRUE(Load(Script()
                             .AddChunk(c.tag, c.recordSize, KeyRecord(1, 1, 1))
                             .AddChunk("awt", 0, Weights(1, 2, 3, 4))))
            << c.tag;
        // No case gets as far as its weights, so the value stays 255 throughout the loop.
        EXPECT_EQ(m_store.tracks.trackWeights[0], 255) << c.tag << " " << c.recordSize;
    }
}

TEST_F(ScriptLoaderTest, KeyTrackRunningPastTheFileFails)
{
    ASSERT_TRUE(Load(Script().AddKeyTrack(5, 20, {KeyRecord(1, 1, 1)})));
    ASSERT_EQ(Keys(5), 1);
    // The claimed size would mean over 107 million keys of 20 bytes, while the file holds one.
    // Nothing is added, not even the record that is there.
    EXPECT_TRUE(Load(Script().AddChunkWithSize("an5", 20, 0x7FFFFFFF, KeyRecord(2, 2, 2))));
    EXPECT_EQ(Keys(5), 0) << "tracks are renewed by the load; the chunk adds nothing";
}

TEST_F(ScriptLoaderTest, LaterKeyTrackChunkReplacesTheTrack)
{
    ASSERT_TRUE(Load(Script()
                         .AddKeyTrack(4, 20, {KeyRecord(1, 1, 1), KeyRecord(2, 2, 2)})
                         .AddKeyTrack(4, 20, {KeyRecord(9, 9, 9)})));
    // One key and not three: a second chunk for the same track starts it afresh and does not
    // append.
    ASSERT_EQ(Keys(4), 1);
    EXPECT_EQ(Key(4, 0).nTime, 9);
}

TEST_F(ScriptLoaderTest, TrackWeightsNeedExactlyEightBytes)
{
    ASSERT_TRUE(Load(Script().AddChunk("awt", 0, Weights(10, -20, 30, 40))));
    EXPECT_EQ(m_store.tracks.trackWeights[1], -20);
    EXPECT_EQ(m_store.tracks.trackWeights[3], 40);

    // The weights of the first load must survive here, as loading does not reset them.
    EXPECT_TRUE(Load(Script().AddChunk("awt", 0, ByteVector(6, 1)).AddKeyTrack(0, 20, {KeyRecord(1, 1, 1)})));
    EXPECT_EQ(m_store.tracks.trackWeights[0], 10) << "a 6-byte chunk changes nothing";
    EXPECT_EQ(Keys(0), 0) << "and ends the walk";
}

TEST_F(ScriptLoaderTest, TemplatesPassUnchanged)
{
    ByteVector expression(656);
    // A running pattern and not one repeated byte, so that a template copied from a shifted
    // position does not compare equal.
    for (size_t i = 0; i < expression.size(); ++i)
        expression[i] = static_cast<uint8_t>(i * 7);
    ByteVector comic(7288, 0x33);
    ASSERT_TRUE(Load(Script()
                         .AddChunk("exp", 0, expression)
                         .AddChunk("com", 0, comic)
                         .AddChunk("thm", 0, ByteVector(3, 0))
                         .AddChunk("com", 0, comic)
                         .AddChunk("exp", 0,
                                   [&]
                                   {
                                       // The same template with 44 extra bytes. Only the first 656
                                       // are kept, so both stored expressions must be equal.
                                       ByteVector longer(expression);
                                       longer.resize(700, 0xEE);
                                       return longer;
                                   }())
                         .AddChunk("zzz", 0, ByteVector(9, 0))
                         .AddKeyTrack(0, 20, {KeyRecord(1, 1, 1)})));
    EXPECT_EQ(Keys(0), 1) << "every chunk was read from its own header";

    DWORD size = 0;
    // With no buffer the call returns null but reports the size needed: a 4-byte count and two
    // templates, 4 + 2 * 656 = 1316. The second call then fills a buffer of that size.
    ASSERT_EQ(m_store.data.expressions.GetExpression(nullptr, 0, &size), nullptr);
    ASSERT_EQ(size, 4u + 2 * 656);
    ByteVector block(size);
    ASSERT_NE(m_store.data.expressions.GetExpression(block.data(), size, &size), nullptr);
    EXPECT_EQ(LoadLE32(block.data()), 2u);
    EXPECT_EQ(ByteVector(block.begin() + 4, block.begin() + 660), expression);
    EXPECT_EQ(ByteVector(block.begin() + 660, block.end()), expression);

    ASSERT_EQ(m_store.data.comics.GetComic(nullptr, 0, &size), nullptr);
    ASSERT_EQ(size, 4u + 2 * 7288);
    block.assign(size, 0);
    ASSERT_NE(m_store.data.comics.GetComic(block.data(), size, &size), nullptr);
    // Each comic template carries the number of templates before it.
    EXPECT_EQ(LoadLE16(block.data() + 4 + kComicTemplateIndexOffset), 0);
    EXPECT_EQ(LoadLE16(block.data() + 4 + 7288 + kComicTemplateIndexOffset), 1);
    // The index is two bytes wide; the byte behind it must still hold the file's 0x33.
    EXPECT_EQ(block[4 + 7288 + kComicTemplateIndexOffset + 2], 0x33);
}

TEST_F(ScriptLoaderTest, ShortTemplateFailsTheChunk)
{
    // One byte short of a template: nothing is stored, and the key track behind it is not reached.
    EXPECT_TRUE(
        Load(Script().AddChunk("exp", 0, ByteVector(655, 1)).AddKeyTrack(0, 20, {KeyRecord(1, 1, 1)})));
    EXPECT_EQ(m_store.data.expressions.GetTotalSize(), 0);
    EXPECT_EQ(Keys(0), 0);
    EXPECT_TRUE(Load(Script().AddChunk("com", 0, ByteVector(7288, 1)).AddChunkWithSize("com", 0, 7288, {1})));
    // The first comic stays although the second, which claims 7288 bytes and has one, fails.
    EXPECT_EQ(m_store.data.comics.GetTotalSize(), 1);
}

TEST_F(ScriptLoaderTest, SamplesLandAtTheirIndex)
{
    ASSERT_TRUE(Load(Script()
                         .AddRawPicture("smp", 1, 1, kZQFormatBGRA, {1, 2, 3, 4}, 0x00AB0005)
                         .AddJpegPicture("smp", SolidJpeg(8, 8, 0, 0, 255), 255)));
    // The value 0x00AB0005 lands at 5, so its upper part does not count towards the index.
    EXPECT_EQ(m_store.data.samples[5].nWidth, 1);
    EXPECT_EQ(m_store.data.samples[5].pPixels[3], 4);
    EXPECT_EQ(m_store.data.samples[255].nWidth, 8);
    EXPECT_FALSE(ImageHasPixels(&m_store.data.samples[0]));

    // An index of 256 is not wrapped to 0. The chunk for sample 0 follows it, so an empty sample 0
    // rules out both wrapping and a walk that went on.
    EXPECT_TRUE(Load(Script()
                         .AddRawPicture("smp", 1, 1, kZQFormatBGRA, {1, 2, 3, 4}, 256)
                         .AddRawPicture("smp", 1, 1, kZQFormatBGRA, {1, 2, 3, 4}, 0)));
    EXPECT_FALSE(ImageHasPixels(&m_store.data.samples[0])) << "index 256 fails and ends the walk";
}

TEST_F(ScriptLoaderTest, LargeSamplesAreFittedInto1024)
{
    struct Case
    {
        int width, height, fitWidth, fitHeight;
    };
    // The longer side is brought down to 1024 and the other follows in proportion: 1000 * 1024 /
    // 2000 = 512. A picture of exactly 1024 keeps its size.
    const Case cases[] = {
        {2000, 1000, 1024, 512}, {1000, 2000, 512, 1024}, {1500, 1500, 1024, 1024}, {1024, 1024, 1024, 1024}};
    for (const Case& c : cases)
    {
        const size_t bytes = static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 3;
        ASSERT_TRUE(
            Load(Script().AddRawPicture("smp", c.width, c.height, kZQFormatBGR, ByteVector(bytes, 90), 3)));
        const _ZQImage& sample = m_store.data.samples[3];
        EXPECT_EQ(sample.nWidth, c.fitWidth) << c.width << "x" << c.height;
        EXPECT_EQ(sample.nHeight, c.fitHeight) << c.width << "x" << c.height;
        // The picture has one colour, so scaling must not change the value.
        EXPECT_EQ(sample.pPixels[0], 90);
    }
}

TEST_F(ScriptLoaderTest, RunFolderGoesWithTheLoader)
{
    std::string folder;
    {
        // The inner scope ends the loader's life before the folder is checked; the path is kept
        // outside because it is needed after that.
        CScriptLoader loader;
        char name[MAX_PATH];
        loader.MakeTempFile(name, "wv", nullptr);
        const std::string path = name;
        folder = std::filesystem::path(path).parent_path().string();
        EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("wv", 0), 0u) << path;
        EXPECT_EQ(std::filesystem::path(folder).filename().string().rfind("VX_", 0), 0u) << folder;
        EXPECT_TRUE(std::filesystem::exists(path));
        // The file is deleted by the test itself, so the folder is free of it when the loader is
        // destroyed.
        DeleteFileA(name);
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

} // namespace
