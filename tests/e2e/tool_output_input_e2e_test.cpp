// An output that is one of the command's inputs, by its own name, through a
// link or as a second name of the same file, is refused before anything is
// written: the input keeps its bytes and nothing new is left beside it.
#include "tests/e2e/tool_test_support.h"
#include "tests/e2e/wave_file_fixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

class ToolOutputInputTest : public ToolTest
{
protected:
    // The order matters: the script is packed from the WAV file, so that file has to exist first,
    // and the links need their targets' names. The fatal check on the pack keeps the tests from
    // running with no script.
    void SetUp() override
    {
        CChunkFileWriter model("xm0");
        model.AddJpegPicture("for", SolidJpeg(8, 8, 10, 20, 30));
        m_model = Save(model, "face.vxm");
        const ByteVector jpeg = SolidJpeg(8, 8, 10, 20, 30);
        std::ofstream(PathOf("face.jpg"), std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
        // Each line is a track, a time and four values, so this file is valid input and cannot
        // itself be the reason for a refusal.
        std::ofstream(PathOf("keys.txt")) << "0 0 0 0 0 0\n0 1000 1000 0 0 0\n";
        m_wav = SaveWavSamples(PathOf("voice.wav"), 16000, 1, std::vector<int16_t>(16000, 1000));
        m_script = PathOf("talk.vxs");
        ASSERT_EQ(Run({"pack-script", "-o", m_script, "--voice", m_wav}).status, 0);
        // The target is relative and is looked up from the link's own folder, so it finds the
        // model beside it. The link's ending is that of a picture, as the frame command would
        // write.
        fs::create_symlink("face.vxm", PathOf("face-link.png"));
        fs::create_symlink("talk.vxs", PathOf("talk-link.mp4"));
        // A hard link has no target to follow: the two names are equal, and only the identity of
        // the file on disk shows that they are one.
        fs::create_hard_link(PathOf("keys.txt"), PathOf("keys-too.vxs"));
    }

    std::string m_model;
    std::string m_wav;
    std::string m_script;
};

TEST_F(ToolOutputInputTest, AnOutputThatIsAnInputIsRefusedAndTheInputKept)
{
    // Each case pairs a command with the input it would destroy. Among them are an input hidden
    // inside smile=PATH, an option order with the output last, and outputs reached through the
    // symbolic and hard links.
    const struct
    {
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        {{"frame", m_model, m_model}, m_model},
        {{"frame", m_model, PathOf("face-link.png"), "--size", "4"}, m_model},
        {{"lipsync", m_script, "-o", m_script}, m_script},
        {{"pack-script", "-o", m_wav, "--voice", m_wav}, m_wav},
        {{"pack-script", "-o", PathOf("keys-too.vxs"), "--keys", PathOf("keys.txt")}, PathOf("keys.txt")},
        {{"pack-script", "--expression", "smile=" + PathOf("keys.txt"), "-o", PathOf("keys.txt")},
         PathOf("keys.txt")},
        {{"pack-model", "-o", PathOf("face.jpg"), "--foreground", PathOf("face.jpg")}, PathOf("face.jpg")},
        {{"voice", m_script, m_script}, m_script},
        {{"render", m_model, m_script, PathOf("talk-link.mp4")}, m_script},
    };
    // Taken once, after SetUp, because no case may add or remove a file; a leftover from one case
    // would also show in those after it.
    const std::vector<std::string> files = WorkFiles();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const ByteVector before = ReadBytes(c.input);
        const ToolRun run = Run(c.args);
        // Status 2, as for a wrong command, and not the 1 of a run that failed on its files.
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("is the input"), std::string::npos) << run.err;
        EXPECT_EQ(ReadBytes(c.input), before);
        EXPECT_EQ(WorkFiles(), files);
    }
}

TEST_F(ToolOutputInputTest, AnotherFileOfTheSameBytesIsWritten)
{
    // The only input here is keys.txt. copy.vxm exists already but is a file of its own, so it may
    // be overwritten: being there is no ground for refusal.
    fs::copy_file(m_model, PathOf("copy.vxm"));
    const ToolRun run = Run({"pack-script", "-o", PathOf("copy.vxm"), "--keys", PathOf("keys.txt")});
    EXPECT_EQ(run.status, 0) << run.err;
}

} // namespace
