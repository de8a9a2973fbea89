// The block reader of WAV files for lipsync: every layout it takes reads as
// the same mono samples, other layouts are left to the decoder, and a data
// chunk cut short reads to the end of the file.
#include "tests/fixtures/scoped_tmpdir.h"
#include "tools/author/lip_sync_wav_reader.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

void Put(Bytes& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(Bytes& out, const char* text)
{
    out.insert(out.end(), text, text + std::strlen(text));
}

// A RIFF WAVE file: an odd-sized "LIST" chunk first (padded to even), the
// format chunk, then the data chunk claiming dataSize bytes.
Bytes Wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& samples,
          bool extensible, uint32_t dataSize)
{
    Bytes format;
    Put(format, extensible ? 0xFFFE : tag, 2);
    Put(format, channels, 2);
    Put(format, rate, 4);
    Put(format, rate * channels * bits / 8, 4);
    Put(format, channels * bits / 8, 2);
    Put(format, bits, 2);
    if (extensible)
    {
        Put(format, 22, 2);   // extra bytes
        Put(format, bits, 2); // valid bits
        Put(format, 0, 4);    // channel mask
        Put(format, tag, 2);  // subformat GUID, its first two bytes the tag
        const uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        format.insert(format.end(), rest, rest + sizeof rest);
    }
    Bytes body;
    PutText(body, "WAVE");
    PutText(body, "LIST");
    Put(body, 3, 4);
    PutText(body, "abc");
    body.push_back(0);
    PutText(body, "fmt ");
    Put(body, static_cast<uint32_t>(format.size()), 4);
    body.insert(body.end(), format.begin(), format.end());
    PutText(body, "data");
    Put(body, dataSize, 4);
    body.insert(body.end(), samples.begin(), samples.end());
    Bytes file;
    PutText(file, "RIFF");
    Put(file, static_cast<uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

class LipSyncWavReaderTest : public testing::Test
{
protected:
    std::string Save(const Bytes& bytes)
    {
        const std::string path = m_tmp.Path() + "/voice.wav";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Everything the reader gives, in blocks of three.
    std::vector<float> ReadAll(CLipSyncWavReader& reader)
    {
        std::vector<float> all;
        float block[3];
        while (const size_t n = reader.Read(block, 3))
            all.insert(all.end(), block, block + n);
        return all;
    }

    ScopedTmpDir m_tmp;
};

TEST_F(LipSyncWavReaderTest, EveryLayoutReadsTheSameMonoSamples)
{
    // 0, a half, minus full scale and a quarter, in each layout.
    const std::vector<float> expected = {0.0f, 0.5f, -1.0f, 0.25f};
    const auto floats = [](const std::vector<float>& values)
    {
        Bytes out;
        for (const float v : values)
        {
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            Put(out, bits, 4);
        }
        return out;
    };
    Bytes doubles;
    for (const double v : {0.0, 0.5, -1.0, 0.25})
    {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        Put(doubles, static_cast<uint32_t>(bits), 4);
        Put(doubles, static_cast<uint32_t>(bits >> 32), 4);
    }
    const struct
    {
        const char* pszName;
        uint16_t nTag;
        uint16_t nChannels;
        uint16_t nBits;
        Bytes samples;
        bool bExtensible;
    } cases[] = {
        {"8-bit", 1, 1, 8, {0x80, 0xC0, 0x00, 0xA0}, false},
        {"16-bit", 1, 1, 16, {0x00, 0x00, 0x00, 0x40, 0x00, 0x80, 0x00, 0x20}, false},
        {"24-bit", 1, 1, 24, {0, 0, 0, 0, 0, 0x40, 0, 0, 0x80, 0, 0, 0x20}, false},
        {"32-bit", 1, 1, 32, {0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0x80, 0, 0, 0, 0x20}, false},
        {"extensible 24-bit", 1, 1, 24, {0, 0, 0, 0, 0, 0x40, 0, 0, 0x80, 0, 0, 0x20}, true},
        {"float", 3, 1, 32, floats(expected), false},
        {"extensible float", 3, 1, 32, floats(expected), true},
        {"double", 3, 1, 64, doubles, false},
        // Left and right of each frame average to the mono sample.
        {"stereo", 3, 2, 32, floats({0.25f, -0.25f, 0.25f, 0.75f, -1.0f, -1.0f, 0.0f, 0.5f}), false},
    };
    for (const auto& c : cases)
    {
        const Bytes file = Wav(c.nTag, c.nChannels, 16000, c.nBits, c.samples, c.bExtensible,
                               static_cast<uint32_t>(c.samples.size()));
        CLipSyncWavReader reader;
        ASSERT_TRUE(reader.Open(Save(file))) << c.pszName;
        EXPECT_EQ(reader.Rate(), 16000u) << c.pszName;
        EXPECT_EQ(ReadAll(reader), expected) << c.pszName;
    }
}

TEST_F(LipSyncWavReaderTest, OtherLayoutsAreLeftToTheDecoder)
{
    const Bytes two = {0, 0, 0, 0};
    const struct
    {
        const char* pszName;
        uint16_t nTag;
        uint16_t nChannels;
        uint32_t nRate;
        uint16_t nBits;
    } cases[] = {
        {"ADPCM", 2, 1, 8000, 4},        {"12-bit", 1, 1, 8000, 12},      {"16-bit float", 3, 1, 8000, 16},
        {"no channels", 1, 0, 8000, 16}, {"rate too low", 1, 1, 999, 16}, {"rate too high", 1, 1, 384001, 16},
    };
    for (const auto& c : cases)
    {
        CLipSyncWavReader reader;
        EXPECT_FALSE(reader.Open(Save(Wav(c.nTag, c.nChannels, c.nRate, c.nBits, two, false, 4))))
            << c.pszName;
    }
    CLipSyncWavReader reader;
    EXPECT_FALSE(reader.Open(m_tmp.Path() + "/missing.wav"));
    Bytes noData = Wav(1, 1, 8000, 16, {}, false, 0);
    noData.resize(noData.size() - 8);
    EXPECT_FALSE(reader.Open(Save(noData)));
}

TEST_F(LipSyncWavReaderTest, DataCutShortReadsToTheEndAndNoDataReadsNothing)
{
    // Claims 1000 bytes, holds two and a half 16-bit frames.
    CLipSyncWavReader reader;
    ASSERT_TRUE(reader.Open(Save(Wav(1, 1, 8000, 16, {0x00, 0x40, 0x00, 0xC0, 0x11}, false, 1000))));
    EXPECT_EQ(ReadAll(reader), (std::vector<float>{0.5f, -0.5f}));

    CLipSyncWavReader empty;
    ASSERT_TRUE(empty.Open(Save(Wav(1, 1, 8000, 16, {}, false, 0))));
    EXPECT_TRUE(ReadAll(empty).empty());
}

} // namespace
