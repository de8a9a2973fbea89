#include "codec/delta_voice_decoder.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace
{

constexpr BYTE kPoison = 0xA5;

DeltaCodecParams Params(int codeBits, bool runLength, int outputBits, size_t dataSize, int sampleCount)
{
    DeltaCodecParams p{};
    p.sampleRate = 8000;
    p.codeBits = codeBits;
    p.uniformAdaptation = 0;
    p.runLength = runLength ? 1 : 0;
    p.outputBits = static_cast<WORD>(outputBits);
    p.dataSize = static_cast<LONG>(dataSize);
    p.sampleCount = sampleCount;
    return p;
}

// Decodes a whole track and returns its samples: unsigned bytes for 8-bit
// output, signed values for 16-bit output.
std::vector<int> DecodeTrack(const std::vector<BYTE>& codes, const DeltaCodecParams& p)
{
    DeltaVoiceDecoder decoder;
    decoder.SetData(codes.data(), &p);
    decoder.Prepare();
    const int size = decoder.Decode(nullptr, 0);
    std::vector<BYTE> out(static_cast<size_t>(size), kPoison);
    EXPECT_EQ(decoder.Decode(out.data(), size), size);
    std::vector<int> samples;
    if (p.outputBits == 8)
        samples.assign(out.begin(), out.end());
    else
        for (size_t i = 0; i + 1 < out.size(); i += 2)
            samples.push_back(static_cast<int16_t>(out[i] | (out[i + 1] << 8)));
    return samples;
}

// Packs codes of n bits least-significant bit first.
std::vector<BYTE> Pack(const std::vector<int>& codes, int n)
{
    std::vector<BYTE> bytes((codes.size() * n + 7) / 8, 0);
    for (size_t i = 0; i < codes.size(); ++i)
        for (int b = 0; b < n; ++b)
            if (codes[i] & (1 << b))
                bytes[(i * n + b) / 8] |= static_cast<BYTE>(1 << ((i * n + b) % 8));
    return bytes;
}

} // namespace

TEST(DeltaVoiceDecoder, WorkedExamples)
{
    struct Case
    {
        const char* name;
        std::vector<BYTE> codes;
        int codeBits;
        bool runLength;
        int outputBits;
        std::vector<int> samples;
    };
    const Case cases[] = {
        // codes 0, 1, 2, 3
        {"2-bit, 8-bit output", {0xE4}, 2, false, 8, {128, 129, 128, 126}},
        {"2-bit, 16-bit output", {0xE4}, 2, false, 16, {0, 1, 0, -2}},
        // codes 0, 0, 0, 0, 0, 1, 1
        {"1-bit", {0x60}, 1, false, 8, {128, 128, 129, 130, 132, 133, 132}},
        // codes 0, 0, 0, then run flag 1, then 0, 0, 0 (flag 0) and 0
        {"1-bit run length", {0x08}, 1, true, 8, {128, 128, 129, 130, 132, 135, 139, 146}},
        // codes 5, escape with count 2, then 0
        {"4-bit escape", {0x85, 0x02}, 4, true, 8, {133, 141, 153, 170, 196, 234, 234}},
        {"4-bit plain", {0x85, 0x02}, 4, false, 8, {133, 132, 135, 136}},
        // codes 0, 1, 6 (crossing into the second byte), 0, 0; the sixth code
        // needs a third byte, so it reads as 0 although bit 15 is set
        {"3-bit exhaustion", {0x88, 0x81}, 3, false, 8, {128, 129, 127, 128, 129, 129}},
        // codes 7, 7, 7, 7 in escape mode: deltas 8, 17, 37, 79; the 8-bit
        // accumulator passes 255 and wraps, the 16-bit one does not
        {"8-bit wrap", {0x77, 0x77}, 4, true, 8, {136, 153, 190, 13}},
        {"16-bit no wrap", {0x77, 0x77}, 4, true, 16, {8, 25, 62, 141}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto p =
            Params(c.codeBits, c.runLength, c.outputBits, c.codes.size(), static_cast<int>(c.samples.size()));
        EXPECT_EQ(DecodeTrack(c.codes, p), c.samples);
    }
}

TEST(DeltaVoiceDecoder, CodesPastTheEndReadAsZero)
{
    // A 1-bit stream of zeros grows its step, so an empty one climbs like the
    // run-length example above.
    EXPECT_EQ(DecodeTrack({}, Params(1, true, 8, 0, 8)),
              (std::vector<int>{128, 128, 129, 130, 132, 135, 139, 146}));
    // In escape mode a zero code has no magnitude: the level holds.
    EXPECT_EQ(DecodeTrack({0x77}, Params(4, true, 8, 1, 5)), (std::vector<int>{136, 153, 153, 153, 153}));
}

// A run-length stream decodes like the plain stream of its expanded codes.
// For 1- and 2-bit codes the plain stream is decoded with run-length off; for
// 3- and 4-bit codes in escape mode, where only the escape code starts a run.
TEST(DeltaVoiceDecoder, RunLengthExpandsToPlainCodes)
{
    struct Case
    {
        const char* name;
        int codeBits;
        std::vector<int> runCodes;
        std::vector<int> plainCodes;
    };
    const std::vector<int> ones7(7, 1);
    const Case cases[] = {
        {"2-bit count 2", 2, {1, 1, 1, 2}, {1, 1, 1, 1, 1}},
        // count 3 raises runFactor to 2; two more equal codes bring the next count, 3 * 2
        {"2-bit growing factor", 2, {1, 1, 1, 3, 1, 1, 3}, std::vector<int>(14, 1)},
        // runFactor 3 after two counts of 3; a count of 1 gives 3 copies and lowers it to 2
        {"2-bit count 1 after growth",
         2,
         {1, 1, 1, 3, 1, 1, 3, 1, 1, 1, 1, 1, 1},
         std::vector<int>(3 + 3 + 2 + 6 + 2 + 3 + 2 + 2, 1)},
        {"2-bit count 0 then other code", 2, {1, 1, 1, 0, 2}, {1, 1, 1, 2}},
        // the code after a count of 0 is plain but counts towards the next run
        {"2-bit count 0 then same code", 2, {1, 1, 1, 0, 1, 1, 2}, ones7},
        {"2-bit mixed codes", 2, {3, 3, 3, 1, 0, 0, 0, 3}, {3, 3, 3, 3, 0, 0, 0, 0, 0, 0}},
        {"1-bit flag", 1, {0, 0, 0, 1}, {0, 0, 0, 0, 0}},
        {"1-bit growing factor", 1, {0, 0, 0, 1, 0, 0, 1}, std::vector<int>(11, 0)},
        {"1-bit flag 0 then other bit", 1, {0, 0, 0, 0, 1}, {0, 0, 0, 1}},
        {"1-bit flag 0 then same bit", 1, {1, 1, 1, 0, 1, 1, 1}, ones7},
        {"4-bit escape count 0", 4, {7, 8, 0}, {7, 7, 7, 7}},
        {"4-bit escape count 5", 4, {7, 8, 5, 1}, {7, 7, 7, 7, 7, 7, 7, 7, 7, 1}},
        {"4-bit escape without count", 4, {7, 8}, {7, 7, 7}},
        {"4-bit two escapes", 4, {7, 8, 1, 8, 0}, {7, 7, 7, 7, 7, 7, 7, 7}},
        // before any code the held "code" has no magnitude, like code 0
        {"4-bit escape first", 4, {8, 2, 3}, {0, 0, 0, 0, 0, 3}},
        {"3-bit escape", 3, {3, 4, 2, 1}, {3, 3, 3, 3, 3, 3, 1}},
        {"3-bit negative held code", 3, {5, 4, 7}, std::vector<int>(11, 5)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int count = static_cast<int>(c.plainCodes.size());
        const auto run = Pack(c.runCodes, c.codeBits);
        const auto plain = Pack(c.plainCodes, c.codeBits);
        for (int outputBits : {8, 16})
        {
            const auto expected =
                DecodeTrack(plain, Params(c.codeBits, c.codeBits > 2, outputBits, plain.size(), count));
            EXPECT_EQ(DecodeTrack(run, Params(c.codeBits, true, outputBits, run.size(), count)), expected);
        }
    }
}

TEST(DeltaVoiceDecoder, UniformAdaptationChangesTheStepTable)
{
    // 2-bit codes 1, 1, 1: exponents 8 (non-uniform) and 2 (uniform) for magnitude 1.
    auto p = Params(2, false, 8, 1, 3);
    EXPECT_EQ(DecodeTrack({0x15}, p), (std::vector<int>{129, 132, 138}));
    p.uniformAdaptation = 1;
    EXPECT_EQ(DecodeTrack({0x15}, p), (std::vector<int>{129, 131, 133}));
}

TEST(DeltaVoiceDecoder, AccumulatorIsNeverClamped)
{
    // A long climb in escape mode: the 16-bit samples wrap past 32767, and
    // the 8-bit samples are the low byte of the same accumulator.
    const std::vector<BYTE> codes(8, 0x77);
    const auto wide = DecodeTrack(codes, Params(4, true, 16, codes.size(), 16));
    const auto narrow = DecodeTrack(codes, Params(4, true, 8, codes.size(), 16));
    ASSERT_EQ(wide.size(), narrow.size());
    bool wrapped = false;
    for (size_t i = 0; i < wide.size(); ++i)
    {
        EXPECT_EQ(narrow[i], (128 + wide[i]) & 0xFF) << "sample " << i;
        wrapped = wrapped || (i > 0 && wide[i] < wide[i - 1]);
    }
    EXPECT_TRUE(wrapped);
}

TEST(DeltaVoiceDecoder, RunawayStepStaysDefined)
{
    // Codes that only ever grow the step (repeated 1-bit codes, the largest
    // magnitudes) drive it to infinity; decoding goes on.
    for (int codeBits : {1, 2, 4})
    {
        SCOPED_TRACE(codeBits);
        const std::vector<BYTE> codes(400, codeBits == 1 ? 0xFF : 0x77);
        const auto samples = DecodeTrack(codes, Params(codeBits, false, 16, codes.size(), 4000));
        EXPECT_EQ(samples.size(), 4000u);
    }
}

TEST(DeltaVoiceDecoder, MalformedParamsGiveNoOutput)
{
    struct Case
    {
        const char* name;
        void (*mutate)(DeltaCodecParams&);
    };
    const Case cases[] = {
        {"codeBits 0", [](DeltaCodecParams& p) { p.codeBits = 0; }},
        {"codeBits 5", [](DeltaCodecParams& p) { p.codeBits = 5; }},
        {"codeBits -1", [](DeltaCodecParams& p) { p.codeBits = -1; }},
        {"outputBits 0", [](DeltaCodecParams& p) { p.outputBits = 0; }},
        {"outputBits 12", [](DeltaCodecParams& p) { p.outputBits = 12; }},
        {"outputBits 24", [](DeltaCodecParams& p) { p.outputBits = 24; }},
        {"negative sampleRate", [](DeltaCodecParams& p) { p.sampleRate = -8000; }},
        {"negative uniformAdaptation", [](DeltaCodecParams& p) { p.uniformAdaptation = -1; }},
        {"negative runLength", [](DeltaCodecParams& p) { p.runLength = -1; }},
        {"negative dataSize", [](DeltaCodecParams& p) { p.dataSize = -1; }},
        {"negative sampleCount", [](DeltaCodecParams& p) { p.sampleCount = -4; }},
        {"size beyond int", [](DeltaCodecParams& p) { p.sampleCount = INT_MAX / 2 + 1; }},
    };
    const BYTE codes[] = {0xE4, 0xE4};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto p = Params(2, false, 16, sizeof(codes), 4);
        c.mutate(p);
        DeltaVoiceDecoder decoder;
        EXPECT_FALSE(decoder.SetData(codes, &p));
        decoder.Prepare();
        EXPECT_EQ(decoder.Decode(nullptr, 0), 0);
        BYTE out[8];
        std::fill(std::begin(out), std::end(out), kPoison);
        EXPECT_EQ(decoder.Decode(out, sizeof(out)), 0);
        EXPECT_EQ(std::count(std::begin(out), std::end(out), kPoison), 8);
    }
    DeltaVoiceDecoder decoder;
    EXPECT_FALSE(decoder.SetData(codes, nullptr));
    EXPECT_EQ(decoder.Decode(nullptr, 0), 0);
}

TEST(DeltaVoiceDecoder, TrackWithoutCodesStillDecodes)
{
    const auto p = Params(2, false, 16, 0, 3);
    DeltaVoiceDecoder decoder;
    EXPECT_FALSE(decoder.SetData(nullptr, &p));
    decoder.Prepare();
    ASSERT_EQ(decoder.Decode(nullptr, 0), 6);
    BYTE out[6];
    EXPECT_EQ(decoder.Decode(out, sizeof(out)), 6);
}

TEST(DeltaVoiceDecoder, NeverWritesPastCapacity)
{
    const BYTE codes[] = {0xE4};
    const auto p = Params(2, false, 16, sizeof(codes), 4);
    for (int capacity : {-1, 0, 1, 5})
    {
        SCOPED_TRACE(capacity);
        DeltaVoiceDecoder decoder;
        decoder.SetData(codes, &p);
        decoder.Prepare();
        BYTE out[8];
        std::fill(std::begin(out), std::end(out), kPoison);
        const int written = decoder.Decode(out, capacity);
        EXPECT_EQ(written, capacity < 2 ? 0 : capacity / 2 * 2);
        for (int i = written; i < 8; ++i)
            EXPECT_EQ(out[i], kPoison) << "byte " << i;
    }
}

TEST(DeltaVoiceDecoder, ReuseStartsFromAFreshState)
{
    std::vector<BYTE> codes = {0xE4};
    const auto p = Params(2, false, 8, codes.size(), 4);
    DeltaVoiceDecoder decoder;
    const std::vector<BYTE> expected = {128, 129, 128, 126};
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(decoder.SetData(codes.data(), &p));
        codes[0] = 0xFF; // the decoder keeps its own copy
        for (int pass = 0; pass < 2; ++pass)
        {
            decoder.Prepare();
            std::vector<BYTE> out(4, kPoison);
            EXPECT_EQ(decoder.Decode(out.data(), 4), 4);
            EXPECT_EQ(out, expected);
        }
        codes[0] = 0xE4;
    }
}
