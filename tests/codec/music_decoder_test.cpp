/*
 * Runs the AAC to WAV conversion against a scripted library function and checks the WAV file, the
 * debug texts and the library calls that result. The fixture points a global at its FakeLibrary,
 * because the entry point is a plain function without a context argument. A test sets the fake's
 * fields, writes a source file that the fake also keeps as its stream, converts, and then reads
 * the fake's counters and the output file. A successful decode call fills its output with its own
 * number, so the bytes in the WAV show which calls were written and in what order.
 */
#include "audio/zq_wave.h"
#include "codec/music_converter.h"
#include "codec/music_decoder.h"
#include "platform/message_queue.h"
#include "tests/codec/wave_file_test_support.h"
#include "tests/fixtures/debug_capture.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// A stand-in music library: it takes a fixed number of input bytes per call,
// checks that the input starts where the stream should, and fills the
// output with the number of the call.
struct FakeLibrary
{
    // What it reports and does.
    DWORD dwChannels = 2;
    DWORD dwSampleRate = 44100;
    DWORD dwHeaderConsumed = 0;
    // At 300 bytes a call, a 3000-byte stream takes ten calls.
    DWORD dwConsumed = 300;
    // The length reported for each call. The fake fills at most 4096 bytes per channel, so a
    // larger value here is only a claim.
    DWORD dwOutputLength = 4096;
    int nFailingDecodeCall = 0; // 1-based; 0 never fails
    bool bFailOpen = false;
    bool bOverreport = false; // reports consumption past the input it was given
    std::function<void()> onDecode;

    // The stream the source file holds.
    std::vector<uint8_t> stream;

    // What it saw.
    int nOpens = 0;
    int nDecodes = 0;
    int nCloses = 0;
    // Where in the stream the next decode input must begin. The open sets it to the header bytes
    // consumed, and each successful decode moves it on.
    size_t nStreamOffset = 0;
    // Numbers of the decode calls whose input differed from the stream at nStreamOffset. It stays
    // empty as long as unused input is carried over to the next call correctly.
    std::vector<int> misplacedCalls;
    std::vector<uint8_t> header;
};

FakeLibrary* g_pFake = nullptr;
// Only its address matters: it serves as a non-null handle that decode calls must hand back.
int g_nHandleToken = 0;

// Returns 0 for success and anything else for failure; pRecord points to a different struct for
// open and for decode. It dereferences g_pFake at once, so it may only run while a fixture is
// alive.
int FakeDecore(void** ppHandle, int nOperation, void* pRecord, char* pszError)
{
    FakeLibrary& fake = *g_pFake;
    switch (nOperation)
    {
    case kMusicOpen:
    {
        ++fake.nOpens;
        auto* pInfo = static_cast<MusicStreamInfo*>(pRecord);
        // Copied, because the buffer belongs to the caller and may have changed by the time a test
        // compares it.
        fake.header.assign(pInfo->pHeaderBuffer, pInfo->pHeaderBuffer + pInfo->dwHeaderLength);
        if (fake.bFailOpen)
        {
            // *ppHandle is left untouched here, so a failed open gives the caller no stream to
            // close.
            std::snprintf(pszError, kMusicErrorTextChars, "fake: no stream");
            return 1;
        }
        *ppHandle = &g_nHandleToken;
        pInfo->dwChannels = fake.dwChannels;
        pInfo->dwSampleRate = fake.dwSampleRate;
        pInfo->dwHeaderConsumed = fake.dwHeaderConsumed;
        fake.nStreamOffset = fake.dwHeaderConsumed;
        return 0;
    }
    case kMusicDecode:
    {
        // Counted before the hook runs, so onDecode and a pump that follows the call both find
        // this call included in nDecodes. The first call is 1, which is why an nFailingDecodeCall
        // of 0 never matches.
        const int nCall = ++fake.nDecodes;
        if (fake.onDecode)
            fake.onDecode();
        if (*ppHandle != &g_nHandleToken)
            return 1;
        if (nCall == fake.nFailingDecodeCall)
        {
            std::snprintf(pszError, kMusicErrorTextChars, "fake: bad frame %d", nCall);
            return 1;
        }
        auto* pBlocks = static_cast<MusicBlockBuffers*>(pRecord);
        // Compares only bytes that both sides have: the step, the input given and the rest of the
        // stream. With 350 bytes a call on 3000 bytes, the ninth call starts at 2800 and compares
        // 200. The inner min keeps the unsigned subtraction from wrapping if the offset has passed
        // the end.
        const size_t cbCompared =
            std::min<size_t>({fake.dwConsumed, pBlocks->dwInputSize,
                              fake.stream.size() - std::min(fake.nStreamOffset, fake.stream.size())});
        if (std::memcmp(pBlocks->pInput, fake.stream.data() + fake.nStreamOffset, cbCompared) != 0)
            fake.misplacedCalls.push_back(nCall);
        // Like a parser, it never takes more than it was given.
        const DWORD cbConsumed =
            fake.bOverreport ? fake.dwConsumed : std::min(fake.dwConsumed, pBlocks->dwInputSize);
        fake.nStreamOffset += cbConsumed;
        // The fill is capped at 4096 bytes per channel, 8192 for stereo, but the length reported
        // below is not. A test can therefore claim 8193 bytes while only 8192 are written.
        std::memset(pBlocks->pOutput, nCall, std::min<DWORD>(fake.dwOutputLength, fake.dwChannels * 4096));
        pBlocks->dwOutputLength = fake.dwOutputLength;
        pBlocks->dwConsumed = cbConsumed;
        return 0;
    }
    case kMusicClose:
        ++fake.nCloses;
        *ppHandle = nullptr;
        return 0;
    default:
        return 1;
    }
}

// The period of 251 does not divide the 300-byte step or the 1500-byte block, so neighbouring
// steps start with different values: byte 0 is 0, byte 300 is 49 and byte 1500 is 245. Input taken
// from the wrong step then fails the comparison.
std::vector<uint8_t> StreamBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i % 251);
    return bytes;
}

// Makes its own m_fake the library state for the length of one test. Assigning m_fake = {} resets
// the fake in place, so the address in g_pFake stays valid.
class MusicDecoderTest : public ::testing::Test
{
protected:
    MusicDecoderTest() { g_pFake = &m_fake; }
    ~MusicDecoderTest() override { g_pFake = nullptr; }

    std::string PathOf(const std::string& name) const { return m_tmp.Path() + "/" + name; }

    // Also records the bytes as the fake's stream, so a reset of m_fake has to come before this
    // call. The temporary ofstream closes at the end of its statement, which leaves the file
    // complete before the path is used.
    std::string WriteSource(const std::vector<uint8_t>& bytes)
    {
        m_fake.stream = bytes;
        std::ofstream(PathOf("voice.aac"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return PathOf("voice.aac");
    }

    // Converts without a pump. SetSource is expected to accept even an empty or missing path, so
    // those failures must come out of Convert. The truncation flag is read only once Convert has
    // returned.
    bool Convert(const std::string& source, const std::string& destination,
                 const CVoiceBudget* pBudget = nullptr, bool* pbTruncated = nullptr)
    {
        MusicConverter converter(FakeDecore);
        converter.SetBudget(pBudget);
        EXPECT_TRUE(converter.SetSource(source.c_str()));
        const bool bConverted = converter.Convert(destination.c_str());
        if (pbTruncated != nullptr)
            *pbTruncated = converter.Truncated();
        return bConverted;
    }

    // Expected WAV data: the outputs of the given calls, in order.
    std::vector<uint8_t> OutputsOfCalls(int nFirst, int nLast) const
    {
        std::vector<uint8_t> data;
        // Calls 2 to 4 at 4096 bytes give 4096 twos, then threes, then fours, 12288 bytes in all.
        // The cast matches the fill only in the low byte, so numbers above 255 would repeat
        // earlier ones.
        for (int call = nFirst; call <= nLast; ++call)
            data.insert(data.end(), m_fake.dwOutputLength, static_cast<uint8_t>(call));
        return data;
    }

    ScopedTmpDir m_tmp;
    FakeLibrary m_fake;
};

TEST_F(MusicDecoderTest, EmptyFileFailsBeforeTheLibraryIsCalled)
{
    DebugCapture debug;
    EXPECT_FALSE(Convert(WriteSource({}), PathOf("out.wav")));
    EXPECT_EQ(debug.Texts(), std::vector<std::string>{"Failed to read AAC data"});
    EXPECT_EQ(m_fake.nOpens, 0);
}

TEST_F(MusicDecoderTest, WaveFormatIsTheStreamsAsTheLibraryReportsIt)
{
    m_fake.dwChannels = 1;
    m_fake.dwSampleRate = 22050;
    ASSERT_TRUE(Convert(WriteSource(StreamBytes(3000)), PathOf("out.wav")));
    WrittenWave wave(PathOf("out.wav"));
    ASSERT_TRUE(wave.HasLayout());
    EXPECT_EQ(wave.Channels(), 1);
    EXPECT_EQ(wave.SampleRate(), 22050u);
    EXPECT_EQ(wave.BitsPerSample(), 16);
    // One 16-bit channel makes a 2-byte frame, and 22050 such frames make 44100 bytes a second.
    EXPECT_EQ(wave.BlockAlign(), 2);
    EXPECT_EQ(wave.BytesPerSecond(), 44100u);
    // The library sees the first 100 bytes at its open.
    const std::vector<uint8_t> stream = StreamBytes(100);
    EXPECT_EQ(m_fake.header, stream);
}

TEST_F(MusicDecoderTest, FirstOutputIsDroppedAndEveryByteOfTheStreamIsDecoded)
{
    // 3000 bytes in blocks of 1500: each call sees exactly the stream bytes
    // left, so the calls go on until the last byte is used, wherever the
    // last read of the file falls.
    const struct
    {
        size_t cbStream;
        DWORD dwHeaderConsumed;
        DWORD dwConsumed;
        int nCalls;
    } cases[] = {
        {3000, 0, 300, 10},  // ten whole calls
        {3000, 0, 350, 9},   // the last call gets the 200 bytes left
        {3000, 40, 300, 10}, // 60 header bytes carried over; the last read is short
        {80, 0, 30, 3},      // shorter than the header bytes read at the start
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.cbStream << " bytes, header consumed " << c.dwHeaderConsumed
                                        << ", " << c.dwConsumed << " bytes a call");
        m_fake = {};
        m_fake.dwHeaderConsumed = c.dwHeaderConsumed;
        m_fake.dwConsumed = c.dwConsumed;
        ASSERT_TRUE(Convert(WriteSource(StreamBytes(c.cbStream)), PathOf("out.wav")));

        EXPECT_EQ(m_fake.nDecodes, c.nCalls);
        // The offset includes the header bytes consumed. With 40 of them, 2960 bytes remain: nine
        // calls of 300 and one of 260.
        EXPECT_EQ(m_fake.nStreamOffset, c.cbStream);
        EXPECT_EQ(m_fake.misplacedCalls, std::vector<int>{});
        EXPECT_EQ(m_fake.nCloses, 1);
        WrittenWave wave(PathOf("out.wav"));
        ASSERT_TRUE(wave.HasLayout());
        // Ten calls leave nine outputs, 9 * 4096 = 36864 bytes.
        EXPECT_EQ(wave.DataSize(), (c.nCalls - 1) * 4096u);
        EXPECT_EQ(wave.Data(), OutputsOfCalls(2, c.nCalls));
    }
}

TEST_F(MusicDecoderTest, VoiceIsCutWhereTheBudgetEndsAndSaysSo)
{
    // A byte of input per call, a full output buffer out of each; the budget
    // holds one second of the stream's 44100 Hz stereo, which ends inside
    // the output of call 23.
    m_fake.dwConsumed = 1;
    m_fake.dwOutputLength = 2 * 4096;
    const CVoiceBudget budget(1);
    constexpr uint64_t kBudgetBytes = 44100 * 2 * 2;
    DebugCapture debug;
    bool bTruncated = false;
    ASSERT_TRUE(Convert(WriteSource(StreamBytes(3000)), PathOf("out.wav"), &budget, &bTruncated));
    EXPECT_TRUE(bTruncated);
    // 176400 / 8192 is 21 whole outputs. One more call covers the dropped first output and another
    // supplies the last 4368 bytes, which makes 23.
    EXPECT_EQ(m_fake.nDecodes, static_cast<int>(kBudgetBytes / m_fake.dwOutputLength) + 2);
    EXPECT_EQ(std::filesystem::file_size(PathOf("out.wav")), 44u + kBudgetBytes);
    ASSERT_EQ(debug.Texts().size(), 1u);
    EXPECT_NE(debug.Texts()[0].find("longer than one load decodes"), std::string::npos);

    // A stream that fits is not cut.
    m_fake.dwOutputLength = 4;
    // 3000 calls of 4 bytes, less the first, give 11996 bytes, well inside the budget of 176400.
    ASSERT_TRUE(Convert(WriteSource(StreamBytes(3000)), PathOf("out.wav"), &budget, &bTruncated));
    EXPECT_FALSE(bTruncated);
}

TEST_F(MusicDecoderTest, DecodeFailureEndsTheStreamButTheWaveStillLoads)
{
    m_fake.nFailingDecodeCall = 5;
    DebugCapture debug;
    // An error in mid-stream still counts as a conversion: what was decoded before it is kept, and
    // the error only reaches the debug output.
    ASSERT_TRUE(Convert(WriteSource(StreamBytes(3000)), PathOf("out.wav")));
    EXPECT_EQ(debug.Texts(), std::vector<std::string>{"fake: bad frame 5"});
    EXPECT_EQ(m_fake.nDecodes, 5);
    EXPECT_EQ(m_fake.nCloses, 1);

    EXPECT_EQ(WrittenWave(PathOf("out.wav")).Data(), OutputsOfCalls(2, 4));
    CZQWave wave;
    // The header has to describe the shortened data, here three outputs or 12288 bytes, for the
    // wave class to load it with the right size.
    ASSERT_TRUE(wave.Load(PathOf("out.wav").c_str(), 0, 0xFFFFFFFF, nullptr));
    EXPECT_EQ(wave.m_dwSize, 3u * 4096);
    EXPECT_EQ(wave.m_pFormat->nChannels, 2);
}

TEST_F(MusicDecoderTest, FailuresBeforeDecodingGiveTheirTexts)
{
    const std::string source = WriteSource(StreamBytes(3000));
    const std::string badTarget = PathOf("no-folder/out.wav");
    const struct
    {
        std::string source;
        std::string destination;
        bool bFailOpen;
        std::string text;
    } cases[] = {
        {"", PathOf("out.wav"), false, "no source file"},
        {source, "", false, "no target file"},
        {PathOf("missing.aac"), PathOf("out.wav"), false, "Failed to open .aac file"},
        {source, badTarget, false, "Failed to open " + badTarget + " file"},
        {source, PathOf("out.wav"), true, "fake: no stream"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        m_fake.bFailOpen = c.bFailOpen;
        m_fake.nDecodes = 0;
        // Created anew for each case, so the comparison sees the texts of that case alone.
        DebugCapture debug;
        EXPECT_FALSE(Convert(c.source, c.destination));
        EXPECT_EQ(debug.Texts(), std::vector<std::string>{c.text});
        EXPECT_EQ(m_fake.nDecodes, 0);
    }
    // None of them opened a library stream, so none is closed.
    EXPECT_EQ(m_fake.nCloses, 0);
}

TEST_F(MusicDecoderTest, LibraryCountsBeyondItsBuffersEndTheStream)
{
    const struct
    {
        const char* name;
        DWORD dwConsumed;
        DWORD dwOutputLength;
    } cases[] = {
        {"consumed more than the block", 1501, 4096},
        {"output longer than its buffer", 300, 2 * 4096 + 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_fake = {};
        m_fake.dwConsumed = c.dwConsumed;
        m_fake.dwOutputLength = c.dwOutputLength;
        // Without this the fake would cut 1501 down to the input it was given, and the first case
        // would report a valid count.
        m_fake.bOverreport = true;
        EXPECT_TRUE(Convert(WriteSource(StreamBytes(3000)), PathOf("out.wav")));
        EXPECT_EQ(m_fake.nDecodes, 1);
        EXPECT_EQ(WrittenWave(PathOf("out.wav")).DataSize(), 0u);
    }
}

// Counts the messages dispatched to it.
class CountingWindow : public IMessageTarget
{
public:
    // Registration lasts exactly as long as the object, so no message can be routed to a destroyed
    // window.
    CountingWindow() : m_hwnd(RegisterWindowTarget(this)) {}
    ~CountingWindow() { UnregisterWindowTarget(m_hwnd); }

    LRESULT WindowProc(UINT, WPARAM, LPARAM) override
    {
        ++m_nHandled;
        return 0;
    }

    HWND m_hwnd;
    int m_nHandled = 0;
};

TEST_F(MusicDecoderTest, ThePumpRunsOnceAfterEachBlockAndTheQueueIsLeftToIt)
{
    CountingWindow window;
    ASSERT_TRUE(PostMessageA(window.m_hwnd, WM_USER, 0, 0));
    int nPumped = 0;
    std::vector<int> pumpedAtCall;
    // Runs at the start of each decode call and notes how often the pump has run so far. One pump
    // after each block means call n sees n - 1.
    m_fake.onDecode = [&] { pumpedAtCall.push_back(nPumped); };

    MusicConverter converter(FakeDecore, [&] { ++nPumped; });
    ASSERT_TRUE(converter.SetSource(WriteSource(StreamBytes(3000)).c_str()));
    ASSERT_TRUE(converter.Convert(PathOf("out.wav").c_str()));
    EXPECT_EQ(pumpedAtCall, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The converter never reads the window queue itself.
    EXPECT_EQ(window.m_nHandled, 0);
    MSG msg{};
    // Finding the message still queued shows that the zero count above is not due to a post that
    // got lost.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

    // Without a pump the conversion is the same.
    m_fake = {};
    // The reset just before restarts the call numbers at 1. Otherwise these fills would be 11 to
    // 20 and the two files could not match.
    ASSERT_TRUE(Convert(WriteSource(StreamBytes(3000)), PathOf("plain.wav")));
    EXPECT_EQ(WrittenWave(PathOf("plain.wav")).Data(), WrittenWave(PathOf("out.wav")).Data());
}

TEST_F(MusicDecoderTest, CloseFromThePumpEndsTheLoopCleanly)
{
    // Declared before the decoder and filled in after it, because the pump needs the decoder and
    // the decoder's constructor needs the pump. It also outlives the decoder, which holds a
    // reference to it through the lambda.
    std::function<void()> onPump;
    MusicDecoder decoder(FakeDecore, [&] { onPump(); });
    onPump = [&]
    {
        if (m_fake.nDecodes == 3)
            decoder.Close();
    };
    char szError[kMusicErrorTextChars] = {};
    ASSERT_EQ(decoder.Open(WriteSource(StreamBytes(3000)).c_str(), PathOf("out.wav").c_str(), szError), 0);

    EXPECT_EQ(decoder.Run(szError), 0);
    EXPECT_EQ(m_fake.nDecodes, 3);
    EXPECT_EQ(m_fake.nCloses, 1);
    // The decoder is still alive here, so the file must have been completed by the Close inside
    // the pump, not by a destructor.
    WrittenWave wave(PathOf("out.wav"));
    ASSERT_TRUE(wave.HasLayout());
    EXPECT_EQ(wave.Data(), OutputsOfCalls(2, 3));
}
} // namespace
