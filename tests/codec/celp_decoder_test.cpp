/*
 * Exercises a CELP speech decoder from its pitch table and frame unpacking up to whole decoded
 * frames. The pitch table is global and has to be built before a decoder state is created, and it
 * has to stay until the last frame is decoded. A frame's packed bytes become parameter indices,
 * and decoding turns these into delays, gains and excitation, then into 16-bit samples. The state
 * carries history from frame to frame, so the tests look inside it to check single steps and to
 * prove that a refused frame changes nothing.
 */
#include "codec/celp_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <vector>

namespace
{

// Fills the sample buffers before a call, so a buffer still full of it shows that the decoder
// wrote no output.
constexpr int16_t kPoison = 0x5A5A;

// Pitch-table indices: 40.0 is entry 50 + 3 * (40 - 34); 20.33334 is entry 1.
constexpr int kDelay40 = 68;
constexpr int kDelayFractional = 1;
// The relative offset that repeats an absolute index p (31 <= p <= 223).
constexpr int kSameDelay = 31;

class CelpTest : public testing::Test
{
protected:
    // The table comes first because CelpCreate refuses to work without it.
    void SetUp() override
    {
        ASSERT_EQ(CelpBuildPitchTable(), kCelpOk);
        const int config = kCelp16BitConfig;
        ASSERT_EQ(CelpCreate(&config, &m_state), kCelpOk);
        ASSERT_NE(m_state, nullptr);
    }
    void TearDown() override
    {
        // The state is still null when SetUp stopped before creating it.
        if (m_state)
        {
            EXPECT_EQ(CelpDestroy(m_state), kCelpOk);
        }
        CelpFreePitchTable();
    }

    // A frame with every subframe on delay 40, moderate gains and codeword 511,
    // which starts at the beginning of the codebook.
    static CelpFrameParams SteadyFrame()
    {
        // Value initialisation also zeroes the trailing fields, which are not set below.
        CelpFrameParams p{};
        for (int i = 0; i < kCelpLspCount; ++i)
            p.lspIndex[i] = 2;
        for (int s = 0; s < kCelpSubframes; ++s)
        {
            // Even subframes carry an absolute index, odd ones an offset from the subframe before:
            // 68 - 31 + 31 gives 68 again, so all four use delay 40.
            p.delayIndex[s] = s % 2 == 0 ? kDelay40 : kSameDelay;
            p.pitchGainIndex[s] = 14; // 0.702
            p.codebookIndex[s] = 511;
            p.codebookGainIndex[s] = 27; // 418
        }
        return p;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. Each call
    // advances the shared state, so results depend on the frames decoded before.
    std::vector<int16_t> Decode(const CelpFrameParams& p)
    {
        std::vector<int16_t> samples(kCelpFrameSamples, kPoison);
        EXPECT_EQ(CelpDecodeFrame(m_state, &p, samples.data()), kCelpOk);
        return samples;
    }

    // Replaces the state by a new one, so that the next frame is decoded without history.
    void Restart()
    {
        ASSERT_EQ(CelpDestroy(m_state), kCelpOk);
        const int config = kCelp16BitConfig;
        ASSERT_EQ(CelpCreate(&config, &m_state), kCelpOk);
    }

    // Everything a decode may change, for comparing states.
    static std::vector<double> Snapshot(const CelpDecoderState& st)
    {
        // A double holds every float and 32-bit integer exactly, so comparing two snapshots with
        // == misses no change.
        std::vector<double> v;
        auto add = [&v](const auto* from, size_t n) { v.insert(v.end(), from, from + n); };
        add(st.output, std::size(st.output));
        add(st.decoded.lsp, std::size(st.decoded.lsp));
        add(st.decoded.delay, std::size(st.decoded.delay));
        add(st.decoded.pitchGain, std::size(st.decoded.pitchGain));
        add(st.decoded.codebookGain, std::size(st.decoded.codebookGain));
        for (int32_t k : st.decoded.codebookIndex)
            v.push_back(k);
        add(st.oldLsp, std::size(st.oldLsp));
        add(st.excitationMemory, std::size(st.excitationMemory));
        add(st.synthesisState, std::size(st.synthesisState));
        // The filter memories lie behind pointers; their contents are copied, as the pointers
        // alone would look equal after a change.
        add(st.highpassZeros->state, std::size(st.highpassZeros->state));
        add(st.highpassPoles->state, std::size(st.highpassPoles->state));
        return v;
    }

    // The excitation of the last subframe decoded, and of the one before it.
    const float* LastExcitation() const { return m_state->excitationMemory + kCelpMaxDelay; }
    // The newest subframe sits right after kCelpMaxDelay values of history, so the one before it
    // ends where that one begins. Both pointers lead into the live state, and the next decode
    // changes what they show.
    const float* PreviousExcitation() const
    {
        return m_state->excitationMemory + kCelpMaxDelay - kCelpSubframeSamples;
    }

    CelpDecoderState* m_state = nullptr;
};

} // namespace

TEST(CelpPitchTable, Values)
{
    // The table outlives single tests, so it is dropped first to start from a known state.
    CelpFreePitchTable();
    ASSERT_EQ(CelpGetPitchTable(), nullptr);
    ASSERT_EQ(CelpBuildPitchTable(), kCelpOk);
    const float* table = CelpGetPitchTable();
    ASSERT_NE(table, nullptr);
    // The values mark where the step changes: thirds from 20, quarters from entry 18, thirds again
    // from entry 50, and whole samples from entry 188, where 80 + (255 - 188) = 147 ends the
    // table.
    const std::pair<int, float> expected[] = {
        {0, 20.0f},  {1, 20.33334f},   {17, 25.66667f}, {18, 26.0f},   {49, 33.75f},
        {50, 34.0f}, {187, 79.66667f}, {188, 80.0f},    {255, 147.0f},
    };
    for (const auto& [index, value] : expected)
        EXPECT_EQ(table[index], value) << "entry " << index;
    // Looks for a neighbour pair that does not rise; reaching the end means the table is strictly
    // increasing.
    EXPECT_EQ(std::adjacent_find(table, table + kCelpPitchTableSize, std::greater_equal<float>()),
              table + kCelpPitchTableSize);
    // Building again keeps the table.
    EXPECT_EQ(CelpBuildPitchTable(), kCelpOk);
    EXPECT_EQ(CelpGetPitchTable(), table);
    CelpFreePitchTable();
}

TEST(CelpCreate, RefusesMissingTableAndBadArguments)
{
    CelpFreePitchTable();
    const int config16 = kCelp16BitConfig;
    const int config8 = 8;
    // A non-null value that is never dereferenced: it shows that a failed create overwrites the
    // output pointer with null.
    auto* stale = reinterpret_cast<CelpDecoderState*>(0x1);
    CelpDecoderState* state = stale;
    EXPECT_EQ(CelpCreate(&config16, &state), kCelpNoPitchTable);
    EXPECT_EQ(state, nullptr);

    ASSERT_EQ(CelpBuildPitchTable(), kCelpOk);
    state = stale;
    // With the table now built, the unsupported configuration is the only reason left to refuse.
    EXPECT_EQ(CelpCreate(&config8, &state), kCelpInvalidArgument);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(CelpCreate(nullptr, &state), kCelpInvalidArgument);
    EXPECT_EQ(CelpCreate(&config16, nullptr), kCelpInvalidArgument);
    EXPECT_EQ(CelpDestroy(nullptr), kCelpInvalidArgument);
    CelpFreePitchTable();
}

TEST(CelpUnpackFrame, FieldsAreTakenMostSignificantBitFirst)
{
    struct Case
    {
        BYTE first;
        BYTE second;
        int lspField;
        int value;
    };
    // Word 0 is byte 0 + 256 * byte 1. 0xE000: frame bits 0-2 are set, the
    // first LSP field; 0x1000: frame bit 3, the least significant bit of the second.
    const Case cases[] = {{0x00, 0xE0, 0, 7}, {0x00, 0x10, 1, 1}};
    // Frame bits run from the top of each word downwards, and the first bit of a field is its
    // lowest. So 0x1000, the first bit of the second LSP field, counts as 1 and not as 8.
    for (const Case& c : cases)
    {
        BYTE frame[kCelpFrameBytes] = {c.first, c.second};
        CelpFrameParams p;
        // Garbage in every byte makes a field that unpacking forgets to write show up in the
        // memcmp.
        std::memset(&p, 0x55, sizeof(p));
        ASSERT_EQ(CelpUnpackFrame(frame, &p), kCelpOk);
        CelpFrameParams expected{};
        expected.lspIndex[c.lspField] = c.value;
        EXPECT_EQ(std::memcmp(&p, &expected, sizeof(p)), 0) << "field " << c.lspField;
    }
    CelpFrameParams p;
    const BYTE frame[kCelpFrameBytes] = {};
    EXPECT_EQ(CelpUnpackFrame(nullptr, &p), kCelpInvalidArgument);
    EXPECT_EQ(CelpUnpackFrame(frame, nullptr), kCelpInvalidArgument);
}

TEST(CelpUnpackFrame, LastFieldsEndTheFrame)
{
    // The last word's low 6 bits are the trailing fields of 1, 4 and 1 bits;
    // bit 6 is the top bit of the last codebook gain.
    BYTE frame[kCelpFrameBytes] = {};
    frame[16] = 0x7F;
    CelpFrameParams p;
    ASSERT_EQ(CelpUnpackFrame(frame, &p), kCelpOk);
    // Bit 6 is the last of the five gain bits in frame order and so the highest in value, 16.
    EXPECT_EQ(p.codebookGainIndex[3], 16);
    EXPECT_EQ(p.trailing[0], 1);
    EXPECT_EQ(p.trailing[1], 15);
    EXPECT_EQ(p.trailing[2], 1);
}

TEST(CelpRelativeDelay, BaseFollowsThePreviousIndex)
{
    // The base is the previous index less 31, held between 0 and 192: 10 gives 0, 100 gives 69,
    // and 230 gives 192 instead of 199. The upper bound keeps the largest offset inside the table,
    // as 192 + 63 = 255.
    EXPECT_EQ(CelpRelativeDelayIndex(10, 0), 0);
    EXPECT_EQ(CelpRelativeDelayIndex(100, 0), 69);
    EXPECT_EQ(CelpRelativeDelayIndex(230, 0), 192);
    for (int p = 0; p < 256; ++p)
        for (int r = 0; r < 64; ++r)
        {
            const int index = CelpRelativeDelayIndex(p, r);
            ASSERT_GE(index, 0) << p << " " << r;
            ASSERT_LT(index, kCelpPitchTableSize) << p << " " << r;
        }
}

TEST(CelpToSample, ClipsAndTruncates)
{
    // Fractions are dropped towards zero, so -1.7 becomes -1 where rounding down would give -2.
    // Infinity and NaN need their own handling, since converting them to an integer directly is
    // undefined in C++.
    const std::pair<float, int16_t> cases[] = {
        {40000.0f, 32767},
        {-40000.0f, -32768},
        {-1.7f, -1},
        {1.7f, 1},
        {32767.9f, 32767},
        {-32768.5f, -32768},
        {std::numeric_limits<float>::infinity(), 32767},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& [value, sample] : cases)
        EXPECT_EQ(CelpToSample(value), sample) << value;
}

TEST_F(CelpTest, DecodedDelaysUseTheRelativeBase)
{
    // One case for each way the base is formed: held at 0, moved down by 31, and held at 192. With
    // offset 5 the last subframe reads entries 5, 74 and 197.
    for (const auto& [absolute, base] : {std::pair{10, 0}, {100, 69}, {230, 192}})
    {
        CelpFrameParams p = SteadyFrame();
        p.delayIndex[2] = absolute;
        p.delayIndex[3] = 5;
        Decode(p);
        EXPECT_EQ(m_state->decoded.delay[2], CelpGetPitchTable()[absolute]);
        EXPECT_EQ(m_state->decoded.delay[3], CelpGetPitchTable()[base + 5]) << absolute;
    }
}

TEST_F(CelpTest, IntegerDelayRepeatsItsPeriod)
{
    const CelpFrameParams p = SteadyFrame();
    Decode(p);
    // Subframe 4 on delay 40: the adaptive part repeats the previous
    // subframe's last 40 values with period 40.
    const float gain = m_state->decoded.pitchGain[3];
    const float codebookGain = m_state->decoded.codebookGain[3];
    const int8_t* codeword = kCelpStochasticCodebook; // codeword 511
    const float* previous = PreviousExcitation();
    const float* current = LastExcitation();
    float largest = 0.0f;
    for (int i = 0; i < kCelpSubframeSamples; ++i)
    {
        // The index wraps after 40 samples, so sample 40 is built from the same old value as
        // sample 0.
        const float adaptive = previous[kCelpSubframeSamples - 40 + i % 40];
        EXPECT_NEAR(current[i], gain * adaptive + codebookGain * codeword[i], 1e-3f) << i;
        largest = std::max(largest, std::fabs(adaptive));
    }
    // Guards against an empty check: with a near-zero adaptive part the comparison above would
    // hold even if the decoder left that part out.
    EXPECT_GT(largest, 100.0f);
}

TEST_F(CelpTest, FractionalDelayRepeatsThePreviousSubframe)
{
    CelpFrameParams p = SteadyFrame();
    p.delayIndex[2] = kDelayFractional; // subframe 4 takes base 0 + offset 1
    p.delayIndex[3] = kDelayFractional;
    p.codebookIndex[3] = 0; // the last codeword, at position 1022
    Decode(p);
    // Makes sure the delay really has a fraction, so that the whole-number case is not tested a
    // second time.
    ASSERT_NE(m_state->decoded.delay[3], std::trunc(m_state->decoded.delay[3]));
    const float gain = m_state->decoded.pitchGain[3];
    const float codebookGain = m_state->decoded.codebookGain[3];
    const int8_t* codeword = kCelpStochasticCodebook + 1022;
    // The adaptive part comes from the same position one whole subframe back, not from 20.33
    // samples back.
    for (int i = 0; i < kCelpSubframeSamples; ++i)
        EXPECT_NEAR(LastExcitation()[i], gain * PreviousExcitation()[i] + codebookGain * codeword[i], 1e-3f)
            << i;
}

TEST_F(CelpTest, SteadyFramesGiveBoundedSpeechLikeOutput)
{
    const CelpFrameParams p = SteadyFrame();
    int peak = 0;
    double energy = 0.0;
    for (int frame = 0; frame < 50; ++frame)
    {
        // The state runs on through all 50 frames, so a filter that slowly grows would show up in
        // the peak.
        const auto samples = Decode(p);
        for (int16_t v : samples)
        {
            peak = std::max(peak, std::abs(static_cast<int>(v)));
            energy += static_cast<double>(v) * v;
        }
    }
    // The mean square must exceed 100, which is an RMS level of 10.
    EXPECT_GT(energy / (50.0 * kCelpFrameSamples), 100.0); // well above silence
    EXPECT_LT(peak, 32767);                                // never clipped
}

TEST_F(CelpTest, LspOrderIsRepaired)
{
    // The set a new state starts with, as fractions of the 8000 Hz sampling rate: 0.03 stands for
    // 240 Hz.
    const float start[kCelpLspCount] = {0.03f, 0.05f, 0.09f, 0.13f, 0.19f, 0.23f, 0.29f, 0.33f, 0.39f, 0.44f};
    // 500 Hz above 210 Hz: the first pair is replaced by the previous frame's.
    CelpFrameParams p = SteadyFrame();
    std::fill(std::begin(p.lspIndex), std::end(p.lspIndex), 0);
    // 500 Hz is 0.0625 and the second value, 210 Hz, is 0.02625. The replacements 0.03 and 0.05
    // stay below the third value, 0.0525, so the rest of the new set is kept.
    p.lspIndex[0] = 7;
    Decode(p);
    EXPECT_FLOAT_EQ(m_state->oldLsp[0], start[0]);
    EXPECT_FLOAT_EQ(m_state->oldLsp[1], start[1]);
    EXPECT_FLOAT_EQ(m_state->oldLsp[2], 420 * 0.000125f);
    EXPECT_FLOAT_EQ(m_state->oldLsp[9], 3190 * 0.000125f);

    // 500, 880, 420 Hz: the repair of the second pair puts 0.05 after 0.0625,
    // so the whole set falls back to the previous frame's.
    Restart();
    // 880 Hz is 0.11, above the third value 0.0525, so those two become 0.05 and 0.09 from the
    // previous set.
    p.lspIndex[1] = 15;
    Decode(p);
    for (int i = 0; i < kCelpLspCount; ++i)
        EXPECT_FLOAT_EQ(m_state->oldLsp[i], start[i]) << i;
}

TEST_F(CelpTest, InvalidFrameLeavesEverythingAsItWas)
{
    struct Case
    {
        const char* name;
        void (*mutate)(CelpFrameParams&);
    };
    // Each case spoils one field of a good frame. The upper limits are tested with the first value
    // that no longer fits, such as 8 for 3 bits or 64 for 6 bits.
    const Case cases[] = {
        {"LSP 1 beyond 3 bits", [](CelpFrameParams& p) { p.lspIndex[0] = 8; }},
        {"LSP 2 beyond 4 bits", [](CelpFrameParams& p) { p.lspIndex[1] = 16; }},
        {"negative LSP", [](CelpFrameParams& p) { p.lspIndex[9] = -1; }},
        {"absolute delay", [](CelpFrameParams& p) { p.delayIndex[0] = 256; }},
        {"relative delay", [](CelpFrameParams& p) { p.delayIndex[3] = 64; }},
        {"pitch gain", [](CelpFrameParams& p) { p.pitchGainIndex[1] = 32; }},
        {"codeword", [](CelpFrameParams& p) { p.codebookIndex[2] = 512; }},
        {"codebook gain", [](CelpFrameParams& p) { p.codebookGainIndex[3] = -5; }},
    };
    const CelpFrameParams good = SteadyFrame();
    // One good frame first, so the snapshot holds real history and a reset of the state would be
    // noticed too.
    Decode(good);
    const std::vector<double> before = Snapshot(*m_state);
    std::vector<int16_t> samples(kCelpFrameSamples, kPoison);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CelpFrameParams p = good;
        c.mutate(p);
        EXPECT_EQ(CelpDecodeFrame(m_state, &p, samples.data()), kCelpInvalidArgument);
        EXPECT_EQ(Snapshot(*m_state), before);
        EXPECT_EQ(std::count(samples.begin(), samples.end(), kPoison), kCelpFrameSamples);
    }
    EXPECT_EQ(CelpDecodeFrame(nullptr, &good, samples.data()), kCelpInvalidArgument);
    EXPECT_EQ(CelpDecodeFrame(m_state, nullptr, samples.data()), kCelpInvalidArgument);
    EXPECT_EQ(CelpDecodeFrame(m_state, &good, nullptr), kCelpInvalidArgument);
}

TEST_F(CelpTest, OtherConfigIsRefusedBeforeTheStateChanges)
{
    const CelpFrameParams p = SteadyFrame();
    Decode(p);
    // Set directly in the state, because CelpCreate does not accept this configuration.
    m_state->config = 8;
    const std::vector<double> before = Snapshot(*m_state);
    std::vector<int16_t> samples(kCelpFrameSamples, kPoison);
    EXPECT_EQ(CelpDecodeFrame(m_state, &p, samples.data()), kCelpInvalidArgument);
    EXPECT_EQ(std::count(samples.begin(), samples.end(), kPoison), kCelpFrameSamples);
    EXPECT_EQ(Snapshot(*m_state), before);
    // Put back so that TearDown destroys the state as it was created.
    m_state->config = kCelp16BitConfig;
}

TEST_F(CelpTest, DecodingAfterTheTableIsFreedIsRefused)
{
    const CelpFrameParams p = SteadyFrame();
    // The state stays alive while the table goes, so decoding has to check for the table itself
    // and report its absence with its own code.
    CelpFreePitchTable();
    std::vector<int16_t> samples(kCelpFrameSamples, kPoison);
    EXPECT_EQ(CelpDecodeFrame(m_state, &p, samples.data()), kCelpNoPitchTable);
    EXPECT_EQ(std::count(samples.begin(), samples.end(), kPoison), kCelpFrameSamples);
}
