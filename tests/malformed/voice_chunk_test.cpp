// Voice chunks with codec values, sizes and parameters that no encoder
// writes, and coded tracks that decode to nothing useful.
#include "codec/delta_codec_params.h"
#include "codec/delta_voice_decoder.h"
#include "tests/malformed/malformed_support.h"

#include <climits>

namespace
{

constexpr uint32_t kDelta = 1;
constexpr uint32_t kCelp = 2;
constexpr uint32_t kMusic = 3;
constexpr uint32_t kAmr = 4;
// The header-cut case trims a bare header to one byte less than this, 39.
constexpr size_t kVoiceHeaderBytes = 40;

DeltaCodecParams Params(LONG codeBits, WORD outputBits, LONG dataSize, LONG sampleCount)
{
    // Fields not set here stay zero. dataSize is the delta record's own count of code bytes,
    // separate from the size in the voice header, so a test can make the two disagree.
    DeltaCodecParams params{};
    params.sampleRate = 8000;
    params.codeBits = codeBits;
    params.outputBits = outputBits;
    params.dataSize = dataSize;
    params.sampleCount = sampleCount;
    return params;
}

class VoiceChunkTest : public MalformedFileTest
{
protected:
    // Loads a script of one "wac" chunk with the given content, followed by
    // a weights chunk that tells whether the walk went on after it.
    BOOL LoadVoice(const ByteVector& content, CLoadedContent& loaded)
    {
        ByteVector weights;
        for (uint16_t w : {1, 2, 3, 4})
            AppendLE16(weights, w);
        const BOOL result = loaded.LoadScript(SaveBytes(
            CChunkFileWriter("xs0").AddChunk("wac", 0, content).AddChunk("awt", 0, weights).Bytes()));
        // A bad voice chunk is expected to end the walk, not to fail the script, so LoadScript
        // must succeed in both outcomes.
        EXPECT_TRUE(result);
        // The weights chunk comes second, so a first weight of 1 shows that the walk got past the
        // voice chunk. The caller gets this answer, not LoadScript's result.
        const bool walkedOn = loaded.store.tracks.trackWeights[0] == 1;
        return walkedOn ? TRUE : FALSE;
    }

    const CZQWave& Wave(const CLoadedContent& loaded) const { return loaded.store.tracks.voiceWave; }
};

TEST_F(VoiceChunkTest, UnknownCodecValuesFailTheTrack)
{
    // The accepted values are 1 to 4, so 0 and 5 are the nearest misses. 0x01000001 would pass as
    // 1 if only its low 16 bits were read, and the values from 0x80000000 up are negative as
    // signed 32-bit numbers.
    for (uint32_t codec :
         {0u, 5u, 6u, 0x100u, 0x01000001u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu})
    {
        CLoadedContent loaded;
        EXPECT_FALSE(LoadVoice(VoicePayload(codec, 36, {}, ByteVector(36, 0x55)), loaded)) << codec;
        EXPECT_FALSE(Wave(loaded).HasData()) << codec;
        EXPECT_EQ(Wave(loaded).m_pFormat, nullptr) << codec;
    }
}

TEST_F(VoiceChunkTest, SizesThatDisagreeOrRunPastTheFileFailWithoutReading)
{
    struct Case
    {
        const char* name;
        ByteVector content;
    };
    // The claimed size must match the bytes present exactly: 35 for 36 bytes fails just as 100000
    // does. With all ones, 40 header bytes plus 0xFFFFFFFF wraps to 39 in 32 bits, which a bounds
    // check on the sum would let through.
    const Case cases[] = {
        {"dataSize past the end", VoicePayload(kCelp, 100000, {}, ByteVector(36, 1))},
        {"dataSize all ones", VoicePayload(kCelp, 0xFFFFFFFF, {}, ByteVector(36, 1))},
        {"dataSize one short", VoicePayload(kCelp, 35, {}, ByteVector(36, 1))},
        {"header cut short", Cut(VoicePayload(kCelp, 0, {}, {}), kVoiceHeaderBytes - 1)},
        {"empty chunk", {}},
    };
    for (const Case& c : cases)
    {
        CLoadedContent loaded;
        EXPECT_FALSE(LoadVoice(c.content, loaded)) << c.name;
        EXPECT_FALSE(Wave(loaded).HasData()) << c.name;
    }
}

TEST_F(VoiceChunkTest, DeltaParametersOutsideTheFormatFail)
{
    struct Case
    {
        const char* name;
        DeltaCodecParams params;
        bool loads;
    };
    // Too few codes is no error: 8 bytes at 2 bits give 32 codes for 100 samples, and the track
    // still loads, as it does with a code-byte count of 0 or 1000. Negative counts and the other
    // widths must fail.
    const Case cases[] = {
        {"code width 0", Params(0, 16, 8, 100), false},
        {"code width 5", Params(5, 16, 8, 100), false},
        {"code width -1", Params(-1, 16, 8, 100), false},
        {"output width 0", Params(2, 0, 8, 100), false},
        {"output width 12", Params(2, 12, 8, 100), false},
        {"output width 24", Params(2, 24, 8, 100), false},
        {"negative sample count", Params(2, 16, 8, -1), false},
        {"negative code bytes", Params(2, 16, -8, 100), false},
        {"code bytes all ones", Params(2, 16, -1, 100), false},
        {"no code bytes", Params(2, 16, 0, 100), true},
        {"code bytes past the data", Params(4, 8, 1000, 100), true},
        {"output width 8", Params(1, 8, 8, 100), true},
        {"output width 16", Params(3, 16, 8, 100), true},
    };
    for (const Case& c : cases)
    {
        CLoadedContent loaded;
        EXPECT_EQ(LoadVoice(VoicePayload(kDelta, 8, RecordBytes(c.params), ByteVector(8, 0x96)), loaded) != 0,
                  c.loads)
            << c.name;
        EXPECT_EQ(Wave(loaded).HasData() != 0, c.loads) << c.name;
    }
}

TEST_F(VoiceChunkTest, DeltaTrackMayNotAskForMoreSamplesThanAnyVoiceHas)
{
    // 48 bytes of file asking for gigabytes of output: refused before any
    // of it is allocated.
    for (LONG count : {kMaxDeltaSampleCount + 1, INT_MAX})
    {
        // The first count tests the limit from just above. INT_MAX at 2 bytes a sample is
        // 4294967294 bytes, more than a signed 32-bit size can hold.
        CLoadedContent loaded;
        EXPECT_FALSE(LoadVoice(
            VoicePayload(kDelta, 8, RecordBytes(Params(2, 16, 8, count)), ByteVector(8, 1)), loaded))
            << count;
        EXPECT_FALSE(Wave(loaded).HasData()) << count;
    }
}

TEST_F(VoiceChunkTest, AmrOfNoDataFramesOnlyIsSilenceOfTheirLength)
{
    ByteVector amr = {'#', '!', 'A', 'M', 'R', '\n'};
    amr.insert(amr.end(), 25, 0x7C); // frame type 15: no payload
    CLoadedContent loaded;
    EXPECT_TRUE(LoadVoice(VoicePayload(kAmr, static_cast<uint32_t>(amr.size()), {}, amr), loaded));
    const CZQWave& wave = Wave(loaded);
    // Fatal on failure, because the lines below dereference m_pFormat.
    ASSERT_TRUE(wave.HasData());
    EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, 8000u);
    EXPECT_EQ(wave.m_pFormat->nChannels, 1);
    // A narrow-band frame lasts 20 ms, which is 160 samples at 8000 Hz or 320 bytes at 16 bits, so
    // 25 frames make 8000 bytes, half a second.
    EXPECT_EQ(wave.m_dwSize, 25u * 320u);
}

TEST_F(VoiceChunkTest, CodedTracksThatAreNotTheirFormatFail)
{
    struct Case
    {
        const char* name;
        uint32_t codec;
        ByteVector data;
    };
    // 0x3C is a legal AMR frame header, so only the missing magic is wrong in that case. The
    // wide-band magic shares its first five characters with the narrow-band one, so the sixth has
    // to be compared too.
    const Case cases[] = {
        {"AAC of zeros", kMusic, ByteVector(4096, 0)},
        {"AAC of one byte", kMusic, ByteVector(1, 0xFF)},
        {"empty AAC", kMusic, {}},
        {"AMR without magic", kAmr, ByteVector(64, 0x3C)},
        {"wide-band AMR", kAmr, {'#', '!', 'A', 'M', 'R', '-', 'W', 'B', '\n', 0x04}},
        {"empty AMR", kAmr, {}},
    };
    for (const Case& c : cases)
    {
        CLoadedContent loaded;
        EXPECT_FALSE(
            LoadVoice(VoicePayload(c.codec, static_cast<uint32_t>(c.data.size()), {}, c.data), loaded))
            << c.name;
        EXPECT_FALSE(Wave(loaded).HasData()) << c.name;
    }
}

} // namespace
