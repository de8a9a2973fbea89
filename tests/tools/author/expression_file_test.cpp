// Expression templates from offset files: the template's bytes, and the
// files and names refused.
#include "tests/fixtures/scoped_tmpdir.h"
#include "tools/author/expression_file.h"
#include "tools/common/tool_error.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

namespace
{

// Builds an offsets array of count pairs. Pair i is [i, -i], so a swapped or shifted pair shows up
// in the values; first replaces pair 0, which lets a test put one bad entry into a file that is
// otherwise good.
std::string Offsets(int count, const std::string& first = "[0, -40]")
{
    std::string text = "{\"offsets\": [" + first;
    for (int i = 1; i < count; ++i)
        text += ", [" + std::to_string(i) + ", " + std::to_string(-i) + "]";
    return text + "]}\n";
}

class ExpressionFileTest : public ::testing::Test
{
protected:
    // The file name is fixed, so a later call in the same test overwrites the earlier file.
    std::string Save(const std::string& text)
    {
        const std::string path = m_tmp.Path() + "/smile.json";
        std::ofstream(path) << text;
        return path;
    }
    // Gives the text of the usage error, or "accepted" when there is none. Other exceptions pass
    // through and fail the test.
    std::string Error(const std::string& name, const std::string& text)
    {
        const std::string path = Save(text);
        try
        {
            ReadExpressionFile(name, path);
        }
        catch (const CUsageError& error)
        {
            const std::string message = error.what();
            // The temporary path differs from run to run, so a message that starts with it gets
            // "FILE" in its place. Messages about the name start with --expression and stay as
            // they are.
            return message.rfind(path, 0) == 0 ? "FILE" + message.substr(path.size()) : message;
        }
        return "accepted";
    }
    ScopedTmpDir m_tmp;
};

TEST_F(ExpressionFileTest, OffsetsBecomeTheTemplate)
{
    const _VXDOMemExpressionTemplate expression = ReadExpressionFile("smile", Save(Offsets(68)));
    VXExpressionTemplateFields fields{};
    // The template is a plain byte array; copying it into the field layout checks where the values
    // lie in it.
    std::memcpy(&fields, expression.bytes, sizeof(fields));
    EXPECT_STREQ(fields.szName, "smile");
    EXPECT_EQ(fields.offsets[0].dx, 0);
    EXPECT_EQ(fields.offsets[0].dy, -40);
    EXPECT_EQ(fields.offsets[67].dx, 67);
    EXPECT_EQ(fields.offsets[67].dy, -67);
    for (BYTE b : fields.reserved)
        ASSERT_EQ(b, 0);

    // Only the landmarks that move, by number.
    const _VXDOMemExpressionTemplate sparse =
        ReadExpressionFile("smile", Save("{\"offsets\": {\"48\": [-50, -30], \"54\": [50, -30]}}"));
    std::memcpy(&fields, sparse.bytes, sizeof(fields));
    // In the object form the keys choose the landmarks, and those not named get zero offsets.
    // Landmark 67 had -67 in the template before, so its zero comes from this one.
    EXPECT_EQ(fields.offsets[48].dx, -50);
    EXPECT_EQ(fields.offsets[54].dy, -30);
    EXPECT_EQ(fields.offsets[0].dx, 0);
    EXPECT_EQ(fields.offsets[67].dy, 0);
}

TEST_F(ExpressionFileTest, RefusesBadFilesAndNames)
{
    // The offsets are good in the name cases, so the name alone causes the refusal.
    EXPECT_EQ(Error("", Offsets(68)), "--expression: the name '' is not 1 to 31 bytes of UTF-8");
    EXPECT_EQ(Error(std::string(32, 'n'), Offsets(68)),
              "--expression: the name '" + std::string(32, 'n') + "' is not 1 to 31 bytes of UTF-8");
    EXPECT_EQ(Error("a\xFF", Offsets(68)), "--expression: the name 'a\xFF' is not 1 to 31 bytes of UTF-8");
    // 31 bytes is the longest name allowed; the case with 32 above is one too many.
    EXPECT_EQ(Error(std::string(31, 'n'), Offsets(68)), "accepted");
    EXPECT_EQ(Error("smile", Offsets(67)), "FILE:1: \"offsets\" holds 67 pairs, not 68");
    EXPECT_EQ(Error("smile", Offsets(68, "[0.5, 1]")),
              "FILE:1: the offset of landmark 0 is not a whole number from -32768 to 32767");
    // 40000 is a whole number but above 32767, the largest signed 16-bit value.
    EXPECT_EQ(Error("smile", Offsets(68, "[40000, 1]")),
              "FILE:1: the offset of landmark 0 is not a whole number from -32768 to 32767");
    EXPECT_EQ(Error("smile", Offsets(68, "[1]")), "FILE:1: the offset of landmark 0 is not a pair [dx, dy]");
    EXPECT_EQ(Error("smile", "{\"offset\": []}"), "FILE:1: unknown member \"offset\" (offsets)");
    EXPECT_EQ(Error("smile", "[]"), "FILE:1: expected an object {\"offsets\": [[dx, dy], ...]}");
    EXPECT_EQ(Error("smile", "{}"), "FILE:1: no \"offsets\" array or object");
    // Numbers start at 0, so 68 is the first one past the last landmark.
    EXPECT_EQ(Error("smile", "{\"offsets\": {\"68\": [1, 2]}}"),
              "FILE:1: \"68\" is not a landmark number from 0 to 67");
    // A leading zero is refused although 7 would be in range, so a landmark has one spelling only.
    EXPECT_EQ(Error("smile", "{\"offsets\": {\"07\": [1, 2]}}"),
              "FILE:1: \"07\" is not a landmark number from 0 to 67");
    EXPECT_EQ(Error("smile", "{\"offsets\": {\"7\": 1}}"),
              "FILE:1: the offset of landmark 7 is not a pair [dx, dy]");
}

} // namespace
