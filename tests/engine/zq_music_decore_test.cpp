/*
 * Runs the music decoder through its one entry point, ZQMusicDecore, whose command argument opens,
 * decodes or closes a stream. OpenStream starts a stream from the first 100 bytes of a file and
 * keeps the handle and the reported format; DecodeAll then feeds the file frame by frame from the
 * offset the open consumed. The tests judge the samples by their length and by counting sign
 * changes, so no reference output is needed. The handle made by a successful open has to be passed
 * to close at the end.
 */
#include "engine/zq_music_decore.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Falls back to the working directory when CAMEO_SOURCE_DIR is unset. A file that cannot be opened
// gives an empty vector, not a failure here.
std::vector<uint8_t> ReadFixture(const std::string& name)
{
    const char* root = std::getenv("CAMEO_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/tests/fixtures/aac/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct OpenedStream
{
    int nResult = -1;
    void* pHandle = nullptr;
    MusicStreamInfo info{};
    std::string error;
};

// Takes the header by value because it is cut or zero-padded to exactly 100 bytes, the length
// passed to the decoder.
OpenedStream OpenStream(std::vector<uint8_t> header)
{
    OpenedStream stream;
    header.resize(100);
    stream.info.dwFirst = 1;
    stream.info.pHeaderBuffer = header.data();
    stream.info.dwHeaderLength = 100;
    stream.info.dwSampleRate = 44100;
    stream.info.dwChannels = 2;
    // The stereo test expects at least 2 * 768 = 1536 here after the open, so the call itself has
    // to raise this 1500.
    stream.info.dwBlockSize = 1500;
    char szError[kMusicErrorTextChars] = {};
    stream.nResult = ZQMusicDecore(&stream.pHandle, kMusicOpen, &stream.info, szError);
    // The header buffer dies on return, so the pointer into it is cleared before the info leaves
    // this function.
    stream.info.pHeaderBuffer = nullptr;
    stream.error = szError;
    return stream;
}

// Decodes the whole file frame by frame, the input always starting at the
// next frame, into interleaved samples.
std::vector<int16_t> DecodeAll(OpenedStream& stream, const std::vector<uint8_t>& file)
{
    const DWORD cbOutput = stream.info.dwChannels * kMusicOutputBytesPerChannel;
    std::vector<uint8_t> output(cbOutput);
    std::vector<int16_t> samples;
    size_t offset = stream.info.dwHeaderConsumed;
    while (offset < file.size())
    {
        std::vector<uint8_t> input(file.begin() + static_cast<ptrdiff_t>(offset), file.end());
        MusicBlockBuffers blocks{input.data(), static_cast<DWORD>(input.size()), output.data(), 0, 0};
        char szError[kMusicErrorTextChars] = {};
        if (ZQMusicDecore(&stream.pHandle, kMusicDecode, &blocks, szError) != 0)
        {
            ADD_FAILURE() << "decode failed at byte " << offset << ": " << szError;
            break;
        }
        EXPECT_LE(blocks.dwOutputLength, cbOutput);
        // A sample has 16 bits, so output must come in whole sets of 2 * channels bytes, 4 for
        // stereo; a partial set would swap the channels in the joined samples.
        EXPECT_EQ(blocks.dwOutputLength % (2 * stream.info.dwChannels), 0u);
        EXPECT_GT(blocks.dwConsumed, 0u);
        const auto* pSamples = reinterpret_cast<const int16_t*>(output.data());
        samples.insert(samples.end(), pSamples, pSamples + blocks.dwOutputLength / sizeof(int16_t));
        offset += blocks.dwConsumed;
    }
    return samples;
}

// Sign changes of one channel in the middle half second, which for a pure
// tone of f Hz is about f.
int ZeroCrossingsInMiddleHalfSecond(const std::vector<int16_t>& samples, DWORD channels, DWORD channel,
                                    DWORD rate)
{
    // At 44100 Hz the window runs from frame 11025 up to 33075, which leaves out the start and end
    // of the tone.
    const size_t first = rate / 4;
    const size_t last = first + rate / 2;
    int crossings = 0;
    // Starts one frame late because each step compares with the frame before; the size check ends
    // the count early when the output is short.
    for (size_t frame = first + 1; frame < last && frame * channels + channel < samples.size(); ++frame)
    {
        // Zero counts as not negative, so a crossing that lands exactly on zero gives one change,
        // not two.
        const bool before = samples[(frame - 1) * channels + channel] < 0;
        const bool now = samples[frame * channels + channel] < 0;
        crossings += before != now ? 1 : 0;
    }
    return crossings;
}

TEST(ZQMusicDecoreTest, StereoStreamDecodesToItsTwoTones)
{
    const std::vector<uint8_t> file = ReadFixture("tone_stereo_44100.aac");
    ASSERT_GT(file.size(), 1000u);
    OpenedStream stream = OpenStream(file);
    ASSERT_EQ(stream.nResult, 0) << stream.error;
    ASSERT_NE(stream.pHandle, nullptr);
    EXPECT_EQ(stream.info.dwChannels, 2u);
    EXPECT_EQ(stream.info.dwSampleRate, 44100u);
    EXPECT_EQ(stream.info.dwHeaderConsumed, 0u); // ADTS: every frame carries its header
    // One block always holds the largest frame.
    EXPECT_GE(stream.info.dwBlockSize, 2u * 768);

    const std::vector<int16_t> samples = DecodeAll(stream, file);
    const double seconds = static_cast<double>(samples.size()) / 2 / 44100;
    EXPECT_NEAR(seconds, 1.0, 0.1);
    // 440 Hz left, 660 Hz right: two sign changes per cycle in half a second.
    EXPECT_NEAR(ZeroCrossingsInMiddleHalfSecond(samples, 2, 0, 44100), 440, 4);
    EXPECT_NEAR(ZeroCrossingsInMiddleHalfSecond(samples, 2, 1, 44100), 660, 4);

    EXPECT_EQ(ZQMusicDecore(&stream.pHandle, kMusicClose, nullptr, nullptr), 0);
    EXPECT_EQ(stream.pHandle, nullptr);
}

TEST(ZQMusicDecoreTest, MonoStreamKeepsTheFormatItsOpenReported)
{
    const std::vector<uint8_t> file = ReadFixture("tone_mono_22050.aac");
    OpenedStream stream = OpenStream(file);
    ASSERT_EQ(stream.nResult, 0) << stream.error;
    const DWORD channels = stream.info.dwChannels;
    const DWORD rate = stream.info.dwSampleRate;
    // The decoder may widen a mono stream to two equal channels and double
    // a low rate for a possible SBR layer; every frame keeps what the open
    // reported (DecodeAll checks the frame sizes against it).
    ASSERT_TRUE(channels == 1 || channels == 2) << channels;
    ASSERT_TRUE(rate == 22050 || rate == 44100) << rate;

    const std::vector<int16_t> samples = DecodeAll(stream, file);
    EXPECT_NEAR(static_cast<double>(samples.size()) / channels / rate, 1.0, 0.1);
    // Both channels are checked if the stream was widened. The reported rate is passed on, so the
    // window still spans half a second when the rate was doubled.
    for (DWORD channel = 0; channel < channels; ++channel)
        EXPECT_NEAR(ZeroCrossingsInMiddleHalfSecond(samples, channels, channel, rate), 440, 4);
    ZQMusicDecore(&stream.pHandle, kMusicClose, nullptr, nullptr);
}

TEST(ZQMusicDecoreTest, DataThatIsNotAacFailsWithAText)
{
    OpenedStream notAac = OpenStream(std::vector<uint8_t>(100, 0x5A));
    EXPECT_NE(notAac.nResult, 0);
    EXPECT_FALSE(notAac.error.empty());
    EXPECT_EQ(notAac.pHandle, nullptr);
    std::vector<uint8_t> adif(100, 0);
    std::memcpy(adif.data(), "ADIF", 4);
    // ADIF is the other AAC file layout; the open refuses it, and the error text has to name it.
    OpenedStream adifStream = OpenStream(adif);
    EXPECT_NE(adifStream.nResult, 0);
    EXPECT_NE(adifStream.error.find("ADIF"), std::string::npos) << adifStream.error;

    // A good header, then bytes that are no frame.
    OpenedStream stream = OpenStream(ReadFixture("tone_stereo_44100.aac"));
    ASSERT_EQ(stream.nResult, 0) << stream.error;
    // An ADTS frame starts with twelve set bits, so 1500 zero bytes hold no frame start.
    std::vector<uint8_t> input(1500, 0);
    std::vector<uint8_t> output(2 * kMusicOutputBytesPerChannel);
    MusicBlockBuffers blocks{input.data(), 1500, output.data(), 0, 0};
    char szError[kMusicErrorTextChars] = {};
    EXPECT_NE(ZQMusicDecore(&stream.pHandle, kMusicDecode, &blocks, szError), 0);
    EXPECT_STRNE(szError, "");
    EXPECT_EQ(blocks.dwOutputLength, 0u);
    ZQMusicDecore(&stream.pHandle, kMusicClose, nullptr, nullptr);

    // Decoding and closing without an open stream.
    void* pNone = nullptr;
    // A null handle fails a decode but counts as success for a close, so a stream already closed
    // can be closed again.
    EXPECT_NE(ZQMusicDecore(&pNone, kMusicDecode, &blocks, szError), 0);
    EXPECT_EQ(ZQMusicDecore(&pNone, kMusicClose, nullptr, nullptr), 0);
}
} // namespace
