// Recognising and encoding the voice a script is packed with.
#include "tests/codec/amr_test_stream.h"
#include "tests/fixtures/chunk_file_writer.h"
#include "tests/fixtures/scoped_tmpdir.h"
#include "tools/author/voice_input.h"
#include "tools/common/tool_error.h"

#include <gtest/gtest.h>

namespace
{

TEST(VoiceInputTest, EncodesOneFramePerStartedBlockOf160Samples)
{
    const std::vector<int16_t> samples(161, 1000);
    const std::vector<uint8_t> amr = EncodeAmrNb(samples.data(), samples.size());
    ASSERT_EQ(amr.size(), 6u + 2 * kAmr122FrameBytes);
    EXPECT_EQ(std::string(amr.begin(), amr.begin() + 6), kAmrMagic);
    // Frame header: type 7 (12.2 kbit/s) with the quality bit.
    EXPECT_EQ(amr[6], 0x3C);
    EXPECT_EQ(EncodeAmrNb(nullptr, 0).size(), 6u);
}

TEST(VoiceInputTest, TellsFilesApartByContent)
{
    ScopedTmpDir tmp;
    const ByteVector amr = AmrFile(EncodeAmr122Frames(2));
    const ByteVector adts = {0xFF, 0xF1, 0x50, 0x80, 0x01, 0x7F, 0xFC};
    struct Case
    {
        const char* name;
        ByteVector bytes;
        bool accepted;
        VoiceCodecType codec;
    };
    const Case cases[] = {
        {"voice.wav", amr, true, VoiceCodecType::Amr}, // the name does not matter
        {"a.bin", adts, true, VoiceCodecType::Music},
        {"mp3", {0xFF, 0xFB, 0x90, 0x64}, false, {}},
        // An AMR-WB file without frames: FFmpeg reads it, but it holds no audio.
        {"wide", ByteVector{'#', '!', 'A', 'M', 'R', '-', 'W', 'B', '\n'}, false, {}},
        {"riff", ByteVector{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, false, {}},
        {"empty", {}, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.Path() + "/" + c.name;
        WriteFileBytes(path, c.bytes);
        if (!c.accepted)
        {
            EXPECT_THROW(ReadVoiceInput(path), CToolError);
            continue;
        }
        const VoiceInput voice = ReadVoiceInput(path);
        EXPECT_EQ(voice.codec, c.codec);
        EXPECT_EQ(voice.data, c.bytes);
    }
}

} // namespace
