#include "store/zqmmf.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Exit codes of the child process.
constexpr int kChildDone = 0;
constexpr int kChildSetupFailed = 2;
constexpr int kStoreGoneTooEarly = 3;

// A static object built before main, like the program's own globals. When
// armed, its destructor still uses the store at exit, which only works when
// the store's clean-up runs after every such destructor.
struct CExitProbe
{
    ~CExitProbe()
    {
        if (!m_hBuffer)
            return;
        if (!ZQMMF_Map(m_hBuffer))
            ::_exit(kStoreGoneTooEarly);
        ZQMMF_Unmap(m_hBuffer);
        ZQMMF_Free(&m_hBuffer);
    }

    ZQMMFHandle m_hBuffer = 0;
};

CExitProbe g_probe;

bool Touch(const std::string& path)
{
    return std::ofstream(path).good();
}

// Runs in the child: leaves the store with live, mapped buffers and with
// files of another run, then ends the process through exit().
[[noreturn]] void LeaveThingsBehindAndExit(const std::string& folder)
{
    ZQMMFHandle block = 0;
    ZQMMFHandle whole = 0;
    if (!ZQMMF_Alloc(1, &block) || !ZQMMF_Alloc(0x4000001, &whole) || !ZQMMF_Alloc(1, &g_probe.m_hBuffer) ||
        !ZQMMF_Map(block))
        ::_exit(kChildSetupFailed);
    // Files this run did not make.
    if (!Touch(folder + "ZQ_DEAD.tmp") || !Touch(folder + "old.TMP"))
        ::_exit(kChildSetupFailed);
    std::exit(kChildDone);
}

} // namespace

TEST(StoreExitTest, ExitDeletesEveryFileOfTheStoreAndOnlyThose)
{
    ScopedTmpDir tmp;
    const std::string folder = tmp.UserFolder() + "ZQTmp/";
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0)
        LeaveThingsBehindAndExit(folder);

    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kChildDone);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"ZQ_DEAD.tmp", "old.TMP"}));

    // Without files of others the folder goes too.
    for (const std::string& name : left)
        fs::remove(folder + name);
    const pid_t second = ::fork();
    ASSERT_NE(second, -1);
    if (second == 0)
    {
        ZQMMFHandle buffer = 0;
        std::exit(ZQMMF_Alloc(1, &buffer) ? kChildDone : kChildSetupFailed);
    }
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kChildDone);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_empty(tmp.UserFolder()));
}
