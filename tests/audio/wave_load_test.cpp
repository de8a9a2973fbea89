/*
 * Writes small WAV files into a temporary folder, runs CZQWave::Load on them and checks the return
 * value, format, data, name and reported texts. A failed load must leave the wave as it was, so
 * those tests call Prefill first and ExpectPrefilled afterwards; a stop by the observer is the
 * exception and drops the old data. One group takes its files from sox instead of the helpers,
 * which checks the loader against an independent writer.
 */
#include "audio/zq_wave.h"
#include "tests/audio/wave_test_support.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>

namespace
{

using Texts = std::vector<std::string>;

class WaveLoadTest : public testing::Test
{
protected:
    std::string Write(const char* name, const Bytes& bytes) const
    {
        const std::string path = m_tmp.Path() + "/" + name;
        WriteBytes(path, bytes);
        return path;
    }

    // Gives the wave a state a failed load must leave as it was.
    static void Prefill(CZQWave& wave)
    {
        // No file loaded over a prefilled wave has a rate of 11025, so finding that rate
        // afterwards means the old record is still there.
        FillWave(wave, PcmFormat(11025, 1, 8), Bytes{1, 2, 3});
        std::strcpy(wave.m_szName, "before");
    }

    static void ExpectPrefilled(const CZQWave& wave)
    {
        // A failed ASSERT leaves only this helper, not the calling test; it is here to keep the
        // next line from reading through a null pointer.
        ASSERT_NE(wave.m_pFormat, nullptr);
        EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, 11025u);
        EXPECT_EQ(WaveBytes(wave), (Bytes{1, 2, 3}));
        EXPECT_STREQ(wave.m_szName, "before");
    }

    ScopedTmpDir m_tmp;
    // Catches the texts of the whole test. A test that opens a ReportCapture of its own diverts
    // them from this one until the inner capture is destroyed and puts the previous sink back.
    ReportCapture m_reports;
};

TEST_F(WaveLoadTest, LoadsFormatAndData)
{
    const WAVEFORMATEX f = PcmFormat(22050, 2, 16);
    const Bytes data = Noise(1000, 3);
    Bytes chunks;
    PutChunk(chunks, "LIST", Bytes(5, 'x')); // skipped, with its pad byte
    PutChunk(chunks, "fmt ", FmtPayload(f));
    PutChunk(chunks, "fact", Bytes(4, 0));
    PutChunk(chunks, "data", data);
    const std::string path = Write("a.wav", RiffWave(chunks));

    CZQWave wave;
    std::strcpy(wave.m_szName, "ignored");
    // Format code 0 means no conversion, and a size mask with all bits set keeps every byte of the
    // data.
    ASSERT_EQ(wave.Load(path.c_str(), 0, 0xFFFFFFFF, nullptr), 1);
    ASSERT_NE(wave.m_pFormat, nullptr);
    // Only the 16 bytes stored in the file are compared; cbSize lies behind them and is checked by
    // itself.
    EXPECT_EQ(std::memcmp(wave.m_pFormat, &f, 16), 0);
    EXPECT_EQ(wave.m_pFormat->cbSize, 0);
    EXPECT_EQ(WaveBytes(wave), data);
    EXPECT_EQ(wave.m_szName[0], '\0');
    EXPECT_TRUE(m_reports.Texts().empty());

    // A record read from a file equals a built one but for the extra size.
    CZQWave built;
    built.SetStandardFormat(0x80);
    EXPECT_TRUE(wave.SameFormat(&built));
}

TEST_F(WaveLoadTest, ExtensibleFmtChunkIsReadAsItsFirstSixteenBytes)
{
    Bytes chunks;
    // A chunk of 40 bytes carries an extra size of 22 and 22 filler bytes. The loader must step
    // over them to find the data chunk, and must not take the 22 into cbSize.
    PutChunk(chunks, "fmt ", FmtPayload(PcmFormat(16000, 1, 16), 40));
    PutChunk(chunks, "data", Noise(6, 1));
    const std::string path = Write("ext.wav", RiffWave(chunks));
    CZQWave wave;
    ASSERT_EQ(wave.Load(path.c_str(), 0, 0xFFFFFFFF, nullptr), 1);
    EXPECT_EQ(wave.m_pFormat->cbSize, 0);
    EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, 16000u);
    EXPECT_EQ(WaveBytes(wave), Noise(6, 1));
}

TEST_F(WaveLoadTest, NullPathLoadsTheWavesName)
{
    const std::string path = Write("named.wav", SimpleWav(PcmFormat(8000, 1, 16), Noise(4, 2)));
    CZQWave wave;
    // The name of a new wave is empty, so there is nothing to open.
    EXPECT_EQ(wave.Load(nullptr, 0, 0xFFFFFFFF, nullptr), 0);
    EXPECT_EQ(m_reports.Texts(), Texts{"Failed to open wave file !"});
    std::strcpy(wave.m_szName, path.c_str());
    ASSERT_EQ(wave.Load(nullptr, 0, 0xFFFFFFFF, nullptr), 1);
    EXPECT_EQ(WaveBytes(wave), Noise(4, 2));
    // A successful load clears the name, so another load with a null path needs the name set
    // again.
    EXPECT_EQ(wave.m_szName[0], '\0');
}

TEST_F(WaveLoadTest, PathLongerThanTheBufferIsNotCutShort)
{
    const std::string folder = m_tmp.Path() + "/";
    // The whole path has MAX_PATH - 1 characters, the most that fit in a MAX_PATH buffer with the
    // terminator.
    const std::string fits = folder + std::string(MAX_PATH - 1 - folder.size(), 'n');
    WriteBytes(fits, SimpleWav(PcmFormat(8000, 1, 16), Noise(4, 2)));
    CZQWave wave;
    ASSERT_EQ(wave.Load(fits.c_str(), 0, 0xFFFFFFFF, nullptr), 1);
    // Cutting this path to the buffer size would give exactly the file written above, and the load
    // would wrongly succeed.
    EXPECT_EQ(wave.Load((fits + "longer").c_str(), 0, 0xFFFFFFFF, nullptr), 0);
    EXPECT_EQ(m_reports.Texts(), Texts{"Failed to open wave file !"});
}

// One fmt chunk to try. fmtBytes sets the length of the chunk apart from the fields, so short and
// long layouts can be built from the same record.
struct FormatCase
{
    const char* name;
    WORD tag;
    WORD channels;
    DWORD rate;
    WORD bits;
    size_t fmtBytes;
    const char* text; // null: loads
};

class WaveLoadFormatTest : public WaveLoadTest, public testing::WithParamInterface<FormatCase>
{
};

TEST_P(WaveLoadFormatTest, AcceptsOnlyPcmWithinTheLimits)
{
    const FormatCase c = GetParam();
    WAVEFORMATEX f = PcmFormat(c.rate, c.channels, c.bits);
    f.wFormatTag = c.tag;
    Bytes chunks;
    PutChunk(chunks, "fmt ", FmtPayload(f, c.fmtBytes));
    // 48 bytes are a whole number of frames in each accepted format, for example 8 frames of 6
    // bytes with three 16-bit channels.
    PutChunk(chunks, "data", Noise(48, 4));
    const std::string path = Write("f.wav", RiffWave(chunks));

    CZQWave wave;
    Prefill(wave);
    const int loaded = wave.Load(path.c_str(), 0, 0xFFFFFFFF, nullptr);
    if (!c.text)
    {
        EXPECT_EQ(loaded, 1);
        EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, c.rate);
        EXPECT_EQ(WaveBytes(wave), Noise(48, 4));
        EXPECT_TRUE(m_reports.Texts().empty());
        return;
    }
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(m_reports.Texts(), Texts{c.text});
    ExpectPrefilled(wave);
}

// A tag other than PCM is reported as unrecognized; a PCM format outside the limits, or a fmt
// chunk that is too short, as unsupported.
constexpr const char* kUnsupported = "Unsupported file format !";
constexpr const char* kUnrecognized = "Unrecognize file format !";

// The rate limits are tried on both sides: 8000 and 48000 load, 7999 and 48001 do not. A chunk of
// 14 bytes ends before the bits per sample. The extensible case fails because of its tag, not its
// length, since a PCM tag in a chunk of 40 bytes loads.
INSTANTIATE_TEST_SUITE_P(Cases, WaveLoadFormatTest,
                         testing::Values(FormatCase{"Rate8000", 1, 1, 8000, 16, 16, nullptr},
                                         FormatCase{"Rate48000", 1, 2, 48000, 8, 16, nullptr},
                                         FormatCase{"FmtOf18", 1, 1, 44100, 16, 18, nullptr},
                                         FormatCase{"ThreeChannels", 1, 3, 22050, 16, 16, nullptr},
                                         FormatCase{"Rate7999", 1, 1, 7999, 16, 16, kUnsupported},
                                         FormatCase{"Rate48001", 1, 1, 48001, 16, 16, kUnsupported},
                                         FormatCase{"Bits24", 1, 1, 44100, 24, 16, kUnsupported},
                                         FormatCase{"Bits4", 1, 1, 44100, 4, 16, kUnsupported},
                                         FormatCase{"NoChannels", 1, 0, 44100, 16, 16, kUnsupported},
                                         FormatCase{"FmtOf14", 1, 1, 44100, 16, 14, kUnsupported},
                                         FormatCase{"Float", 3, 1, 44100, 16, 16, kUnrecognized},
                                         FormatCase{"Extensible", 0xFFFE, 2, 44100, 16, 40, kUnrecognized}),
                         [](const testing::TestParamInfo<FormatCase>& info)
                         { return std::string(info.param.name); });

TEST_F(WaveLoadTest, BrokenFilesFailWithTheirTextAndLeaveTheWave)
{
    const WAVEFORMATEX f = PcmFormat(22050, 1, 16);
    const Bytes fmt = FmtPayload(f);

    Bytes notRiff = SimpleWav(f, Noise(4, 0));
    std::memcpy(notRiff.data(), "RIFX", 4);
    Bytes otherForm = SimpleWav(f, Noise(4, 0));
    // The form type follows the 4-byte tag and the 4-byte size, hence offset 8.
    std::memcpy(otherForm.data() + 8, "AVI ", 4);
    Bytes noFmt;
    PutChunk(noFmt, "data", Noise(4, 0));
    // The fmt chunk claims 16 bytes, the file ends after 10.
    Bytes shortFmt;
    PutTag(shortFmt, "RIFF");
    // Built by hand so that the RIFF size still counts the full chunk: 4 for the form type, 8 for
    // the chunk header and 16 for the payload.
    PutU32(shortFmt, 4 + 8 + 16);
    PutTag(shortFmt, "WAVE");
    PutTag(shortFmt, "fmt ");
    PutU32(shortFmt, 16);
    shortFmt.insert(shortFmt.end(), fmt.begin(), fmt.begin() + 10);
    Bytes noData;
    PutChunk(noData, "fmt ", fmt);
    // Data before fmt is not found after it.
    Bytes dataFirst;
    PutChunk(dataFirst, "data", Noise(4, 0));
    PutChunk(dataFirst, "fmt ", fmt);
    // A data chunk that claims more than the file holds.
    Bytes overlong;
    PutChunk(overlong, "fmt ", fmt);
    // One byte too many is enough to fail; a partial read must not pass as a shorter sound.
    PutChunk(overlong, "data", Noise(100, 0), 101);
    Bytes absurd;
    PutChunk(absurd, "fmt ", fmt);
    // A size near the 32-bit limit must end in the same read error as a small excess.
    PutChunk(absurd, "data", Noise(100, 0), 0xFFFFFFF0);

    // The text tells at which step the load gave up, so each broken file is paired with the one it
    // must produce.
    const struct
    {
        const char* name;
        Bytes file;
        const char* text;
    } cases[] = {
        {"notriff", notRiff, "Failed to descend \"WAVE\" chunk !"},
        {"otherform", otherForm, "Failed to descend \"WAVE\" chunk !"},
        {"empty", Bytes{}, "Failed to descend \"WAVE\" chunk !"},
        {"nofmt", RiffWave(noFmt), "Failed to descend \"fmt \" chunk !"},
        {"shortfmt", shortFmt, "Failed to read format chunk !"},
        {"nodata", RiffWave(noData), "Failed to descend \"data\" chunk !"},
        {"datafirst", RiffWave(dataFirst), "Failed to descend \"data\" chunk !"},
        {"overlong", RiffWave(overlong), "Failed in reading data !"},
        {"absurd", RiffWave(absurd), "Failed in reading data !"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A capture per round keeps the texts of one case out of the next comparison.
        ReportCapture reports;
        const std::string path = Write(c.name, c.file);
        CZQWave wave;
        Prefill(wave);
        EXPECT_EQ(wave.Load(path.c_str(), 0, 0xFFFFFFFF, nullptr), 0);
        EXPECT_EQ(reports.Texts(), Texts{c.text});
        ExpectPrefilled(wave);
    }

    ReportCapture reports;
    CZQWave wave;
    Prefill(wave);
    EXPECT_EQ(wave.Load((m_tmp.Path() + "/missing.wav").c_str(), 0, 0xFFFFFFFF, nullptr), 0);
    EXPECT_EQ(reports.Texts(), Texts{"Failed to open wave file !"});
    ExpectPrefilled(wave);
}

TEST_F(WaveLoadTest, EmptyDataFailsSilently)
{
    const std::string path = Write("empty.wav", SimpleWav(PcmFormat(22050, 1, 16), Bytes{}));
    CZQWave wave;
    Prefill(wave);
    EXPECT_EQ(wave.Load(path.c_str(), 0, 0xFFFFFFFF, nullptr), 0);
    EXPECT_TRUE(m_reports.Texts().empty());
    ExpectPrefilled(wave);

    // A size mask that leaves nothing is the same case.
    const std::string some = Write("some.wav", SimpleWav(PcmFormat(22050, 1, 16), Noise(6, 0)));
    // The data size is masked with the third argument: 6 & 1 = 0, so no bytes are left to load.
    EXPECT_EQ(wave.Load(some.c_str(), 0, 0x1, nullptr), 0);
    ExpectPrefilled(wave);
}

TEST_F(WaveLoadTest, SizeMaskCutsTheData)
{
    const std::string path = Write("m.wav", SimpleWav(PcmFormat(22050, 1, 16), Noise(100, 5)));
    CZQWave wave;
    // 100 & ~0x3F = 64, so the size is rounded down to a multiple of 64 and the first 64 bytes are
    // kept.
    ASSERT_EQ(wave.Load(path.c_str(), 0, ~DWORD{0x3F}, nullptr), 1);
    const Bytes all = Noise(100, 5);
    EXPECT_EQ(WaveBytes(wave), Bytes(all.begin(), all.begin() + 64));
}

TEST_F(WaveLoadTest, ObserverFollowsThePiecesRead)
{
    const Bytes data = Noise(20000, 6);
    const std::string path = Write("p.wav", SimpleWav(PcmFormat(44100, 2, 16), data));
    CZQWave wave;
    RecordingProgress progress;
    ASSERT_EQ(wave.Load(path.c_str(), 0, 0xFFFFFFFF, &progress), 1);
    constexpr int M = RecordingProgress::kStateMark;
    // The percentages fit pieces of 8192 bytes, rounded down: 8192 of 20000 is 40, 16384 is 81,
    // and the last, shorter piece gives 100. The starting 0 comes without a state query; after
    // each piece the percentage is set first and the state is asked next.
    EXPECT_EQ(progress.m_events, (std::vector<int>{0, 40, M, 81, M, 100, M}));
    EXPECT_EQ(WaveBytes(wave), data);
}

TEST_F(WaveLoadTest, ObserverStopLeavesTheWaveCleared)
{
    const std::string path = Write("s.wav", SimpleWav(PcmFormat(44100, 2, 16), Noise(20000, 6)));
    CZQWave wave;
    Prefill(wave);
    // The first query is answered with 0 and the second with stop, so the load ends after the
    // second piece, at 81 percent.
    RecordingProgress progress(1);
    EXPECT_EQ(wave.Load(path.c_str(), 0, 0xFFFFFFFF, &progress), 0);
    constexpr int M = RecordingProgress::kStateMark;
    EXPECT_EQ(progress.m_events, (std::vector<int>{0, 40, M, 81, M}));
    EXPECT_TRUE(m_reports.Texts().empty());
    // The old data and name are gone, but the old format record stays. A stop is not an error, so
    // no text is reported.
    EXPECT_EQ(wave.m_pData, nullptr);
    EXPECT_EQ(wave.m_dwSize, 0u);
    EXPECT_EQ(wave.m_szName[0], '\0');
    ASSERT_NE(wave.m_pFormat, nullptr);
    EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, 11025u);
}

TEST_F(WaveLoadTest, FormatCodeConvertsAfterReading)
{
    const Bytes data = Noise(4000, 7);
    const std::string path = Write("c.wav", SimpleWav(PcmFormat(44100, 2, 16), data));
    CZQWave source;
    FillWave(source, PcmFormat(44100, 2, 16), data);
    // The same bytes converted in memory give the expected result. ConvertTo returns a new wave
    // that the caller must delete, so a unique_ptr takes it.
    const std::unique_ptr<CZQWave> expected(source.ConvertTo(0x10, 0xFFFFFFFF, nullptr));
    ASSERT_NE(expected, nullptr);

    CZQWave wave;
    ASSERT_EQ(wave.Load(path.c_str(), 0x10, 0xFFFFFFFF, nullptr), 1);
    EXPECT_TRUE(wave.SameFormat(expected.get()));
    // A converted wave has a built record with an extra size of 18, where a plain load leaves 0.
    EXPECT_EQ(wave.m_pFormat->cbSize, 18);
    EXPECT_EQ(WaveBytes(wave), WaveBytes(*expected));

    ReportCapture reports;
    Prefill(wave);
    // The file itself is good and 0x3 is not a single format code, so the failure comes from the
    // conversion. The wave must still hold its old content.
    EXPECT_EQ(wave.Load(path.c_str(), 0x3, 0xFFFFFFFF, nullptr), 0);
    EXPECT_EQ(reports.Texts(), Texts{"Failed in converting reading object to specified wave format !"});
    ExpectPrefilled(wave);
}

struct SoxCase
{
    DWORD rate;
    WORD channels;
    WORD bits;
};

class WaveLoadSoxTest : public WaveLoadTest, public testing::WithParamInterface<SoxCase>
{
};

// Files written by an independent tool load with their format, and their
// samples equal the tool's own raw output of the same file.
TEST_P(WaveLoadSoxTest, LoadsFilesWrittenBySox)
{
    // The shell lookup fails when the tool is not installed; the test is then skipped rather than
    // failed.
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed";
    const SoxCase c = GetParam();
    const std::string wav = m_tmp.Path() + "/sox.wav";
    const std::string raw = m_tmp.Path() + "/sox.raw";
    // Makes 0.3 seconds of a sine sweep from 300 to 2000 Hz without an input file. The quotes keep
    // a folder name with spaces in one piece.
    const std::string make = "sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                             " -b " + std::to_string(c.bits) + " '" + wav +
                             "' synth 0.3 sine 300-2000 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    ASSERT_EQ(std::system(("sox '" + wav + "' -t raw '" + raw + "' 2>/dev/null").c_str()), 0);
    std::ifstream in(raw, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes samples((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    CZQWave wave;
    ASSERT_EQ(wave.Load(wav.c_str(), 0, 0xFFFFFFFF, nullptr), 1);
    EXPECT_EQ(wave.m_pFormat->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, c.rate);
    EXPECT_EQ(wave.m_pFormat->nChannels, c.channels);
    EXPECT_EQ(wave.m_pFormat->wBitsPerSample, c.bits);
    EXPECT_EQ(wave.m_pFormat->nBlockAlign, c.channels * c.bits / 8);
    // 0.3 seconds in whole numbers: 22050 * 3 / 10 = 6615 frames, times 2 channels of 16 bits
    // gives 26460 bytes.
    EXPECT_EQ(wave.m_dwSize, static_cast<DWORD>(c.rate * 3 / 10) * c.channels * c.bits / 8);
    EXPECT_EQ(WaveBytes(wave), samples);
}

// Covers both sample sizes and both mono and stereo, with the lowest and the highest rate that
// Load accepts.
INSTANTIATE_TEST_SUITE_P(Formats, WaveLoadSoxTest,
                         testing::Values(SoxCase{22050, 2, 16}, SoxCase{8000, 1, 8}, SoxCase{48000, 1, 16}));

} // namespace
