// lipsync and pack-script with known words: a transcript moves the mouth
// from its phones, another language falls back to the sound with a word on
// stderr, and the option combinations that make no sense are refused.
#include "tests/e2e/tool_test_support.h"

#include <filesystem>
#include <fstream>

namespace
{

// Recorded speech that comes with a system package, so it may be absent. The first test skips
// without it; the second only passes its name to runs that must be refused on their options.
const char* const kReadBookClip =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav";
const char* const kWords = "He was not an ill-disposed young man.";

using ToolKnownWordsTest = ToolTest;

} // namespace

TEST_F(ToolKnownWordsTest, ATranscriptMovesTheMouthAndAnotherLanguageFallsBack)
{
    if (!std::filesystem::exists(kReadBookClip))
        GTEST_SKIP() << "pocketsphinx-testdata is not installed";
    // The keys made from the sound alone are the baseline: the aligned run must differ from them
    // and the German run must equal them.
    const ToolRun sound = Run({"lipsync", kReadBookClip});
    ASSERT_EQ(sound.status, 0) << sound.err;
    const ToolRun aligned = Run({"lipsync", kReadBookClip, "--text-string", kWords});
    ASSERT_EQ(aligned.status, 0) << aligned.err;
    EXPECT_EQ(aligned.err, "");
    EXPECT_NE(aligned.out, sound.out);

    // A file with a byte order mark says the same.
    std::ofstream(PathOf("words.txt")) << "\xEF\xBB\xBF" << kWords << "\n";
    // Equal output means that neither the three mark bytes nor the closing newline became part of
    // the words.
    EXPECT_EQ(Run({"lipsync", kReadBookClip, "--text", PathOf("words.txt")}).out, aligned.out);

    // Falling back is a success with a message, so the status stays 0 and the keys are the
    // baseline's.
    const ToolRun german = Run({"lipsync", kReadBookClip, "--text-string", kWords, "--language", "de"});
    EXPECT_EQ(german.status, 0);
    EXPECT_NE(german.err.find("'de' are not aligned"), std::string::npos) << german.err;
    EXPECT_EQ(german.out, sound.out);
}

TEST_F(ToolKnownWordsTest, OptionsThatDoNotGoTogetherAreRefused)
{
    const std::string out = PathOf("out.vxs");
    // Nothing here writes words.txt, so the rows naming it must be refused before it is opened.
    // Each row needs at least four entries, since the failure text below reads args[3].
    const std::vector<std::vector<std::string>> wrong = {
        {"pack-script", "-o", out, "--say", "Hi.", "--voice", kReadBookClip},
        {"pack-script", "-o", out, "--say", "Hi.", "--say-file", PathOf("words.txt")},
        {"pack-script", "-o", out, "--say-voice", "en"},
        {"pack-script", "-o", out, "--say", "Hi.", "--say-rate", "500"},
        {"pack-script", "-o", out, "--say", "Hi.", "--text-string", "Hi."},
        {"pack-script", "-o", out, "--voice", kReadBookClip, "--text-string", "Hi."},
        {"pack-script", "-o", out, "--voice", kReadBookClip, "--captions", "auto"},
        {"pack-script", "-o", out, "--voice", kReadBookClip, "--lipsync", "--language", "en"},
        {"lipsync", kReadBookClip, "--text-string", "Hi.", "--text", PathOf("words.txt")},
    };
    for (const auto& args : wrong)
    {
        const ToolRun run = Run(args);
        EXPECT_EQ(run.status, 2) << args[3] << ": " << run.err;
    }
    // The options go together here and only the voice name is unknown, which is a failed run (1),
    // not a usage error (2).
    EXPECT_EQ(Run({"pack-script", "-o", out, "--say", "Hi.", "--say-voice", "no-such-voice"}).status, 1);
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
}
