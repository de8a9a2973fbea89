/*
 * Checks a wave object that holds a name, a format record and sample bytes, the bytes being either
 * in its own memory or in a store reached by a handle. The tests read and set the public fields
 * directly, since the layout and the moment each field changes are part of what they pin down.
 * Bytes are reached through Lock and handed back through Unlock. The copy tests share a ten-frame
 * source and compare results byte for byte; refused copies show in the return value, and for
 * CopyFrom also in the captured report texts.
 */
#include "audio/zq_wave.h"
#include "store/zqmmf.h"
#include "tests/audio/wave_test_support.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace
{

TEST(ZQWaveTest, FieldsFollowTheEngineLayout)
{
    CZQWave wave(1);
    EXPECT_EQ(wave.m_szName[0], '\0');
    EXPECT_EQ(wave.m_pFormat, nullptr);
    EXPECT_EQ(wave.m_dwSize, 0u);
    EXPECT_EQ(wave.m_pData, nullptr);
    EXPECT_EQ(wave.m_pView, nullptr);
    EXPECT_EQ(wave.m_nStorage, 1);
    EXPECT_EQ(wave.m_hStore, 0u);
    EXPECT_FALSE(wave.HasData());

    // Field order and widths: name after the vtable pointer, then the rest
    // in declaration order on their natural alignment.
    const auto at = [&wave](const void* field)
    { return static_cast<const char*>(field) - reinterpret_cast<const char*>(&wave); };
    // Pointer size serves both as the room for the vtable pointer and as the alignment of the
    // pointer fields, so the offsets hold for 32-bit and 64-bit builds.
    constexpr ptrdiff_t P = sizeof(void*);
    EXPECT_EQ(at(wave.m_szName), P);
    // Rounds the end of the 260-byte name up to a pointer boundary: with 8-byte pointers the name
    // ends at 268 and the format pointer sits at 272; with 4-byte pointers it ends at 264, already
    // aligned.
    EXPECT_EQ(at(&wave.m_pFormat), (P + 260 + P - 1) / P * P);
    EXPECT_EQ(at(&wave.m_dwSize), at(&wave.m_pFormat) + P);
    EXPECT_EQ(at(&wave.m_pData), at(&wave.m_pFormat) + 2 * P);
    EXPECT_EQ(at(&wave.m_pView), at(&wave.m_pData) + P);
    EXPECT_EQ(at(&wave.m_nStorage), at(&wave.m_pView) + P);
    EXPECT_EQ(at(&wave.m_hStore), at(&wave.m_nStorage) + 4);
}

TEST(ZQWaveTest, SetFormatCopiesAllEighteenBytesAndSameFormatIgnoresTheLast)
{
    WAVEFORMATEX f = PcmFormat(22050, 2, 16);
    // Differs from the 18 that SetStandardFormat writes below, so the later match proves that this
    // field is left out of the comparison.
    f.cbSize = 7;
    CZQWave a;
    ASSERT_TRUE(a.SetFormat(&f));
    EXPECT_EQ(std::memcmp(a.m_pFormat, &f, sizeof f), 0);

    CZQWave b;
    // A wave without a format record matches nothing, whichever side it is on.
    EXPECT_FALSE(a.SameFormat(&b));
    EXPECT_FALSE(b.SameFormat(&a));
    ASSERT_TRUE(b.SetStandardFormat(0x80));
    EXPECT_EQ(b.m_pFormat->cbSize, 18);
    EXPECT_TRUE(a.SameFormat(&b));
    // The byte rate could be derived from the other fields, yet it still counts in the comparison.
    b.m_pFormat->nAvgBytesPerSec += 1;
    EXPECT_FALSE(a.SameFormat(&b));
    EXPECT_FALSE(a.SameFormat(nullptr));
}

TEST(ZQWaveTest, BufferLifecycle)
{
    CZQWave wave;
    ASSERT_TRUE(wave.CreateBuffer(64));
    ASSERT_NE(wave.m_pData, nullptr);
    EXPECT_EQ(wave.m_dwSize, 0u); // CreateBuffer leaves the size to the caller
    EXPECT_EQ(wave.Lock(), wave.m_pData);
    EXPECT_EQ(Bytes(wave.m_pData, wave.m_pData + 64), Bytes(64, 0));
    EXPECT_FALSE(wave.HasData()); // no record, no size

    // A format and a buffer are not enough: HasData stays false until the caller also sets the
    // size.
    wave.SetStandardFormat(0x4);
    EXPECT_FALSE(wave.HasData());
    wave.m_dwSize = 64;
    EXPECT_TRUE(wave.HasData());
    std::strcpy(wave.m_szName, "voice.wav");

    // A new buffer replaces the old one and is zero-filled again.
    wave.m_pData[0] = 0x55;
    ASSERT_TRUE(wave.CreateBuffer(32));
    EXPECT_EQ(wave.m_pData[0], 0);

    wave.Clear();
    EXPECT_EQ(wave.m_pData, nullptr);
    EXPECT_EQ(wave.m_dwSize, 0u);
    EXPECT_EQ(wave.m_szName[0], '\0');
    ASSERT_NE(wave.m_pFormat, nullptr); // the record stays
    EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, 11025u);
    EXPECT_EQ(wave.Lock(), nullptr);
}

class CopyRangeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_bytes = Noise(10 * 4, 1); // ten 16-bit stereo frames
        FillWave(m_source, PcmFormat(44100, 2, 16), m_bytes);
    }

    // Cuts the expected bytes out of the pattern at four bytes per frame: Frames(8, 2) gives bytes
    // 32 to 39. The range must lie within the ten frames.
    Bytes Frames(DWORD first, DWORD count) const
    {
        return Bytes(m_bytes.begin() + first * 4, m_bytes.begin() + (first + count) * 4);
    }

    Bytes m_bytes;
    CZQWave m_source;
};

TEST_F(CopyRangeTest, CopiesTheFramesInsideTheSource)
{
    struct Case
    {
        DWORD first, count, copied;
    };
    // The count is cut to what is left after the first frame: from frame 8 only 10 - 8 = 2 of the
    // 5 are copied, and the largest DWORD simply means the whole source.
    for (const Case c : {Case{0, 10, 10}, Case{3, 4, 4}, Case{8, 5, 2}, Case{0, 0xFFFFFFFF, 10}})
    {
        SCOPED_TRACE(testing::Message() << "first " << c.first << " count " << c.count);
        CZQWave copy;
        EXPECT_EQ(copy.CopyRange(&m_source, c.first, c.count), c.copied);
        EXPECT_EQ(copy.m_dwSize, c.copied * 4);
        EXPECT_EQ(WaveBytes(copy), Frames(c.first, c.copied));
        EXPECT_TRUE(copy.SameFormat(&m_source));
    }
}

TEST_F(CopyRangeTest, GivesZeroAtOrPastTheEndAndWithoutSource)
{
    CZQWave copy;
    EXPECT_EQ(copy.CopyRange(&m_source, 10, 1), 0u);
    EXPECT_EQ(copy.m_dwSize, 0u);
    EXPECT_EQ(copy.CopyRange(&m_source, 11, 1), 0u);
    EXPECT_EQ(copy.CopyRange(nullptr, 0, 1), 0u);
    CZQWave empty;
    // This source has a format but no bytes, so the refusal comes from the missing data.
    empty.SetStandardFormat(0x800);
    EXPECT_EQ(copy.CopyRange(&empty, 0, 1), 0u);
}

TEST_F(CopyRangeTest, CopyFromTakesTheMaskedFrameCount)
{
    ReportCapture reports;
    CZQWave copy;
    ASSERT_TRUE(copy.CopyFrom(&m_source, 0xFFFFFFFF));
    EXPECT_EQ(WaveBytes(copy), m_bytes);
    // The second argument is a bit mask on the frame count, not an upper limit: a mask of 4 would
    // give 10 & 4 = 0 frames.
    ASSERT_TRUE(copy.CopyFrom(&m_source, 0x3)); // 10 & 3 = 2 frames
    EXPECT_EQ(WaveBytes(copy), Frames(0, 2));

    CZQWave none;
    // A mask that leaves zero frames is a success without a report; only using that empty result
    // as a source fails below.
    ASSERT_TRUE(none.CopyFrom(&m_source, 0));
    EXPECT_EQ(none.m_dwSize, 0u);
    EXPECT_FALSE(none.HasData());
    EXPECT_TRUE(reports.Texts().empty());

    EXPECT_FALSE(copy.CopyFrom(nullptr, 0xFFFFFFFF));
    EXPECT_FALSE(copy.CopyFrom(&none, 0xFFFFFFFF));
    EXPECT_EQ(reports.Texts(),
              (std::vector<std::string>{"No input data to copy !", "No input data to copy !"}));
}

TEST(ZQWaveTest, CopyIgnoresAFormatWithoutWholeFrames)
{
    WAVEFORMATEX f = PcmFormat(8000, 1, 16);
    // A mono frame of 4 bits is half a byte, so no whole-byte frame size exists although eight
    // bytes of data are present.
    f.wBitsPerSample = 4;
    CZQWave source;
    FillWave(source, f, Noise(8, 2));
    CZQWave copy;
    ReportCapture reports;
    EXPECT_EQ(copy.CopyRange(&source, 0, 1), 0u);
    EXPECT_FALSE(copy.CopyFrom(&source, 0xFFFFFFFF));
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{"No input data to copy !"});
}

// A storage-mode-1 wave that holds a store handle takes its next buffer
// from the store; its bytes are reached through a view that does not nest.
TEST(ZQWaveTest, StoreBackedBufferIsMappedByLock)
{
    // Declared before the wave and therefore destroyed after it.
    ScopedTmpDir tmp;
    CZQWave wave(1);
    ASSERT_TRUE(ZQMMF_Alloc(16, &wave.m_hStore));
    ASSERT_GT(wave.m_hStore, kZQMMFNoStore);
    ASSERT_TRUE(wave.CreateBuffer(4096));
    ASSERT_GT(wave.m_hStore, kZQMMFNoStore);
    EXPECT_EQ(wave.m_pData, nullptr);
    wave.SetStandardFormat(0x4);
    wave.m_dwSize = 4096;
    EXPECT_TRUE(wave.HasData());

    auto* bytes = static_cast<BYTE*>(wave.Lock());
    ASSERT_NE(bytes, nullptr);
    EXPECT_NE(wave.m_pView, nullptr);
    // A second Lock while the view is open gives null; the pointer from the first stays usable
    // until Unlock.
    EXPECT_EQ(wave.Lock(), nullptr);
    EXPECT_EQ(bytes[4095], 0);
    // Frame 1 of 16-bit mono starts at byte 2, low byte first, so these two bytes read back as
    // 0x1234.
    bytes[2] = 0x34;
    bytes[3] = 0x12;
    wave.Unlock(bytes);
    EXPECT_EQ(wave.m_pView, nullptr);
    EXPECT_EQ(wave.GetFrame(1).nLeft, 0x1234);

    CZQWave copy;
    ASSERT_TRUE(copy.CopyFrom(&wave, 0xFFFFFFFF));
    EXPECT_EQ(copy.m_pData[2], 0x34);
    // Copying must close the view it opened, or the next Lock would be refused.
    EXPECT_EQ(wave.m_pView, nullptr);

    // Conversion reads the store's bytes through one view for all frames.
    const std::unique_ptr<CZQWave> converted(wave.ConvertTo(0x4, 0xFFFFFFFF, nullptr));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->GetFrame(1).nLeft, 0x1234);
    EXPECT_EQ(wave.m_pView, nullptr);

    wave.Release();
    EXPECT_EQ(wave.m_hStore, 0u);
    EXPECT_FALSE(wave.HasData());
}

} // namespace
