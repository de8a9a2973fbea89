/*
 * Checks how program arguments reach a command line record, both by calling ParseCommandLineArgs
 * directly and by going through AfxWinMain and the application's InitInstance. A recording
 * subclass stores each ParseParam call before passing it to the base, so a test can compare the
 * exact sequence of calls as well as the file name the base keeps.
 */
#include "platform/ui/win_app.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

struct Param
{
    std::string text;
    BOOL bFlag;
    BOOL bLast;

    // The defaulted comparison lets whole vectors of calls be compared in one expectation.
    bool operator==(const Param&) const = default;
};

class CRecordingInfo : public CCommandLineInfo
{
public:
    void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) override
    {
        m_params.push_back({pszParam, bFlag, bLast});
        CCommandLineInfo::ParseParam(pszParam, bFlag, bLast);
    }

    std::vector<Param> m_params;
};

// The pointers lead into the strings of args, so that vector must outlive the result and must not
// be resized meanwhile. No closing null pointer is added, so callers pass the count along.
std::vector<char*> Argv(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    return argv;
}

TEST(UiCommandLineTest, DashesMakeFlagsAndEverythingElseIsAFile)
{
    std::vector<std::string> args = {
        "cameo", "-loop", "--url:http://x/?a=1", "/abs/model.vxm", "script.vxs", "PLAY", "-", "--",
        "---x",  "/play"};
    std::vector<char*> argv = Argv(args);
    CRecordingInfo info;
    ParseCommandLineArgs(static_cast<int>(argv.size()), argv.data(), info);

    // Ten arguments give nine calls, since the program name at index 0 is skipped. The last flag
    // is TRUE for the final argument alone.
    const std::vector<Param> expected = {
        {"loop", TRUE, FALSE},
        {"url:http://x/?a=1", TRUE, FALSE},
        {"/abs/model.vxm", FALSE, FALSE}, // an absolute path, not a flag
        {"script.vxs", FALSE, FALSE},
        {"PLAY", FALSE, FALSE},
        {"", TRUE, FALSE},
        {"", TRUE, FALSE},
        {"-x", TRUE, FALSE}, // at most two dashes are stripped
        {"/play", FALSE, TRUE},
    };
    EXPECT_EQ(info.m_params, expected);
    // The base record keeps the first file argument.
    EXPECT_EQ(info.m_strFileName, "/abs/model.vxm");
}

TEST(UiCommandLineTest, NoArgumentsMeansNoCalls)
{
    std::vector<std::string> args = {"cameo"};
    std::vector<char*> argv = Argv(args);
    CRecordingInfo info;
    ParseCommandLineArgs(1, argv.data(), info);
    EXPECT_TRUE(info.m_params.empty());
    EXPECT_TRUE(info.m_strFileName.empty());
}

class CTestApp : public CWinApp
{
public:
    BOOL InitInstance() override
    {
        ParseCommandLine(m_info);
        // AfxWinMain is expected to return this value even though InitInstance answers FALSE.
        m_nExitCode = 3;
        return FALSE;
    }

    CRecordingInfo m_info;
};

TEST(UiCommandLineTest, AfxWinMainRunsInitInstanceWithTheArguments)
{
    std::vector<std::string> args = {"cameo", "-play", "a.vxs"};
    std::vector<char*> argv = Argv(args);
    {
        // The application registers itself while it lives. Once this scope ends, AfxGetApp gives
        // null and AfxWinMain, with no application to run, returns 1.
        CTestApp app;
        ASSERT_EQ(AfxGetApp(), &app);
        EXPECT_EQ(AfxWinMain(static_cast<int>(argv.size()), argv.data()), 3);
        EXPECT_EQ(app.m_info.m_params, (std::vector<Param>{{"play", TRUE, FALSE}, {"a.vxs", FALSE, TRUE}}));
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
    EXPECT_EQ(AfxWinMain(static_cast<int>(argv.size()), argv.data()), 1);
}

} // namespace
