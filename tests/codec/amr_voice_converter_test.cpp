#include "codec/amr_voice_converter.h"
#include "codec/conversion_loop.h"
#include "codec/converter_files.h"
#include "codec/wave_file_writer.h"
#include "tests/codec/amr_test_stream.h"
#include "tests/codec/wave_file_test_support.h"
#include "tests/fixtures/debug_capture.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
class AmrVoiceConverterTest : public ::testing::Test
{
protected:
    std::string PathOf(const std::string& name) const { return m_tmp.Path() + "/" + name; }

    // Every call overwrites the same voice.amr. The stream is a temporary, so it is flushed and
    // closed at the end of the statement, before the path is handed to a converter.
    std::string WriteSource(const std::vector<uint8_t>& bytes)
    {
        std::ofstream(PathOf("voice.amr"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return PathOf("voice.amr");
    }

    // Uses a new converter per call, so nothing carries over between conversions. The budget is
    // set before converting and the truncation flag is read after it. SetSource is expected to
    // accept even an empty or missing path; such errors show only in the result of Convert.
    bool Convert(const std::string& source, const std::string& destination,
                 const CVoiceBudget* pBudget = nullptr, bool* pbTruncated = nullptr)
    {
        AmrVoiceConverter converter;
        converter.SetBudget(pBudget);
        EXPECT_TRUE(converter.SetSource(source.c_str()));
        const bool bConverted = converter.Convert(destination.c_str());
        if (pbTruncated != nullptr)
            *pbTruncated = converter.Truncated();
        return bConverted;
    }

    ScopedTmpDir m_tmp;
};

TEST_F(AmrVoiceConverterTest, FramesGive160SamplesEachInAn8kMonoWave)
{
    const std::vector<uint8_t> frame = EncodeAmr122Frames(1);
    ASSERT_EQ(frame.size(), static_cast<size_t>(kAmr122FrameBytes));
    ASSERT_EQ(frame[0], 0x3C);
    // Type 15 (no data) is a lone header byte and still yields a frame.
    std::vector<uint8_t> sevenFifteenSeven = frame;
    // The type sits in bits 3 to 6 of the header byte: 0x3C >> 3 gives 7, and 0x7C >> 3 gives 15.
    sevenFifteenSeven.push_back(0x7C);
    sevenFifteenSeven.insert(sevenFifteenSeven.end(), frame.begin(), frame.end());

    const struct
    {
        const char* name;
        std::vector<uint8_t> frames;
        // Each frame yields 160 samples of two bytes, so 320 bytes per frame and 960 for three.
        uint32_t dataSize;
    } cases[] = {
        {"magic only", {}, 0},
        {"one 12.2 kbit/s frame", frame, 320},
        {"types 7, 15, 7", sevenFifteenSeven, 960},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DebugCapture debug;
        ASSERT_TRUE(Convert(WriteSource(AmrFile(c.frames)), PathOf("out.wav")));
        WrittenWave wave(PathOf("out.wav"));
        ASSERT_TRUE(wave.HasLayout());
        EXPECT_EQ(wave.DataSize(), c.dataSize);
        EXPECT_EQ(wave.bytes.size(), 44 + c.dataSize);
        EXPECT_EQ(wave.Channels(), 1);
        EXPECT_EQ(wave.SampleRate(), 8000u);
        EXPECT_EQ(wave.BitsPerSample(), 16);
        EXPECT_EQ(wave.BlockAlign(), 2);
        EXPECT_EQ(wave.BytesPerSecond(), 16000u);
        EXPECT_TRUE(debug.Texts().empty());
    }
}

TEST_F(AmrVoiceConverterTest, DecodedVoiceEqualsTheLibrarysOwnDecoding)
{
    // Every speech mode in turn, then a long 12.2 kbit/s run: a wrong
    // payload size anywhere would put the frames out of step.
    std::vector<Mode> modes = {MR475, MR515, MR59, MR67, MR74, MR795, MR102, MR122};
    modes.insert(modes.end(), 100, MR122);
    const AmrFrames frames = EncodeAmrFrames(modes);
    // One decoder takes the frames in order, because decoding a frame depends on the ones before
    // it.
    const std::vector<int16_t> expected = DecodeAmrDirectly(frames);
    ASSERT_TRUE(Convert(WriteSource(AmrFile(Concatenate(frames))), PathOf("out.wav")));

    WrittenWave wave(PathOf("out.wav"));
    ASSERT_TRUE(wave.HasLayout());
    // Must stop the test on a mismatch: the memcpy below copies DataSize() bytes into a buffer
    // sized from the expected samples.
    ASSERT_EQ(wave.DataSize(), expected.size() * sizeof(int16_t));
    std::vector<int16_t> decoded(expected.size());
    std::memcpy(decoded.data(), wave.Data().data(), wave.DataSize());
    EXPECT_EQ(decoded, expected);
}

TEST_F(AmrVoiceConverterTest, ShortLastPayloadIsStillDecoded)
{
    std::vector<uint8_t> frames = EncodeAmr122Frames(3);
    // Three frames take 96 bytes; cutting 10 leaves the last with its header and 21 of its 31
    // payload bytes, and it still counts as a full frame of output.
    frames.resize(frames.size() - 10);
    ASSERT_TRUE(Convert(WriteSource(AmrFile(frames)), PathOf("out.wav")));
    EXPECT_EQ(WrittenWave(PathOf("out.wav")).DataSize(), 3u * 320);
}

TEST_F(AmrVoiceConverterTest, VoiceIsCutWhereTheBudgetEndsAndSaysSo)
{
    // One byte per frame (type 15, no data) stands for 320 bytes of samples;
    // a budget of two seconds at 8000 Hz holds exactly 100 frames.
    const CVoiceBudget budget(2);
    const std::vector<uint8_t> frames(150, 0x7C);
    DebugCapture debug;
    bool bTruncated = false;
    ASSERT_TRUE(Convert(WriteSource(AmrFile(frames)), PathOf("out.wav"), &budget, &bTruncated));
    EXPECT_TRUE(bTruncated);
    EXPECT_EQ(std::filesystem::file_size(PathOf("out.wav")), 44u + 100 * 320);
    // One message covers all 50 dropped frames.
    ASSERT_EQ(debug.Texts().size(), 1u);
    EXPECT_NE(debug.Texts()[0].find("longer than one load decodes"), std::string::npos);

    // Exactly the budget's length is not a cut.
    ASSERT_TRUE(Convert(WriteSource(AmrFile(std::vector<uint8_t>(100, 0x7C))), PathOf("out.wav"), &budget,
                        &bTruncated));
    // Convert wrote the flag again from a new converter, so this is not left over from the first
    // run.
    EXPECT_FALSE(bTruncated);
}

TEST_F(AmrVoiceConverterTest, OutputPastAThousandTimesTheCodedSizeFailsTheConversion)
{
    // 10 coded bytes allow 10000 decoded ones: ten blocks of 1000, not
    // eleven, and the eleventh is not written in part.
    std::ofstream(PathOf("coded.bin"), std::ios::binary).write("0123456789", 10);
    const UniqueStdioFile coded(std::fopen(PathOf("coded.bin").c_str(), "rb"));
    ASSERT_TRUE(coded);
    const WAVEFORMATEX format = MakePcmFormat(1, 8000, 16);
    WaveFileWriter writer;
    ASSERT_EQ(writer.Open(PathOf("out.wav").c_str(), &format), S_OK);
    CVoiceOutputCap cap;
    cap.SetCodedFile(coded.get());
    cap.Start(8000, 1);
    const std::vector<BYTE> block(1000, 1);
    DebugCapture debug;
    int written = 0;
    while (written < 20 && cap.Write(writer, DWORD(block.size()), block.data()))
        ++written;
    EXPECT_EQ(written, 10);
    EXPECT_EQ(writer.GetDataBytes(), 10000u);
    EXPECT_FALSE(cap.Truncated());
    char error[kConverterErrorChars] = {};
    ASSERT_TRUE(cap.OverCodedBound(error, sizeof error));
    EXPECT_STREQ(error, "the voice decodes to more than 1000 times its 10 bytes");
    writer.Close();

    // AMR of silence frames, one byte each for 320 decoded, stays within it.
    ASSERT_TRUE(Convert(WriteSource(AmrFile(std::vector<uint8_t>(500, 0x7C))), PathOf("out.wav")));
    EXPECT_EQ(std::filesystem::file_size(PathOf("out.wav")), 44u + 500 * 320);
}

TEST_F(AmrVoiceConverterTest, WrongMagicIsReportedOnStandardErrorAndFails)
{
    const std::string source = WriteSource({'#', '!', 'A', 'M', 'R', '-', 'W', 'B', '\n', 0x3C});
    DebugCapture debug;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Convert(source, PathOf("out.wav")));
    // Six bytes are compared, the length of the expected magic, and the message quotes the six
    // that were read: the sixth is '-' where a newline belongs.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Invalid magic number: #!AMR-\n");
    EXPECT_EQ(debug.Texts(), std::vector<std::string>{""});
    // The target has already been created when the magic is checked, so an empty file without a
    // WAV header stays behind.
    EXPECT_EQ(std::filesystem::file_size(PathOf("out.wav")), 0u);
}

TEST_F(AmrVoiceConverterTest, OpenFailuresGiveTheirTexts)
{
    const std::string source = WriteSource(AmrFile(EncodeAmr122Frames(1)));
    // The parent folder does not exist, so the target cannot be created although the source is
    // valid.
    const std::string badTarget = PathOf("no-folder/out.wav");
    const struct
    {
        std::string source;
        std::string destination;
        std::string text;
    } cases[] = {
        {"", PathOf("out.wav"), "no source file"},
        {source, "", "no target file"},
        {PathOf("missing.amr"), PathOf("out.wav"), ""},
        {source, badTarget, "Failed to open " + badTarget + " file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        DebugCapture debug;
        EXPECT_FALSE(Convert(c.source, c.destination));
        EXPECT_EQ(debug.Texts(), std::vector<std::string>{c.text});
        // A bad source is noticed before the target is opened, so no empty output file appears,
        // unlike with a wrong magic.
        EXPECT_FALSE(std::filesystem::exists(PathOf("out.wav")));
    }
}

} // namespace
