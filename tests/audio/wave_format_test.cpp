/*
 * Checks how CZQWave builds its format record and how it reads and writes single frames. The
 * format tests call SetStandardFormat and SetRate, then compare the record behind m_pFormat with
 * the kStandardFormats table and with numbers written out here. The frame tests fill a wave with
 * known bytes, go through PutFrame and GetFrame, and look at the raw bytes, so a wrong offset or
 * sample layout shows.
 */
#include "audio/standard_formats.h"
#include "audio/zq_wave.h"
#include "tests/audio/wave_test_support.h"

#include <gtest/gtest.h>
#include <set>

namespace
{

TEST(StandardFormatTest, EveryCodeIsOneFlagBitAndGivesAConsistentRecord)
{
    std::set<DWORD> codes;
    for (const StandardFormat& row : kStandardFormats)
    {
        SCOPED_TRACE(testing::Message() << std::hex << row.dwCode);
        EXPECT_EQ(row.dwCode & (row.dwCode - 1), 0u);
        codes.insert(row.dwCode);
        CZQWave wave;
        ASSERT_TRUE(wave.SetStandardFormat(row.dwCode));
        const WAVEFORMATEX& f = *wave.m_pFormat;
        EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(f.nSamplesPerSec, row.nSamplesPerSec);
        EXPECT_EQ(f.nChannels, row.nChannels);
        EXPECT_EQ(f.wBitsPerSample, row.wBitsPerSample);
        EXPECT_EQ(f.nBlockAlign, row.nChannels * row.wBitsPerSample / 8);
        EXPECT_EQ(f.nAvgBytesPerSec, row.nSamplesPerSec * f.nBlockAlign);
        EXPECT_EQ(f.cbSize, 18);
    }
    // 28 different single bits from bit 0 to bit 27 leave no gap. The smallest code being 0x1 also
    // rules out zero, which would pass the one-bit test above.
    EXPECT_EQ(codes.size(), 28u);
    EXPECT_EQ(*codes.begin(), 0x1u);
    EXPECT_EQ(*codes.rbegin(), 0x8000000u);

    // The loop above compares records with the table itself, so a wrong row would pass there.
    // These values pin some codes independently of it.
    const struct
    {
        DWORD code, rate;
        WORD bits, channels;
    } rows[] = {{0x1, 11025, 8, 1},       {0x80, 22050, 16, 2},     {0x800, 44100, 16, 2},
                {0x2000, 48000, 8, 2},    {0x40000, 96000, 16, 1},  {0x100000, 8000, 16, 1},
                {0x800000, 16000, 16, 2}, {0x1000000, 32000, 8, 1}, {0x8000000, 32000, 16, 2}};
    for (const auto& r : rows)
    {
        const StandardFormat* row = FindStandardFormat(r.code);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->nSamplesPerSec, r.rate);
        EXPECT_EQ(row->wBitsPerSample, r.bits);
        EXPECT_EQ(row->nChannels, r.channels);
    }
}

TEST(StandardFormatTest, CodeZeroKeepsAndUnknownCodesAreRefused)
{
    CZQWave fresh;
    ASSERT_TRUE(fresh.SetStandardFormat(0));
    ASSERT_NE(fresh.m_pFormat, nullptr);
    EXPECT_EQ(fresh.m_pFormat->cbSize, 18);
    EXPECT_EQ(fresh.m_pFormat->nSamplesPerSec, 0u);

    CZQWave wave;
    wave.SetStandardFormat(0x4000);
    const WAVEFORMATEX before = *wave.m_pFormat;
    // Zero succeeds and changes nothing. Two flags at once, the bit just above the highest code
    // and all bits set are refused.
    for (DWORD code : {0u, 0x3u, 0x10000000u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(wave.SetStandardFormat(code), code == 0 ? 1 : 0);
        EXPECT_EQ(std::memcmp(wave.m_pFormat, &before, sizeof before), 0);
    }
    EXPECT_EQ(FindStandardFormat(0), nullptr);
}

TEST(StandardFormatTest, SetRateRecomputesTheAverageOnly)
{
    CZQWave fresh;
    fresh.SetRate(12345);
    ASSERT_NE(fresh.m_pFormat, nullptr);
    EXPECT_EQ(fresh.m_pFormat->nChannels, 1);
    EXPECT_EQ(fresh.m_pFormat->nSamplesPerSec, 12345u);
    EXPECT_EQ(fresh.m_pFormat->cbSize, 18);

    CZQWave wave;
    wave.SetStandardFormat(0x80);
    wave.m_pFormat->nBlockAlign = 99;
    wave.SetRate(32000);
    // 32000 * 2 channels * 16 bits / 8 = 128000: the average comes from channels and bits, not
    // from the block align, which stays at 99.
    EXPECT_EQ(wave.m_pFormat->nAvgBytesPerSec, 128000u);
    EXPECT_EQ(wave.m_pFormat->nBlockAlign, 99);
}

struct LayoutCase
{
    const char* name;
    WORD channels;
    WORD bits;
    int left, right;
    Bytes frame;           // what PutFrame leaves in a frame that held 0xEE bytes
    StereoSample readBack; // GetFrame of that frame
};

class FrameLayoutTest : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(FrameLayoutTest, PutFrameWritesAndGetFrameReadsTheLayout)
{
    const LayoutCase c = GetParam();
    const size_t frameBytes = c.frame.size();
    CZQWave wave;
    FillWave(wave, PcmFormat(22050, c.channels, c.bits), Bytes(frameBytes * 2, 0xEE));
    ASSERT_EQ(wave.PutFrame(1, c.left, c.right), 1);
    EXPECT_EQ(Bytes(wave.m_pData + frameBytes, wave.m_pData + 2 * frameBytes), c.frame);
    EXPECT_EQ(Bytes(wave.m_pData, wave.m_pData + frameBytes), Bytes(frameBytes, 0xEE));
    EXPECT_EQ(wave.GetFrame(1), c.readBack);
}

// An 8-bit sample is the high byte plus 128, rounded down: -257 gives -2, is stored as 126 and
// reads back as -512. A 32-bit sample holds the 16-bit value in its upper two bytes. Mono stores
// the left value and returns it for both sides, and a third channel is left alone.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FrameLayoutTest,
    testing::Values(
        LayoutCase{"Mono8", 1, 8, 0x1234, 0x7FFF, {0x12 + 128}, {(0x12) * 256, (0x12) * 256}},
        LayoutCase{"Stereo8Extremes", 2, 8, -32768, 32767, {0, 255}, {-32768, 32512}},
        LayoutCase{"Stereo8Negative", 2, 8, -1, -257, {127, 126}, {-256, -512}},
        LayoutCase{"Mono16", 1, 16, -2, 5, {0xFE, 0xFF}, {-2, -2}},
        LayoutCase{"Stereo16LowBitsKept", 2, 16, 0x12345, -32768, {0x45, 0x23, 0x00, 0x80}, {0x2345, -32768}},
        LayoutCase{"Stereo32", 2, 32, -1, 0x1234, {0, 0, 0xFF, 0xFF, 0, 0, 0x34, 0x12}, {-1, 0x1234}},
        LayoutCase{"ThreeChannels16", 3, 16, 1, 2, {1, 0, 2, 0, 0xEE, 0xEE}, {1, 2}},
        LayoutCase{"Bits24WritesNothing", 1, 24, 100, 100, {0xEE, 0xEE, 0xEE}, {0, 0}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(FrameAccessTest, FramesOutsideTheDataAreSilentAndNotWritten)
{
    CZQWave wave;
    EXPECT_EQ(wave.GetFrame(0), StereoSample{});
    EXPECT_EQ(wave.PutFrame(0, 1, 1), 0);

    // Two whole 16-bit stereo frames and one stray byte.
    FillWave(wave, PcmFormat(22050, 2, 16), Bytes{1, 0, 2, 0, 3, 0, 4, 0, 9});
    EXPECT_EQ(wave.GetFrame(1), (StereoSample{3, 4}));
    // Nine bytes hold two frames of four, so index 2 is already outside. 0x40000000 * 4 wraps to 0
    // in 32 bits, so an offset computed without a range check would hit frame 0.
    for (DWORD index : {2u, 0x40000000u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(wave.GetFrame(index), StereoSample{});
        EXPECT_EQ(wave.PutFrame(index, 7, 7), 0);
    }
    EXPECT_EQ(WaveBytes(wave), (Bytes{1, 0, 2, 0, 3, 0, 4, 0, 9}));
}

} // namespace
