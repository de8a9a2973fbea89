// Script files that are cut short or lie about their sizes, and key-track
// and sample chunks at the edges of what they may hold.
#include "codec/delta_codec_params.h"
#include "tests/malformed/malformed_support.h"

#include <functional>

namespace
{

constexpr uint32_t kDelta = 1;

ByteVector Weights()
{
    ByteVector weights;
    for (uint16_t w : {1, 2, 3, 4})
        AppendLE16(weights, w);
    return weights;
}

// The sizes agree with each other: 16 bytes of 2-bit codes are 128 / 2 = 64 samples.
ByteVector SmallDeltaParams()
{
    DeltaCodecParams params{};
    params.sampleRate = 8000;
    params.codeBits = 2;
    params.outputBits = 16;
    params.dataSize = 16;
    params.sampleCount = 64;
    return RecordBytes(params);
}

// Whether the content a chunk of FullScript delivers is in the store.
using Delivered = std::function<bool(const CContentStore&)>;

struct ScriptChunk
{
    const char* tag;
    Delivered delivered;
};

// One chunk of every kind the script loader reads, each leaving a mark that
// tells whether it was read. The last sample is sample 0: a header cut
// after its tag reads as a sample chunk of index 0, which empties sample 0
// first, so no sample before it may be sample 0.
const std::vector<ScriptChunk>& ScriptChunks()
{
    // Tests pair this list with the chunks of FullScript by index, so both must keep the same
    // order and length. "thm", at index 7, has no mark to look for, so its check is always true.
    static const std::vector<ScriptChunk> chunks = {
        {"awt", [](const CContentStore& s) { return s.tracks.trackWeights[0] == 1; }},
        {"an0", [](const CContentStore& s) { return s.tracks.keyTracks[0].GetTotalSize() == 3; }},
        {"an3", [](const CContentStore& s) { return s.tracks.keyTracks[3].GetTotalSize() == 2; }},
        {"exp", [](const CContentStore& s) { return s.data.expressions.GetTotalSize() == 1; }},
        {"com", [](const CContentStore& s) { return s.data.comics.GetTotalSize() == 1; }},
        {"smp", [](const CContentStore& s) { return ImageHasPixels(&s.data.samples[1]); }},
        {"smp", [](const CContentStore& s) { return ImageHasPixels(&s.data.samples[0]); }},
        {"thm", [](const CContentStore&) { return true; }},
        {"wac", [](const CContentStore& s) { return s.tracks.voiceWave.HasData() != 0; }},
    };
    return chunks;
}

// Builds the script that the cut and size tests start from. Add notes where each chunk starts and
// ends around the writer call, and the numbers in braces are payload offsets that become extra cut
// points.
CMappedChunkFile FullScript()
{
    CMappedChunkFile script("xs0");
    script.Add("awt", [](CChunkFileWriter& w) { w.AddChunk("awt", 0, Weights()); })
        .Add("an0",
             [](CChunkFileWriter& w) {
                 // Three records of 20 bytes, so the cuts at 20 and 40 fall between records.
                 w.AddKeyTrack(0, 20, {KeyRecord(0, 1, 2), KeyRecord(5, 3, 4), KeyRecord(9, 5, 6)});
             },
             {20, 40})
        .Add("an3",
             [](CChunkFileWriter& w) {
                 w.AddKeyTrack(3, 7, {{1, 2, 3}, {4, 5, 6}});
             },
             {7})
        .Add("exp", [](CChunkFileWriter& w) { w.AddChunk("exp", 0, ByteVector(656, 0x21)); })
        .Add("com", [](CChunkFileWriter& w) { w.AddChunk("com", 0, ByteVector(7288, 0x22)); })
        .Add("smp", [](CChunkFileWriter& w) { w.AddRawPicture("smp", 3, 2, 1, ByteVector(18, 0x33), 1); },
             {4, 8, 12})
        .Add("smp", [](CChunkFileWriter& w) { w.AddJpegPicture("smp", SolidJpeg(6, 4, 9, 8, 7), 0); })
        .Add("thm", [](CChunkFileWriter& w) { w.AddChunk("thm", 0, ByteVector(5, 0x44)); })
        .Add("wac", [](CChunkFileWriter& w) { w.AddVoice(kDelta, ByteVector(16, 0xE4), SmallDeltaParams()); },
             {4, 8, 36, 40});
    return script;
}

class ScriptFileTest : public MalformedFileTest
{
};

// The baseline for the cut and size tests: it shows that each check holds for the whole file, so a
// check that fails there is due to the change made to the bytes.
TEST_F(ScriptFileTest, WholeScriptDeliversEveryChunk)
{
    CLoadedContent content;
    EXPECT_TRUE(content.LoadScript(SaveBytes(FullScript().Bytes())));
    for (const ScriptChunk& chunk : ScriptChunks())
        EXPECT_TRUE(chunk.delivered(content.store)) << chunk.tag;
}

TEST_F(ScriptFileTest, CutAtAnyBoundaryKeepsExactlyTheWholeChunks)
{
    const CMappedChunkFile script = FullScript();
    const ByteVector bytes = script.Bytes();
    ASSERT_EQ(script.Chunks().size(), ScriptChunks().size());
    for (size_t cut : script.CutPoints())
    {
        CLoadedContent content;
        // Without its whole header the file has no tag; after that a short
        // walk is no failure of the load.
        EXPECT_EQ(content.LoadScript(SaveBytes(Cut(bytes, cut))), cut >= CMappedChunkFile::kFileHeaderBytes)
            << "cut at " << cut;
        for (size_t i = 0; i < ScriptChunks().size(); ++i)
        {
            // A chunk counts only when its last byte is in the file: cut one byte before its end
            // it must be missing, cut at its end it must be there. CutPoints stays below the whole
            // length, so the last chunk, "wac", is expected to be missing at every cut.
            EXPECT_EQ(ScriptChunks()[i].delivered(content.store), cut >= script.Chunks()[i].end || i == 7)
                << ScriptChunks()[i].tag << " with the file cut at " << cut;
        }
    }
}

TEST_F(ScriptFileTest, SizeFieldsOfZeroOrAllOnesFailTheirChunkOnly)
{
    const CMappedChunkFile script = FullScript();
    const ByteVector bytes = script.Bytes();
    for (size_t k = 0; k < script.Chunks().size(); ++k)
    {
        for (uint32_t size : {0u, 0xFFFFFFFFu})
        {
            CLoadedContent content;
            // The size field lies 8 bytes into the chunk header. WithField works on a copy, so
            // just one field is wrong at a time. The load itself must still succeed and the chunks
            // before k must arrive; those after k are not checked.
            EXPECT_TRUE(content.LoadScript(SaveBytes(WithField(bytes, script.Chunks()[k].start + 8, size))));
            for (size_t i = 0; i < k; ++i)
                EXPECT_TRUE(ScriptChunks()[i].delivered(content.store)) << ScriptChunks()[i].tag;
            if (std::string(ScriptChunks()[k].tag) != "thm")
            {
                EXPECT_FALSE(ScriptChunks()[k].delivered(content.store))
                    << ScriptChunks()[k].tag << " of size " << size;
            }
        }
    }
}

TEST_F(ScriptFileTest, KeyRecordSizesOutsideOneTo256FailAndEndTheWalk)
{
    struct Case
    {
        uint32_t recordSize;
        uint32_t payloadBytes;
        int keys;
        bool walkGoesOn;
    };
    // Where the size is accepted, keys is payloadBytes / recordSize rounded down: 600 / 256 gives
    // 2 keys with 88 bytes left over, and 19 / 20 gives none without ending the walk. A size of
    // 257 gives no key, although 600 bytes would hold two such records.
    const Case cases[] = {
        {0, 40, 0, false},    {1, 40, 40, true},          {256, 600, 2, true},
        {257, 600, 0, false}, {0xFFFFFFFF, 40, 0, false}, {20, 19, 0, true},
    };
    for (const Case& c : cases)
    {
        ByteVector payload(c.payloadBytes);
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<uint8_t>(i);
        CLoadedContent content;
        ASSERT_TRUE(content.LoadScript(SaveBytes(CChunkFileWriter("xs0")
                                                     .AddChunk("an2", c.recordSize, payload)
                                                     .AddChunk("awt", 0, Weights())
                                                     .Bytes())));
        EXPECT_EQ(content.store.tracks.keyTracks[2].GetTotalSize(), c.keys) << c.recordSize;
        // The "awt" chunk comes after the key track, so its weight arrives only if the walk went
        // on.
        EXPECT_EQ(content.store.tracks.trackWeights[0] == 1, c.walkGoesOn) << c.recordSize;
    }
}

TEST_F(ScriptFileTest, OneByteKeyRecordsKeepTheirByteAndZeros)
{
    CLoadedContent content;
    ASSERT_TRUE(
        content.LoadScript(SaveBytes(CChunkFileWriter("xs0").AddChunk("an1", 1, {0x7F, 0x01}).Bytes())));
    const CVXDOMemKey& track = content.store.tracks.keyTracks[1];
    ASSERT_EQ(track.GetTotalSize(), 2);
    _VXDOMEMKeyEdit key{};
    // GetKey is expected to return 0 for a key it finds. The single record byte shows up as nTime,
    // and wValue[3], which the record does not reach, reads as 0.
    ASSERT_EQ(track.GetKey(0, &key), 0);
    EXPECT_EQ(key.dwFlags, 255u);
    EXPECT_EQ(key.nTime, 0x7F);
    EXPECT_EQ(key.wValue[3], 0);
}

TEST_F(ScriptFileTest, SamplesClaimingHugeSizesOrIndicesAreRefused)
{
    struct Case
    {
        const char* name;
        CChunkFileWriter file;
    };
    const ByteVector jpeg = SolidJpeg(16, 16, 1, 2, 3);
    ByteVector huge = jpeg;
    // Finds the JPEG's baseline frame header, marker FF C0. After the marker come two bytes of
    // length and one of precision, so height and width are bytes 5 to 8 and become 65535 each. The
    // loop bound keeps i + 8 inside the file.
    for (size_t i = 2; i + 9 < huge.size(); ++i)
    {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0)
        {
            huge[i + 5] = huge[i + 6] = huge[i + 7] = huge[i + 8] = 0xFF;
            break;
        }
    }
    // At three bytes a pixel, 65535 x 65535 needs 12,884,508,675 bytes, more than 32 bits can
    // count, and 64 are supplied. The last two pictures are small, so the index alone must get
    // them refused.
    const Case cases[] = {
        {"raw 65535 x 65535",
         CChunkFileWriter("xs0").AddRawPicture("smp", 65535, 65535, 1, ByteVector(64, 1), 3)},
        {"JPEG 65535 x 65535", CChunkFileWriter("xs0").AddJpegPicture("smp", huge, 3)},
        {"index 256", CChunkFileWriter("xs0").AddJpegPicture("smp", jpeg, 256)},
        {"index 65535", CChunkFileWriter("xs0").AddRawPicture("smp", 1, 1, 0, ByteVector(4, 1), 0xFFFF)},
    };
    for (const Case& c : cases)
    {
        CLoadedContent content;
        EXPECT_TRUE(content.LoadScript(SaveBytes(c.file.Bytes()))) << c.name;
        // Every slot is looked at, not just the one named, so an index cut to 8 bits, 256 becoming
        // 0, would show up.
        for (const _ZQImage& sample : content.store.data.samples)
            EXPECT_FALSE(ImageHasPixels(&sample)) << c.name;
    }
}

} // namespace
