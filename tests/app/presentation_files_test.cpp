/*
 * Checks the steps between the command line and the loading of a presentation: finding the missing
 * model or script beside the given one, making the window title, and reading the window options.
 * Pairing is tested against real files, folders and links in a scratch folder, since its result
 * depends on what exists and can be read. Arguments go through the same parser as in the
 * application, and pairing then fills the empty path in the same record.
 */
#include "app/cameo_command_line_info.h"
#include "app/presentation_pairing.h"
#include "app/presentation_title.h"
#include "tests/app/parse_args.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The temporary stream is closed at the end of the statement, so the file is complete on return.
// An existing file is overwritten.
void Touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

TEST(PresentationPairing, FindsTheOtherHalfBesideTheGivenFile)
{
    ScopedTmpDir tmp;
    const std::string dir = tmp.Path() + "/";
    Touch(dir + "talk.vxm");
    Touch(dir + "talk.vxs");
    Touch(dir + "Mixed.VXM");
    Touch(dir + "Mixed.Vxs");
    // Two scripts match this model when case is ignored. They are separate files only on a
    // case-sensitive file system, which this test therefore needs.
    Touch(dir + "both.vxm");
    Touch(dir + "both.VXS");
    Touch(dir + "both.vxs");
    Touch(dir + "alone.vxm");
    Touch(dir + "other.vxs");
    fs::create_directory(dir + "folder.vxs");
    Touch(dir + "folder.vxm");
    fs::create_directory(dir + "elsewhere");
    Touch(dir + "elsewhere/real.vxs");
    Touch(dir + "linked.vxm");
    // Pairing must follow the link to judge its target but report the path of the link itself,
    // beside the model.
    fs::create_symlink(dir + "elsewhere/real.vxs", dir + "linked.vxs");
    Touch(dir + "dangling.vxm");
    fs::create_symlink(dir + "elsewhere/none.vxs", dir + "dangling.vxs");
    Touch(dir + "todir.vxm");
    fs::create_symlink(dir + "elsewhere", dir + "todir.vxs");

    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        std::string model;
        std::string script;
    };
    // A half that is not found is an empty string. "mixed.vxs" does not exist, yet it is kept as
    // given; its model stays empty because "Mixed.VXM" differs in the case of the stem, while case
    // is ignored in the extension alone.
    const Case cases[] = {
        {"model alone", {dir + "talk.vxm"}, dir + "talk.vxm", dir + "talk.vxs"},
        {"script alone", {dir + "talk.vxs"}, dir + "talk.vxm", dir + "talk.vxs"},
        {"both given win", {dir + "talk.vxm", dir + "other.vxs"}, dir + "talk.vxm", dir + "other.vxs"},
        {"extension in any case", {dir + "Mixed.VXM"}, dir + "Mixed.VXM", dir + "Mixed.Vxs"},
        {"lower case preferred", {dir + "both.vxm"}, dir + "both.vxm", dir + "both.vxs"},
        {"the stem must match exactly", {dir + "mixed.vxs"}, "", dir + "mixed.vxs"},
        {"no sibling", {dir + "alone.vxm"}, dir + "alone.vxm", ""},
        {"a directory is not a file", {dir + "folder.vxm"}, dir + "folder.vxm", ""},
        {"a link to a readable file elsewhere", {dir + "linked.vxm"}, dir + "linked.vxm", dir + "linked.vxs"},
        {"a dangling link", {dir + "dangling.vxm"}, dir + "dangling.vxm", ""},
        {"a link to a directory", {dir + "todir.vxm"}, dir + "todir.vxm", ""},
        {"a given file that does not exist", {dir + "none.vxs"}, "", dir + "none.vxs"},
    };
    for (const Case& c : cases)
    {
        CCameoCommandLineInfo info;
        Parse(info, c.args);
        PairPresentationFiles(info);
        EXPECT_EQ(info.m_szModelPath, c.model) << c.name;
        EXPECT_EQ(info.m_szScriptPath, c.script) << c.name;
    }
}

TEST(PresentationPairing, AnUnreadableSiblingIsLeftOut)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    ScopedTmpDir tmp;
    Touch(tmp.Path() + "/shut.vxm");
    Touch(tmp.Path() + "/shut.vxs");
    ::chmod((tmp.Path() + "/shut.vxs").c_str(), 0);
    EXPECT_EQ(FindPairedFile((tmp.Path() + "/shut.vxm").c_str(), ".vxs"), "");
}

TEST(PresentationPairing, APathWithoutAFolderPairsInTheWorkingFolder)
{
    ScopedTmpDir tmp;
    Touch(tmp.Path() + "/here.vxm");
    Touch(tmp.Path() + "/here.vxs");
    // The working folder belongs to the whole process, so it is put back before the test ends. The
    // check between the two changes is an EXPECT, which lets the restoring line run even when it
    // fails.
    const fs::path before = fs::current_path();
    fs::current_path(tmp.Path());
    EXPECT_EQ(FindPairedFile("here.vxm", ".vxs"), "here.vxs");
    fs::current_path(before);
}

// The folder and the last extension are cut off, in any case of letters: "my.talk.VXS" keeps its
// inner dot and gives "my.talk". With neither path the program name stands alone, without the
// dash.
TEST(PresentationTitle, NamesTheScriptElseTheModel)
{
    EXPECT_EQ(PresentationTitle("a/face.vxm", "b/demo.vxs"), "demo \u2014 cameo");
    EXPECT_EQ(PresentationTitle("a/face.vxm", ""), "face \u2014 cameo");
    EXPECT_EQ(PresentationTitle("", ""), "cameo");
    EXPECT_EQ(PresentationTitle("", "my.talk.VXS"), "my.talk \u2014 cameo");
}

TEST(PlayerWindowOptions, AutoExitFullscreenAndVolume)
{
    struct Case
    {
        std::vector<std::string> args;
        bool bAutoExit;
        bool bFullscreen;
        int nVolume;
    };
    // A volume counts if the whole text is a number from 0 to 100; otherwise the value set before
    // stays. So 30 followed by 101 leaves 30, and "5x" is refused rather than read as 5. The last
    // number does not fit in 64 bits and must not wrap into the range. Option names ignore case
    // and take one or two dashes.
    const Case cases[] = {
        {{}, false, false, 100},
        {{"-autoexit", "-FS"}, true, true, 100},
        {{"--AutoExit", "-volume:0"}, true, false, 0},
        {{"-Volume:55"}, false, false, 55},
        {{"-volume:100"}, false, false, 100},
        {{"-volume:30", "-volume:101"}, false, false, 30},
        {{"-volume:-5"}, false, false, 100},
        {{"-volume:"}, false, false, 100},
        {{"-volume:5x"}, false, false, 100},
        {{"-volume:99999999999999999999"}, false, false, 100},
    };
    for (const Case& c : cases)
    {
        CCameoCommandLineInfo info;
        Parse(info, c.args);
        // The last argument serves as the label of the case; an empty list has none, and back()
        // must not be called on it.
        const std::string name = c.args.empty() ? "none" : c.args.back();
        EXPECT_EQ(info.m_viewOptions.bAutoExit, c.bAutoExit) << name;
        EXPECT_EQ(info.m_viewOptions.bFullscreen, c.bFullscreen) << name;
        EXPECT_EQ(info.m_viewOptions.nVolumePercent, c.nVolume) << name;
        // The parameter block is left alone.
        EXPECT_EQ(info.m_param.bLoop, 0) << name;
        EXPECT_EQ(info.m_param.bPlay, 0) << name;
    }
}

} // namespace
