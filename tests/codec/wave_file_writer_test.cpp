/*
 * Writes small WAV files through WaveFileWriter and compares the bytes on disk with the expected
 * header and samples. The fixture's helper takes a list of pieces through open, write and close,
 * then reads the file back, so tests can vary how the same data is split. The remaining tests
 * drive the writer directly to check its results when no file is open.
 */
#include "codec/wave_file_writer.h"
#include "tests/codec/wave_file_test_support.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
WAVEFORMATEX Format8kMono16()
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = 8000;
    format.nAvgBytesPerSec = 16000;
    format.nBlockAlign = 2;
    format.wBitsPerSample = 16;
    // This must not affect the file: the expected header still has a 16-byte format chunk that
    // ends with the bits per sample.
    format.cbSize = 18;
    return format;
}

// i * 7 alone would repeat every 256 bytes. The added i / 251 breaks that, so byte 0 is 0 but byte
// 256 is 1, and a block that is repeated or out of place shows.
std::vector<uint8_t> Pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

class WaveFileWriterTest : public ::testing::Test
{
protected:
    std::string PathOf(const std::string& name) const { return m_tmp.Path() + "/" + name; }

    // Writes the pieces through one writer and returns the file.
    std::vector<uint8_t> WritePieces(const std::string& name, const std::vector<std::vector<uint8_t>>& pieces)
    {
        WaveFileWriter writer;
        const WAVEFORMATEX format = Format8kMono16();
        EXPECT_EQ(writer.Open(PathOf(name).c_str(), &format), S_OK);
        for (const auto& piece : pieces)
        {
            // A value no piece here has as its size, so a Write that leaves the count unset is
            // noticed.
            UINT written = 12345;
            EXPECT_EQ(writer.Write(static_cast<UINT>(piece.size()), piece.data(), &written), S_OK);
            EXPECT_EQ(written, piece.size());
        }
        // Closed before reading, so that the comparison sees the finished file.
        EXPECT_EQ(writer.Close(), S_OK);
        return ReadWholeFile(PathOf(name));
    }

    ScopedTmpDir m_tmp;
};

// The RIFF size leaves out the first 8 bytes: 44 - 8 = 36. Numbers are little-endian, so 0x40 0x1F
// is 0x1F40, or 8000.
TEST_F(WaveFileWriterTest, EmptyFileIsTheBare44ByteHeader)
{
    // clang-format off
    const std::vector<uint8_t> expected = {
        'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E',          // RIFF size 36
        'f', 'm', 't', ' ', 16, 0, 0, 0,                               // format chunk of 16 bytes
        0x01, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00, 0x00,                // PCM, mono, 8000 Hz
        0x80, 0x3E, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00,                // 16000 B/s, align 2, 16 bits
        'd', 'a', 't', 'a', 0, 0, 0, 0,                                // no sample bytes
    };
    // clang-format on
    EXPECT_EQ(WritePieces("empty.wav", {}), expected);
}

TEST_F(WaveFileWriterTest, PiecesGiveTheSameFileAsOneWrite)
{
    const std::vector<uint8_t> samples = Pattern(640);
    const std::vector<uint8_t> first(samples.begin(), samples.begin() + 320);
    const std::vector<uint8_t> second(samples.begin() + 320, samples.end());

    const std::vector<uint8_t> inTwo = WritePieces("two.wav", {first, second});
    EXPECT_EQ(WritePieces("one.wav", {samples}), inTwo);

    WrittenWave wave(PathOf("two.wav"));
    ASSERT_TRUE(wave.HasLayout());
    EXPECT_EQ(wave.DataSize(), 640u);
    // 36 header bytes after the size field plus 640 sample bytes.
    EXPECT_EQ(wave.RiffSize(), 676u);
    EXPECT_EQ(wave.Data(), samples);
}

TEST_F(WaveFileWriterTest, WriteLargerThanTheIoBufferGoesThroughInOneCall)
{
    // Several buffer-fulls plus an odd tail, so both the advance and the
    // pad byte of an odd data chunk are exercised.
    const std::vector<uint8_t> samples = Pattern(3 * WaveFileWriter::kIoBufferBytes + 1);
    WritePieces("large.wav", {samples});

    WrittenWave wave(PathOf("large.wav"));
    ASSERT_TRUE(wave.HasLayout());
    EXPECT_EQ(wave.DataSize(), samples.size());
    // Measured against the real file length, so a pad byte has to be counted here although
    // DataSize leaves it out.
    EXPECT_EQ(wave.RiffSize(), wave.bytes.size() - 8);
    std::vector<uint8_t> data = wave.Data();
    // Data runs to the end of the file and may include the pad byte. The length is checked first
    // because resize would fill a short result with zeros.
    ASSERT_GE(data.size(), samples.size());
    data.resize(samples.size());
    EXPECT_EQ(data, samples);
}

TEST_F(WaveFileWriterTest, WriteWithoutAnOpenFileFailsAndCloseIsHarmless)
{
    WaveFileWriter writer;
    const uint8_t byte = 1;
    // Preset to a non-zero value, to prove that a failed Write sets the count to 0.
    UINT written = 99;
    EXPECT_EQ(writer.Write(1, &byte, &written), E_FAIL);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(writer.Close(), S_OK);
    EXPECT_EQ(writer.Close(), S_OK);
}

TEST_F(WaveFileWriterTest, OpenFailsWhenTheFileCannotBeCreated)
{
    WaveFileWriter writer;
    const WAVEFORMATEX format = Format8kMono16();
    // The parent folder does not exist. After this failure the writer must act as if it had never
    // been opened.
    EXPECT_EQ(writer.Open(PathOf("missing-folder/out.wav").c_str(), &format), E_FAIL);
    const uint8_t byte = 1;
    UINT written = 99;
    EXPECT_EQ(writer.Write(1, &byte, &written), E_FAIL);
    EXPECT_EQ(writer.Close(), S_OK);
}
} // namespace
