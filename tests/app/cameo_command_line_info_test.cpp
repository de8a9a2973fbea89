/*
 * Feeds argument lists through Parse into a CCameoCommandLineInfo and checks the record that
 * results. ExpectRecord compares the paths, flags and link together, including those a case leaves
 * at their defaults, so a field set by mistake fails too. The first test covers sorting by
 * extension and the flags, the second the exact warning for a file of another kind, the third the
 * length limits and the link texts that are refused. The last two also capture stderr around the
 * parsing.
 */
#include "app/cameo_command_line_info.h"
#include "tests/app/parse_args.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// The defaults describe a record that no argument changed, so a case names just the fields its
// arguments should set.
struct Expected
{
    std::string model = {};
    std::string script = {};
    std::string frame = {};
    std::string crop = {};
    int bLoop = 0;
    int bPlay = 0;
    const char* url = nullptr; // null: pszUrl stays null
};

void ExpectRecord(const CCameoCommandLineInfo& info, const Expected& e)
{
    EXPECT_EQ(info.m_szModelPath, e.model);
    EXPECT_EQ(info.m_szScriptPath, e.script);
    EXPECT_EQ(info.m_szFramePath, e.frame);
    EXPECT_EQ(info.m_szCropPath, e.crop);
    EXPECT_EQ(info.m_param.bLoop, e.bLoop);
    EXPECT_EQ(info.m_param.bPlay, e.bPlay);
    // No link and an empty link differ: without one pszUrl is null, while "-url:" makes it point
    // to an empty string.
    if (e.url == nullptr)
    {
        EXPECT_EQ(info.m_param.pszUrl, nullptr);
    }
    else
    {
        // Compares addresses, not text: pszUrl has to point at the record's own buffer.
        EXPECT_EQ(info.m_param.pszUrl, info.m_szUrl);
        EXPECT_STREQ(info.m_szUrl, e.url);
    }
    for (uint32_t word : info.m_param.reserved)
        EXPECT_EQ(word, 0u);
    // The base record's file name is never used.
    EXPECT_TRUE(info.m_strFileName.empty());
}

TEST(PlayerCommandLineTest, SortsFilesAndFlags)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        Expected expected;
    };
    const Case cases[] = {
        {"no arguments", {}, {}},
        {"one of each kind",
         {"a/face.vxm", "b.vxs", "skin.pak", "crop.bin"},
         {.model = "a/face.vxm", .script = "b.vxs", .frame = "skin.pak", .crop = "crop.bin"}},
        {"extension in capitals", {"FACE.VXM"}, {.model = "FACE.VXM"}},
        {"a later file of a kind replaces the earlier", {"one.vxs", "two.vxs"}, {.script = "two.vxs"}},
        {"dot only in a folder name", {"dir.vxm/face", "x.y/z"}, {}},
        {"only the last dot counts", {"face.vxm.txt", "face.txt.vxm"}, {.model = "face.txt.vxm"}},
        {"absolute path is a file", {"/home/u/face.vxm"}, {.model = "/home/u/face.vxm"}},
        {"arguments are copied as given", {"./x/../face.Vxm"}, {.model = "./x/../face.Vxm"}},
        {"loop and play in any case, one or two dashes", {"-LOOP", "--Play"}, {.bLoop = 1, .bPlay = 1}},
        {"a flag word without a dash is a file without extension", {"loop", "play"}, {}},
        {"a flag is never a file", {"-face.vxm"}, {}},
        {"unknown flags are ignored", {"-loops", "-p", "-url"}, {}},
        {"url text", {"-url:http://x/?a=%s&b"}, {.url = "http://x/?a=%s&b"}},
        {"url prefix in any case", {"--URL:Text"}, {.url = "Text"}},
        {"empty url text", {"-url:"}, {.url = ""}},
        {"a later url replaces the text", {"-url:first", "-url:second"}, {.url = "second"}},
        {"fourth character not a colon", {"-urlx:text"}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh record keeps the cases apart; arguments within one case share it, which the
        // replacement cases need.
        CCameoCommandLineInfo info;
        Parse(info, c.args);
        ExpectRecord(info, c.expected);
    }
}

TEST(PlayerCommandLineTest, NamesAFileOfAnotherKindItIgnores)
{
    CCameoCommandLineInfo info;
    testing::internal::CaptureStderr();
    Parse(info, {"face.jpg", "talk.vxs"});
    const std::string err = testing::internal::GetCapturedStderr();
    // The ignored file does not end the parsing: the script after it is still stored.
    ExpectRecord(info, {.script = "talk.vxs"});
    // Equality with the full text also shows that the accepted script adds no message.
    EXPECT_EQ(err,
              "cameo: warning: face.jpg is not a model (.vxm), script (.vxs), frame (.pak) or crop (.bin) "
              "file (ignored)\n");
}

TEST(PlayerCommandLineTest, RefusesArgumentsLongerThanTheirFieldAndLinksWithHiddenText)
{
    // With MAX_PATH at 260 this is 255 characters; ".vxm" makes 259, and the terminator takes the
    // last place. One more 'p' no longer fits.
    const std::string longest(MAX_PATH - 1 - 4, 'p');
    // Expected keeps a bare pointer into this string, so it must outlive the cases.
    const std::string longestUrl(kUrlChars - 1, 'u');
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        Expected expected;
        bool bMessage;
    };
    // \xC2\x85 is well-formed UTF-8 for U+0085 and is refused as a control, whereas \xC0\xAF is
    // never valid and \xE2\x80 lacks its third byte. A \x escape takes in every hex digit after
    // it, so text that follows one must not start with such a digit.
    const Case cases[] = {
        {"259-character path fits", {longest + ".vxm"}, {.model = longest + ".vxm"}, false},
        {"260-character path is refused, the earlier one kept",
         {"kept.vxm", longest + "p.vxm"},
         {.model = "kept.vxm"},
         true},
        {"2047-character link fits", {"-url:" + longestUrl}, {.url = longestUrl.c_str()}, false},
        {"2048-character link is refused, the earlier one kept",
         {"-url:kept", "-url:" + longestUrl + "u"},
         {.url = "kept"},
         true},
        {"a refused first link leaves no link", {"-url:" + longestUrl + "u"}, {}, true},
        {"a right-to-left override", {"-url:https://a.example/\u202Etxt.exe"}, {}, true},
        {"a C1 control", {"-url:https://a.example/\xC2\x85"}, {}, true},
        {"a zero-width space", {"-url:https://a.example/\u200B"}, {}, true},
        {"an isolate", {"-url:https://a.example/\u2067"}, {}, true},
        {"a byte order mark", {"-url:\uFEFFhttps://a.example/"}, {}, true},
        {"invalid UTF-8, the earlier link kept",
         {"-url:kept", "-url:https://a.example/\xC0\xAF"},
         {.url = "kept"},
         true},
        {"a cut sequence", {"-url:https://a.example/\xE2\x80"}, {}, true},
        {"other characters pass",
         {"-url:https://a.example/\u00E9\u2010\u202F"},
         {.url = "https://a.example/\u00E9\u2010\u202F"},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CCameoCommandLineInfo info;
        testing::internal::CaptureStderr();
        Parse(info, c.args);
        const std::string err = testing::internal::GetCapturedStderr();
        ExpectRecord(info, c.expected);
        // Checks whether there was a message, not its wording.
        EXPECT_EQ(!err.empty(), c.bMessage) << err;
    }
}

} // namespace
