// What a new run removes of the runs before it: run folders whose lock
// nobody holds, old spill and store files; and what it leaves.
#include "content/temp_dead_runs.h"
#include "content/temp_load_folders.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// One minute past the age limit, so an aged entry lies on the old side of it however long the test
// itself takes.
constexpr auto kLongAgo = std::chrono::seconds(kLeftoverAgeSeconds + 60);

// Sets the mode to exactly 0700 whatever the umask, but only on the last folder of the path:
// parents made on the way keep the mode the umask gives them.
void MakePrivateFolder(const std::string& path)
{
    fs::create_directories(path);
    fs::permissions(path, fs::perms::owner_all);
}

void Touch(const std::string& path)
{
    std::ofstream(path).put('x');
}

// Moves the modification time back from its present value. Writing a file, or making an entry in a
// folder, sets that time anew, so ageing has to be the last step of a setup.
void Age(const std::string& path)
{
    const auto when = fs::last_write_time(path) - kLongAgo;
    fs::last_write_time(path, when);
}

class TempLeftoversTest : public testing::Test
{
protected:
    TempLeftoversTest() : m_user(m_tmp.UserFolder()), m_parent(m_user + "ZQTMP/")
    {
        // This makes m_user on the way too, with the umask's mode; the second call then narrows it
        // to 0700.
        MakePrivateFolder(m_parent);
        MakePrivateFolder(m_user);
    }

    // A run folder as a run makes it, with a voice file; the lock file is
    // not held.
    std::string RunFolder(const std::string& name)
    {
        const std::string folder = m_parent + name + "/";
        MakePrivateFolder(folder);
        Touch(folder + "run.lock");
        Touch(folder + "ac1F.tmp");
        return folder;
    }

    // Has to stay ahead of the two paths: members are initialised in the order of their
    // declaration, and m_user is built from m_tmp, m_parent from m_user.
    ScopedTmpDir m_tmp;
    std::string m_user;
    std::string m_parent;
};

TEST_F(TempLeftoversTest, DeadRunFoldersGoAndHeldOnesStay)
{
    const std::string dead = RunFolder("VX_1");
    const std::string held = RunFolder("VX_2");
    // A flock lock belongs to the open file description, so it stands against another opening of
    // the file even in the same process. That lets the test play the live run and the sweeping run
    // at once.
    const int lock = ::open((held + "run.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // Without a lock file only age tells.
    const std::string unlockedNew = m_parent + "VX_3/";
    MakePrivateFolder(unlockedNew);
    Touch(unlockedNew + "wv2.tmp");
    const std::string unlockedOld = m_parent + "VX_4/";
    MakePrivateFolder(unlockedOld);
    Age(unlockedOld);
    // Never entered: a link to another folder, and a folder open to others.
    const std::string elsewhere = m_tmp.Path() + "/elsewhere/";
    MakePrivateFolder(elsewhere);
    Touch(elsewhere + "run.lock");
    Touch(elsewhere + "keep.tmp");
    fs::create_directory_symlink(elsewhere, m_parent + "VX_5");
    // Has an unheld lock file just like VX_1, so the added mode bits, 0705 in all, are the one
    // thing that keeps it.
    const std::string open = RunFolder("VX_6");
    fs::permissions(open, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);

    RemoveDeadRunLeftovers();
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(held + "ac1F.tmp"));
    EXPECT_TRUE(fs::exists(unlockedNew + "wv2.tmp"));
    EXPECT_FALSE(fs::exists(unlockedOld));
    EXPECT_TRUE(fs::exists(elsewhere + "keep.tmp"));
    EXPECT_TRUE(fs::exists(elsewhere + "run.lock"));
    EXPECT_TRUE(fs::is_symlink(m_parent + "VX_5"));
    EXPECT_TRUE(fs::exists(open + "ac1F.tmp"));
    ::close(lock);

    // Once its run is gone, the held folder goes too.
    RemoveDeadRunLeftovers();
    EXPECT_FALSE(fs::exists(held));
}

TEST_F(TempLeftoversTest, TheUsersOtherPerUserFoldersAreSweptToo)
{
    // The name carries the effective user id: for id 1000 the folders below are cameo-1000-Ab12Cd,
    // cameo-1000-open00 and cameo-1000-link00.
    const std::string usual = "cameo-" + std::to_string(::geteuid());
    const std::string other = m_tmp.Path() + "/" + usual + "-Ab12Cd/";
    MakePrivateFolder(other);
    MakePrivateFolder(other + "ZQTMP");
    MakePrivateFolder(other + "ZQTMP/VX_1");
    Touch(other + "ZQTMP/VX_1/run.lock");
    // Not the user's own: open to others, and a link to a folder elsewhere.
    const std::string open = m_tmp.Path() + "/" + usual + "-open00/";
    MakePrivateFolder(open);
    MakePrivateFolder(open + "ZQTMP");
    MakePrivateFolder(open + "ZQTMP/VX_1");
    Touch(open + "ZQTMP/VX_1/run.lock");
    // Only the outer folder is opened. The run folder inside stays 0700 with an unheld lock, so it
    // survives only if the outer folder is checked as well.
    fs::permissions(open, fs::perms::others_all, fs::perm_options::add);
    const std::string elsewhere = m_tmp.Path() + "/elsewhere/";
    MakePrivateFolder(elsewhere);
    MakePrivateFolder(elsewhere + "ZQTMP");
    MakePrivateFolder(elsewhere + "ZQTMP/VX_1");
    Touch(elsewhere + "ZQTMP/VX_1/run.lock");
    fs::create_directory_symlink(elsewhere, m_tmp.Path() + "/" + usual + "-link00");

    RemoveDeadRunLeftovers();
    EXPECT_FALSE(fs::exists(other + "ZQTMP/VX_1"));
    EXPECT_TRUE(fs::exists(open + "ZQTMP/VX_1/run.lock"));
    EXPECT_TRUE(fs::exists(elsewhere + "ZQTMP/VX_1/run.lock"));
}

TEST_F(TempLeftoversTest, RunFolderOfALiveLoaderIsNotTouched)
{
    char folder[2 * MAX_PATH] = {};
    char name[MAX_PATH];
    // The run folder belongs to this very process, so the sweep has to respect its own run as well
    // as the others.
    MakeTempFile(folder, sizeof folder, TempFolderKind::Run, name, "am", nullptr);
    RemoveDeadRunLeftovers();
    EXPECT_TRUE(fs::exists(name));
    DeleteTempFile(name);
    RemoveTempFolder(folder);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(TempLeftoversTest, OnlyOldSpillAndStoreFilesGo)
{
    // ZQTMP and ZQTmp differ in case alone and are two folders on a case-sensitive file system.
    for (const std::string& folder : {m_parent + "VX/", m_user + "ZQTmp/"})
    {
        SCOPED_TRACE(folder);
        MakePrivateFolder(folder);
        Touch(folder + "old.tmp");
        Age(folder + "old.tmp");
        Touch(folder + "new.tmp");
        const std::string target = m_tmp.Path() + "/target";
        Touch(target);
        // With an old target, a sweep that followed the link would take it for an old file; the
        // link itself has to be judged.
        Age(target);
        fs::create_symlink(target, folder + "link.tmp");
        // Old as well, but held by a live run, as a store file is.
        Touch(folder + "held.tmp");
        Age(folder + "held.tmp");
        const int held = ::open((folder + "held.tmp").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        // A shared lock is enough: it blocks an exclusive request, though not another shared one.
        ASSERT_EQ(::flock(held, LOCK_SH), 0);

        RemoveDeadRunLeftovers();
        EXPECT_FALSE(fs::exists(folder + "old.tmp"));
        EXPECT_TRUE(fs::exists(folder + "new.tmp"));
        EXPECT_TRUE(fs::is_symlink(folder + "link.tmp"));
        EXPECT_TRUE(fs::exists(target));
        EXPECT_TRUE(fs::exists(folder + "held.tmp"));
        ::close(held);
        RemoveDeadRunLeftovers();
        EXPECT_FALSE(fs::exists(folder + "held.tmp"));
    }
}

} // namespace
