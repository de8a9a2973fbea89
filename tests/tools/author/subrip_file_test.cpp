// SubRip captions: what common writers produce is read, and a file that is
// not SubRip or a caption that does not fit is refused with its line.
#include "tools/author/subrip_file.h"
#include "tools/common/tool_error.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{

// Returns the refusal's full message, so a case can pin both the line number and the wording. If
// nothing is thrown it returns "accepted", which turns a wrongly accepted text into a readable
// mismatch. Exceptions other than CUsageError pass through and fail the test.
std::string ParseError(const std::string& text)
{
    try
    {
        ParseSubRip(text, "talk.srt");
    }
    catch (const CUsageError& error)
    {
        return error.what();
    }
    return "accepted";
}

// The fill constructor of std::string repeats one character; this repeats a whole tag. A count of
// 0 gives an empty string.
std::string Repeated(const std::string& text, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

TEST(SubRipFileTest, ReadsWhatWritersProduce)
{
    // A byte-order mark, CRLF lines, markup, a block without its number, a
    // '.' before the milliseconds, position coordinates and extra blank lines.
    const std::string text =
        "\xEF\xBB\xBF"
        "1\r\n00:00:01,250 --> 00:00:02,000\r\n<i>Hello</i>, <font color=\"red\">world</font>\r\n"
        "<b>and more</b> a<b\r\n\r\n\r\n"
        "00:01:02.003 --> 01:00:00.000 X1:1 X2:2\n\xC3\xBC"
        "ber <3\n";
    const std::vector<Caption> captions = ParseSubRip(text, "talk.srt");
    ASSERT_EQ(captions.size(), 2u);
    EXPECT_EQ(captions[0].nStartMs, 1250);
    EXPECT_EQ(captions[0].nEndMs, 2000);
    EXPECT_EQ(captions[0].strText, "Hello, world\nand more a<b");
    // With no number in the second block, the caption is placed by its time line: two lines for
    // number and times, two of text and two blank ones come before it, which makes 7.
    EXPECT_EQ(captions[1].nLine, 7);
    // 1 minute and 2.003 seconds: 60000 + 2003. The '.' must count like the ',' of the first
    // block.
    EXPECT_EQ(captions[1].nStartMs, 62003);
    EXPECT_EQ(captions[1].nEndMs, 3600000);
    // The literal is split because a hex escape takes in the hex digits that follow it, and the
    // 'b' of "ber" is one.
    EXPECT_EQ(captions[1].strText, "\xC3\xBC"
                                   "ber <3");

    const _VXDOMemComicTemplate comic = CaptionTemplate(captions[0]);
    VXComicTemplateFields fields{};
    // The template is raw bytes, so the fields are copied out rather than read through a cast
    // pointer, which would break aliasing and perhaps alignment rules.
    std::memcpy(&fields, comic.bytes, sizeof(fields));
    EXPECT_EQ(fields.nStartMs, 1250);
    EXPECT_EQ(fields.nEndMs, 2000);
    EXPECT_EQ(fields.nStyle, kComicStyleSubtitle);
    EXPECT_STREQ(fields.szText, "Hello, world\nand more a<b");
    EXPECT_EQ(fields.wIndex, 0);
    // An empty file is no error, just a list without captions.
    EXPECT_TRUE(ParseSubRip("", "talk.srt").empty());
}

TEST(SubRipFileTest, RefusesWhatIsNotSubRipOrDoesNotFit)
{
    const std::string block = "1\n00:00:01,000 --> 00:00:02,000\n";
    // The size with markup counts a line end even where the text has none: 13715 times "<b>" is
    // 41145 bytes, reported as 41146. That limit, 41144, is 8 times the 5143 bytes allowed after
    // stripping, and the 5144-byte case is one byte over the latter.
    const struct
    {
        const char* name;
        // A std::string and not a C string, because one case holds a NUL that would otherwise end
        // the text early.
        std::string text;
        std::string message;
    } cases[] = {
        {"no times", "1\nHello\n",
         "talk.srt:2: expected a caption number or a time line \"00:00:01,000 --> 00:00:02,500\""},
        {"bad minutes", "00:61:00,000 --> 00:62:00,000\nHi\n",
         "talk.srt:1: expected a caption number or a time line \"00:00:01,000 --> 00:00:02,500\""},
        {"no arrow", "00:00:01,000 00:00:02,000\nHi\n",
         "talk.srt:1: expected a caption number or a time line \"00:00:01,000 --> 00:00:02,500\""},
        {"backwards", "\n\n3\n00:00:05,000 --> 00:00:04,000\nHi\n",
         "talk.srt:4: the caption ends before it starts"},
        {"too late", "999999:00:00,000 --> 999999:00:01,000\nHi\n",
         "talk.srt:1: the caption ends after 596 hours"},
        {"latin-1",
         block + "Gr\xFC\xDF"
                 "e\n",
         "talk.srt:2: the caption's text is not UTF-8"},
        {"too long", block + std::string(5144, 'a') + "\n",
         "talk.srt:2: the caption's text is 5144 bytes; a caption holds at most 5143"},
        {"markup that strips to nothing, refused before stripping", block + Repeated("<b>", 13715),
         "talk.srt:2: the caption's text is 41146 bytes with its markup; a caption holds at most 41144"},
        {"a line of 1.6 MB of '<'", block + std::string(1600000, '<'),
         "talk.srt:2: the caption's text is 1600001 bytes with its markup; a caption holds at most 41144"},
        {"nul", block + std::string("a\0b", 3) + "\n",
         "talk.srt:2: the caption's text holds a NUL character"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseError(c.text), c.message) << c.name;
    // The longest text that fits is kept whole.
    EXPECT_EQ(ParseSubRip(block + std::string(5143, 'a'), "talk.srt")[0].strText.size(), 5143u);
    // Stray '<' before a tag stay, the tag goes, at any distance from it.
    EXPECT_EQ(ParseSubRip(block + "<<b>x<" + std::string(4000, '<') + "i>y", "talk.srt")[0].strText,
              "<x" + std::string(4000, '<') + "y");
}

} // namespace
