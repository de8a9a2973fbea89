// The text inputs and options of the pack commands.
#include "tests/fixtures/chunk_file_writer.h"
#include "tests/fixtures/scoped_tmpdir.h"
#include "tools/common/command_args.h"
#include "tools/common/number_text.h"
#include "tools/common/tool_error.h"

#include <gtest/gtest.h>

namespace
{

// These tests cover number files and command options. SaveText puts text into a temporary file,
// which ReadNumberLines turns into values with line numbers or refuses with an error. The option
// tests hand argument lists and option specs straight to CCommandArgs, with no file involved. The
// path is the same on each call, so a later text in one test replaces the earlier one.
std::string SaveText(const ScopedTmpDir& tmp, const std::string& text)
{
    const std::string path = tmp.Path() + "/numbers.txt";
    WriteFileBytes(path, ByteVector(text.begin(), text.end()));
    return path;
}

TEST(NumberTextTest, ReadsNumberLinesWithTheirLineNumbers)
{
    ScopedTmpDir tmp;
    const std::string path = SaveText(tmp, "# head\n1 -2\t+3\r\n\n   \n4 # tail\n-9223372036854775808");
    const std::vector<NumberLine> lines = ReadNumberLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].nLine, 2);
    EXPECT_EQ(lines[0].values, (std::vector<int64_t>{1, -2, 3}));
    EXPECT_EQ(lines[1].nLine, 5);
    EXPECT_EQ(lines[1].values, (std::vector<int64_t>{4}));
    EXPECT_EQ(lines[2].values, (std::vector<int64_t>{INT64_MIN}));
}

TEST(NumberTextTest, RefusesWhatIsNotAWholeNumber)
{
    ScopedTmpDir tmp;
    for (const char* text : {"1 2x", "0x10", "1.5", "99999999999999999999", "- 1"})
    {
        const std::string path = SaveText(tmp, std::string("7\n") + text + "\n");
        try
        {
            ReadNumberLines(path);
            ADD_FAILURE() << text << " was taken";
        }
        catch (const CUsageError& error)
        {
            EXPECT_EQ(std::string(error.what()).rfind(path + ":2: '", 0), 0u) << error.what();
        }
    }
    EXPECT_THROW(ReadNumberLines(tmp.Path() + "/missing.txt"), CToolError);
    // The upper bound is itself allowed: 5 passes for 0 to 5, 6 throws.
    EXPECT_EQ(CheckRange("f", 1, "x", 5, 0, 5), 5);
    EXPECT_THROW(CheckRange("f", 1, "x", 6, 0, 5), CUsageError);
}

TEST(CommandArgsTest, TakesOptionsInEveryForm)
{
    // Only the first equals sign splits an option from its value, so --sample=1=x.png gives
    // 1=x.png. After -- even --weights is an operand.
    const CCommandArgs parsed(
        {"-o", "out", "a", "--sample=1=x.png", "--sample", "2=y.png", "--", "--weights"},
        {{"-o", false}, {"--sample", true}, {"--weights", false}});
    EXPECT_FALSE(parsed.HelpAsked());
    EXPECT_EQ(*parsed.Value("-o"), "out");
    EXPECT_EQ(parsed.Values("--sample"), (std::vector<std::string>{"1=x.png", "2=y.png"}));
    EXPECT_EQ(parsed.Value("--weights"), nullptr);
    EXPECT_EQ(parsed.Operands(), (std::vector<std::string>{"a", "--weights"}));
    EXPECT_TRUE(CCommandArgs({"x", "--help"}, {}).HelpAsked());
    EXPECT_EQ(CCommandArgs({"-"}, {}).Operands(), std::vector<std::string>{"-"});
}

TEST(CommandArgsTest, RefusesUnknownMissingAndRepeatedOptions)
{
    const std::vector<OptionSpec> specs = {{"-o", false}};
    // In turn: an unknown long option, a missing value, a repeat of an option whose spec says
    // false, and an unknown short option.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--bogus", "1"}, {"-o"}, {"-o", "a", "-o", "b"}, {"-x"}})
        EXPECT_THROW(CCommandArgs(args, specs), CUsageError) << args[0];
}

} // namespace
