// The one-machine recipe of docs/batch.md, run as written on a folder of
// presentations: every movie made, and the summary holding each job's exit
// status.
#include "tests/e2e/tool_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace
{

// The first ```sh block of the document.
std::string FirstShellBlock(const std::string& document)
{
    const std::string open = "```sh\n";
    const size_t start = document.find(open);
    if (start == std::string::npos)
        return {};
    // The search starts past the opening fence, because that fence itself begins with the same
    // three backticks. An unclosed block gives an empty string, which the caller's check for the
    // parallel command then rejects.
    const size_t end = document.find("```", start + open.size());
    return end == std::string::npos ? std::string()
                                    : document.substr(start + open.size(), end - start - open.size());
}

using BatchRecipeTest = ToolTest;

} // namespace

TEST_F(BatchRecipeTest, LocalRecipeRendersEveryPresentationAndSummarisesTheirStatus)
{
    if (std::system("command -v parallel >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU parallel is not installed";
    const std::string recipe = FirstShellBlock(ReadText(CAMEO_TEST_SOURCE_DIR "/docs/batch.md"));
    ASSERT_NE(recipe.find("parallel --will-cite"), std::string::npos) << recipe;

    // Two presentations of half a second (keys only) and one that does not load.
    const std::string folder = PathOf("shows");
    fs::create_directory(folder);
    // The temporary stream closes at the end of the statement, so the keys are on disk before the
    // tool reads them.
    std::ofstream(PathOf("keys.txt")) << "1 0 0 0 0 0\n1 500 0 0 0 0\n";
    ASSERT_EQ(Run({"pack-script", "-o", folder + "/one.vxs", "--keys", PathOf("keys.txt")}).status, 0);
    for (const std::string name : {"one", "two words", "broken"})
    {
        // "one" was packed in place above, and copy_file throws when its target exists.
        if (name != "one")
            fs::copy_file(folder + "/one.vxs", folder + "/" + name + ".vxs");
        // "broken" gets a valid script but no model here, so its job can only fail on the bad
        // model written below.
        if (name != "broken")
            fs::copy_file(CAMEO_TEST_SOURCE_DIR "/examples/demo.vxm", folder + "/" + name + ".vxm");
    }
    std::ofstream(folder + "/broken.vxm") << "not a model";
    std::ofstream(PathOf("recipe.sh")) << recipe;
    const std::string tools = fs::path(CAMEO_TOOL_PATH).parent_path().string();
    fs::create_directory(PathOf("parallel-home"));
    // The outer $PATH stays in double quotes so that the shell expands it, while the single-quoted
    // paths are taken literally and must hold no single quote.
    const std::string command = "cd '" + folder + "' && PATH='" + tools + "':\"$PATH\" PARALLEL_HOME='" +
                                PathOf("parallel-home") + "' TMPDIR='" + m_tmp.Path() + "' bash '" +
                                PathOf("recipe.sh") + "' >'" + PathOf("out.txt") + "' 2>&1";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, so the exit code is only meaningful once WIFEXITED holds.
    ASSERT_TRUE(WIFEXITED(status));
    // The recipe's last command is the summary, which succeeds.
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(PathOf("out.txt"));

    for (const std::string name : {"one", "two words"})
    {
        const ByteVector movie = ReadBytes(folder + "/" + name + ".mp4");
        // This must stop the test on a short file, as the next line reads bytes 4 to 7, where an
        // MP4 keeps its first box type.
        ASSERT_GT(movie.size(), 1000u) << name;
        EXPECT_EQ(std::string(movie.begin() + 4, movie.begin() + 8), "ftyp") << name;
    }
    EXPECT_FALSE(fs::exists(folder + "/broken.mp4"));

    std::istringstream summary(ReadText(folder + "/summary.tsv"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(summary, line);)
        lines.push_back(line);
    // Parallel jobs may finish in any order. Sorting puts status 0 before 1, and the quote of 'two
    // words' before the "o" of one.
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 3u) << ReadText(folder + "/summary.tsv");
    EXPECT_EQ(lines[0], "0\tcameo-tool render 'two words.vxm' 'two words'.vxs 'two words'.mp4 --quiet");
    EXPECT_EQ(lines[1], "0\tcameo-tool render one.vxm one.vxs one.mp4 --quiet");
    EXPECT_EQ(lines[2], "1\tcameo-tool render broken.vxm broken.vxs broken.mp4 --quiet");
    EXPECT_NE(ReadText(PathOf("out.txt")).find("broken.vxm\tcameo-tool: broken.vxm: "), std::string::npos)
        << ReadText(PathOf("out.txt"));
}
