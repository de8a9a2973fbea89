// WAV files cut short or lying about their chunk sizes, and the file
// positions of the RIFF layer at the end of its 32-bit range.
#include "audio/zq_wave.h"
#include "platform/mmio.h"
#include "tests/malformed/malformed_support.h"

#include <climits>

namespace
{

// Byte offsets of the size fields in the file Wav() builds, each 4 bytes after its chunk's tag.
// The fmt body runs from 20 to 36, the LIST tag follows at 36, the data tag at 48 and the samples
// at 56. A change to the layout in Wav() must move these with it.
constexpr size_t kRiffSize = 4;
constexpr size_t kFmtSize = 16;
constexpr size_t kListSize = 40;
constexpr size_t kDataSize = 52;
constexpr uint32_t kDataBytes = 64;

void AppendTag(ByteVector& out, const char* tag)
{
    AppendBytes(out, tag, 4);
}

// RIFF, fmt (8000 Hz 16-bit mono), an empty LIST, then the data chunk last.
ByteVector Wav()
{
    ByteVector file;
    AppendTag(file, "RIFF");
    AppendLE32(file, 0);
    AppendTag(file, "WAVE");
    AppendTag(file, "fmt ");
    AppendLE32(file, 16);
    AppendLE16(file, 1);
    AppendLE16(file, 1);
    AppendLE32(file, 8000);
    AppendLE32(file, 16000);
    AppendLE16(file, 2);
    AppendLE16(file, 16);
    AppendTag(file, "LIST");
    AppendLE32(file, 4);
    AppendTag(file, "INFO");
    AppendTag(file, "data");
    AppendLE32(file, kDataBytes);
    for (uint32_t i = 0; i < kDataBytes; ++i)
        file.push_back(static_cast<uint8_t>(i * 3));
    // The RIFF size leaves out its own tag and size field, so this file of 120 bytes states 112.
    // It can only be filled in once everything is appended.
    return WithField(file, kRiffSize, static_cast<uint32_t>(file.size() - 8));
}

class WaveFileTest : public MalformedFileTest
{
protected:
    int Load(const ByteVector& bytes)
    {
        return m_wave.Load(SaveBytes(bytes, "input.wav").c_str(), 0, 0xFFFFFFFF, nullptr);
    }

    CZQWave m_wave{0};
};

TEST_F(WaveFileTest, WholeFileLoads)
{
    ASSERT_EQ(Load(Wav()), 1);
    EXPECT_EQ(m_wave.m_dwSize, kDataBytes);
}

TEST_F(WaveFileTest, CutAtAnyBoundaryFailsAndLeavesTheWave)
{
    const ByteVector bytes = Wav();
    for (size_t mark : {0, 4, 8, 12, 16, 20, 22, 24, 28, 32, 34, 36, 40, 44, 48, 52, 56, 56 + 32})
    {
        for (size_t cut : {mark - 1, mark, mark + 1})
        {
            // For the mark 0, mark - 1 wraps to the largest size_t and is dropped here. The
            // largest other cut is 89, well short of the 120 bytes, so every cut tried loses some
            // samples.
            if (cut >= bytes.size())
                continue;
            EXPECT_EQ(Load(Cut(bytes, cut)), 0) << "cut at " << cut;
            EXPECT_FALSE(m_wave.HasData()) << "cut at " << cut;
        }
    }
}

TEST_F(WaveFileTest, SizeFieldsOfZeroOrAllOnes)
{
    struct Case
    {
        const char* name;
        size_t offset;
        uint32_t size;
        int loaded;
    };
    // Only an oversized RIFF field is tolerated. With a LIST size of 0, the INFO tag at 44 reads
    // as a chunk header whose size is the letters of the data tag, so a walk from there lands far
    // past the end.
    const Case cases[] = {
        {"RIFF 0", kRiffSize, 0, 0},
        {"RIFF all ones", kRiffSize, 0xFFFFFFFF, 1},
        {"fmt 0", kFmtSize, 0, 0},
        {"fmt all ones", kFmtSize, 0xFFFFFFFF, 0},
        {"LIST 0", kListSize, 0, 0},
        {"LIST all ones", kListSize, 0xFFFFFFFF, 0},
        {"data 0", kDataSize, 0, 0},
        {"data all ones", kDataSize, 0xFFFFFFFF, 0},
        {"data past the end", kDataSize, kDataBytes + 1, 0},
    };
    for (const Case& c : cases)
    {
        // A new object for each row keeps the samples of the row that loads out of the next one.
        CZQWave wave(0);
        EXPECT_EQ(wave.Load(SaveBytes(WithField(Wav(), c.offset, c.size), "input.wav").c_str(), 0, 0xFFFFFFFF,
                            nullptr),
                  c.loaded)
            << c.name;
    }
}

TEST_F(WaveFileTest, ChunkSizesThatWrapTheFilePositionEndTheSearch)
{
    // A walk that cut its position to 32 bits would step from the second
    // chunk back to the first, and from there to the second, for ever.
    ByteVector file;
    AppendTag(file, "RIFF");
    AppendLE32(file, 4);
    AppendTag(file, "XXXX");
    AppendTag(file, "JUNK");
    // The body starts at 20. Adding 0xFFFFFFFF and the pad byte of an odd size gives 20 again in
    // 32 bits, which is where the second chunk starts.
    AppendLE32(file, 0xFFFFFFFF);
    AppendTag(file, "JUNK");
    // Here the body starts at 28, and 28 + 0xFFFFFFF0 is 12 in 32 bits, the tag of the first JUNK
    // chunk.
    AppendLE32(file, 0xFFFFFFF0);
    file.resize(64, 0);
    EXPECT_EQ(Load(file), 0);
}

class RiffPositionTest : public MalformedFileTest
{
protected:
    void SetUp() override
    {
        m_hmmio = mmioOpenA(SaveBytes(Wav(), "input.wav").c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
        ASSERT_NE(m_hmmio, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after the assertion in SetUp has failed, and then there is no handle
        // to close.
        if (m_hmmio)
            mmioClose(m_hmmio, 0);
        MalformedFileTest::TearDown();
    }

    HMMIO m_hmmio = nullptr;
};

TEST_F(RiffPositionTest, NoSeekGoesPastTheLargestPosition)
{
    // Seeking beyond the end of the 120-byte file is allowed. What fails is a sum over INT32_MAX,
    // and the refused seek leaves the position alone.
    ASSERT_EQ(mmioSeek(m_hmmio, INT32_MAX, MMIO_SEEK_SET), INT32_MAX);
    EXPECT_EQ(mmioSeek(m_hmmio, 1, MMIO_SEEK_CUR), -1);
    EXPECT_EQ(mmioSeek(m_hmmio, 0, MMIO_SEEK_CUR), INT32_MAX);
    EXPECT_EQ(mmioSeek(m_hmmio, INT32_MAX, MMIO_SEEK_END), -1);
}

TEST_F(RiffPositionTest, AscendPastTheLargestPositionFailsWhereItIs)
{
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    chunk.cksize = 0xFFFFFFFF;
    // The chunk would end at 20 + 0xFFFFFFFF plus a pad byte, which cut to 32 bits is 20 and would
    // look like a valid position.
    chunk.dwDataOffset = 20;
    ASSERT_EQ(mmioSeek(m_hmmio, 24, MMIO_SEEK_SET), 24);
    EXPECT_EQ(mmioAscend(m_hmmio, &chunk, 0), MMIOERR_CANNOTSEEK);
    EXPECT_EQ(mmioSeek(m_hmmio, 0, MMIO_SEEK_CUR), 24);
}

} // namespace
