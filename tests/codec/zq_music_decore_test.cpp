#include "codec/zq_music_decore.h"
#include "tests/fixtures/adif_test_stream.h"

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

OpenedStream OpenStream(std::vector<uint8_t> header)
{
    OpenedStream stream;
    header.resize(100);
    stream.info.dwFirst = 1;
    stream.info.pHeaderBuffer = header.data();
    stream.info.dwHeaderLength = 100;
    stream.info.dwSampleRate = 44100;
    stream.info.dwChannels = 2;
    stream.info.dwBlockSize = 1500;
    char szError[kMusicErrorTextChars] = {};
    stream.nResult = ZQMusicDecore(&stream.pHandle, kMusicOpen, &stream.info, szError);
    stream.info.pHeaderBuffer = nullptr;
    stream.error = szError;
    return stream;
}

// Decodes the whole file frame by frame, the input always starting at the
// next frame, into interleaved samples; the bytes each call used go to
// pConsumed.
std::vector<int16_t> DecodeAll(OpenedStream& stream, const std::vector<uint8_t>& file,
                               std::vector<size_t>* pConsumed = nullptr)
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
        EXPECT_EQ(blocks.dwOutputLength % (2 * stream.info.dwChannels), 0u);
        EXPECT_GT(blocks.dwConsumed, 0u);
        const auto* pSamples = reinterpret_cast<const int16_t*>(output.data());
        samples.insert(samples.end(), pSamples, pSamples + blocks.dwOutputLength / sizeof(int16_t));
        offset += blocks.dwConsumed;
        if (pConsumed != nullptr)
            pConsumed->push_back(blocks.dwConsumed);
    }
    return samples;
}

// Sign changes of one channel in the middle half second, which for a pure
// tone of f Hz is about f.
int ZeroCrossingsInMiddleHalfSecond(const std::vector<int16_t>& samples, DWORD channels, DWORD channel,
                                    DWORD rate)
{
    const size_t first = rate / 4;
    const size_t last = first + rate / 2;
    int crossings = 0;
    for (size_t frame = first + 1; frame < last && frame * channels + channel < samples.size(); ++frame)
    {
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
    for (DWORD channel = 0; channel < channels; ++channel)
        EXPECT_NEAR(ZeroCrossingsInMiddleHalfSecond(samples, channels, channel, rate), 440, 4);
    ZQMusicDecore(&stream.pHandle, kMusicClose, nullptr, nullptr);
}

TEST(ZQMusicDecoreTest, AdifStreamDecodesBlockByBlockInItsOwnFormat)
{
    const struct
    {
        int rate;
        int channels;
        std::string comment;
    } cases[] = {{22050, 1, ""}, {44100, 2, "a comment the header carries"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        const AdifTestStream adif = MakeAdifTestStream(c.rate, c.channels, 1.0, c.comment);
        OpenedStream stream = OpenStream(adif.bytes);
        ASSERT_EQ(stream.nResult, 0) << stream.error;
        EXPECT_EQ(stream.info.dwSampleRate, static_cast<DWORD>(c.rate));
        EXPECT_EQ(stream.info.dwChannels, static_cast<DWORD>(c.channels));
        EXPECT_EQ(stream.info.dwHeaderConsumed, adif.nHeaderBytes);
        // Each call is handed the rest of the file and uses exactly the next
        // raw block the encoder wrote, giving its 1024 samples.
        std::vector<size_t> consumed;
        const std::vector<int16_t> samples = DecodeAll(stream, adif.bytes, &consumed);
        EXPECT_EQ(consumed, adif.blockBytes);
        EXPECT_EQ(samples.size(), adif.blockBytes.size() * 1024 * c.channels);
        for (int channel = 0; channel < c.channels; ++channel)
            EXPECT_NEAR(ZeroCrossingsInMiddleHalfSecond(samples, c.channels, channel, c.rate),
                        440 * (1 + channel / 2.0), 4);
        ZQMusicDecore(&stream.pHandle, kMusicClose, nullptr, nullptr);
    }
}

TEST(ZQMusicDecoreTest, AdifHeadersThatCannotBeDecodedAreRefusedWithTheirReason)
{
    const std::vector<uint8_t> good = MakeAdifHeader(AdifHeaderFields{});
    // Cut anywhere, the header is refused; the buffer is exactly the bytes
    // given, so a read past them shows.
    for (size_t cut = 4; cut < good.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> header(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut));
        MusicStreamInfo info{};
        info.pHeaderBuffer = header.data();
        info.dwHeaderLength = static_cast<DWORD>(cut);
        char szError[kMusicErrorTextChars] = {};
        void* pHandle = nullptr;
        EXPECT_NE(ZQMusicDecore(&pHandle, kMusicOpen, &info, szError), 0);
        EXPECT_NE(std::string(szError).find("cut short"), std::string::npos) << szError;
        EXPECT_EQ(pHandle, nullptr);
    }

    const auto fields = [](auto change)
    {
        AdifHeaderFields f;
        change(f);
        return f;
    };
    const struct
    {
        const char* reason;
        AdifHeaderFields fields;
    } cases[] = {
        {"more than one program", fields([](AdifHeaderFields& f) { f.nProgramConfigs = 2; })},
        {"sampling frequency index", fields([](AdifHeaderFields& f) { f.nRateIndex = 13; })},
        {"no channels or more than 8", fields([](AdifHeaderFields& f) { f.nFrontElements = 5; })},
        {"no channels or more than 8", fields([](AdifHeaderFields& f) { f.nFrontElements = 0; })},
        {"SSR", fields([](AdifHeaderFields& f) { f.nProfile = 2; })},
        // A comment that runs past the bytes the open operation is given.
        {"comment runs past", fields([](AdifHeaderFields& f) { f.comment = std::string(200, 'c'); })},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        OpenedStream stream = OpenStream(MakeAdifHeader(c.fields));
        EXPECT_NE(stream.nResult, 0);
        EXPECT_NE(stream.error.find(c.reason), std::string::npos) << stream.error;
        EXPECT_EQ(stream.pHandle, nullptr);
    }
}

TEST(ZQMusicDecoreTest, DataThatIsNotAacFailsWithAText)
{
    OpenedStream notAac = OpenStream(std::vector<uint8_t>(100, 0x5A));
    EXPECT_NE(notAac.nResult, 0);
    EXPECT_FALSE(notAac.error.empty());
    EXPECT_EQ(notAac.pHandle, nullptr);
    std::vector<uint8_t> adif(100, 0);
    std::memcpy(adif.data(), "ADIF", 4);
    OpenedStream adifStream = OpenStream(adif);
    EXPECT_NE(adifStream.nResult, 0);
    EXPECT_NE(adifStream.error.find("ADIF"), std::string::npos) << adifStream.error;

    // A good header, then bytes that are no frame.
    OpenedStream stream = OpenStream(ReadFixture("tone_stereo_44100.aac"));
    ASSERT_EQ(stream.nResult, 0) << stream.error;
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
    EXPECT_NE(ZQMusicDecore(&pNone, kMusicDecode, &blocks, szError), 0);
    EXPECT_EQ(ZQMusicDecore(&pNone, kMusicClose, nullptr, nullptr), 0);
}
} // namespace
