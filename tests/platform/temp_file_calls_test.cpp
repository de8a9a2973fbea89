/*
 * Runs the Windows-style temporary path, file and folder calls against the real file system, with
 * TMPDIR pointing into a fresh folder for each test. GetTempPathA picks and creates a private
 * per-user folder there, and the other calls then work inside it or beside it. Several tests plant
 * links, loose permissions or foreign files first and expect a refusal with a definite errno or
 * message. TMPDIR and errno are process-wide, so both are set just before the call they are meant
 * for.
 */
#include "platform/temp_file_calls.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Points TMPDIR at a fresh folder for one test and removes it afterwards.
class TempPathTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/cameo-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        const char* old = std::getenv("TMPDIR");
        // Kept apart from the text so that TearDown can tell an unset TMPDIR from an empty one.
        // The text itself is copied before setenv, which may invalidate the pointer from getenv.
        m_hadOld = old != nullptr;
        if (old)
            m_old = old;
        ::setenv("TMPDIR", m_root.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadOld)
            ::setenv("TMPDIR", m_old.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        // remove_all deletes symbolic links without following them, so the links planted by tests
        // are cleaned up as links.
        fs::remove_all(m_root);
    }

    // The name GetTempPathA is expected to choose, with its closing slash: for user id 1000 it is
    // m_root followed by "/cameo-1000/".
    std::string UserFolder() const { return m_root + "/cameo-" + std::to_string(::geteuid()) + "/"; }

    std::string m_root;
    std::string m_old;
    bool m_hadOld = false;
};

} // namespace

TEST_F(TempPathTest, PerUserFolderIsPrivate)
{
    char path[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(path), UserFolder());
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(path, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Each case occupies the usual folder name with something unacceptable, then checks that
// GetTempPathA falls back to a new private folder beside it, says why once on stderr, and keeps
// that choice.
TEST_F(TempPathTest, ATakenPerUserFolderIsRefusedAndAPrivateOneBesideItUsed)
{
    const std::string usual = "cameo-" + std::to_string(::geteuid());
    const std::string elsewhere = m_root + "/elsewhere";
    fs::create_directory(elsewhere);
    struct Case
    {
        const char* name;
        std::function<void(const std::string& folder)> plant;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"a link", [&](const std::string& folder) { fs::create_directory_symlink(elsewhere, folder); },
         "it is a symbolic link"},
        {"open to others",
         [](const std::string& folder)
         {
             fs::create_directory(folder);
             // Set explicitly because the umask may strip bits at creation. Owner 0700 with others
             // 0007 gives the 0707 named in the message.
             fs::permissions(folder, fs::perms::owner_all | fs::perms::others_all);
         },
         "it is open to other users (mode 0707)"},
        {"a file", [](const std::string& folder) { std::ofstream(folder).put('x'); },
         "it is not a directory"},
    };
    // Only root may give a folder away with chown, so this case is left out for other users.
    if (::geteuid() == 0)
        cases.push_back({"another user's",
                         [](const std::string& folder)
                         {
                             fs::create_directory(folder);
                             fs::permissions(folder, fs::perms::owner_all);
                             constexpr uid_t kNobody = 65534;
                             ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
                         },
                         "it belongs to another user"});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A base of its own: the folder chosen is kept for the process.
        const std::string base = m_root + "/" + std::to_string(&c - cases.data()) + "/";
        fs::create_directory(base);
        ::setenv("TMPDIR", base.c_str(), 1);
        // The name has to be taken before the first GetTempPathA call for this base, since that
        // call makes the choice.
        c.plant(base + usual);
        // The capture spans both calls, and the whole text is compared below, so a second message
        // from the repeated call would fail the test.
        testing::internal::CaptureStderr();
        char first[MAX_PATH] = {};
        char second[MAX_PATH] = {};
        ASSERT_GT(GetTempPathA(MAX_PATH, first), 0u);
        ASSERT_GT(GetTempPathA(MAX_PATH, second), 0u);
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string path = first;
        EXPECT_EQ(path, second);
        ASSERT_EQ(path.rfind(base + usual + "-", 0), 0u) << path;
        // Eight is the "-", six further characters and the closing slash.
        EXPECT_EQ(path.size(), base.size() + usual.size() + 8);
        struct stat st
        {
        };
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask 07777 also covers the set-id and sticky bits, so these must be clear as well.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(said, std::string(program_invocation_short_name) + ": " + base + usual +
                            ": refused as a temporary folder: " + c.reason + "; using " +
                            path.substr(0, path.size() - 1) + " instead\n");
        // Files go into the folder chosen, none through the refused name.
        char name[MAX_PATH];
        ASSERT_NE(GetTempFileNameA(path.c_str(), "wv", 0, name), 0u);
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

TEST_F(TempPathTest, RefusesPathThatDoesNotFit)
{
    char path[8];
    // The test root alone is longer than 8 bytes. The result is 0 here, where Windows itself would
    // return the size needed.
    EXPECT_EQ(GetTempPathA(sizeof path, path), 0u);
}

TEST_F(TempPathTest, UniqueNamesWithThreeCharacterPrefix)
{
    char folder[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, folder), 0u);
    char a[MAX_PATH];
    char b[MAX_PATH];
    // A unique number of 0 asks the call to find a free name and create the file, which is why two
    // equal requests give different names. Only "ZQT" of the five-letter prefix is used.
    ASSERT_NE(GetTempFileNameA(folder, "ZQTJM", 0, a), 0u);
    ASSERT_NE(GetTempFileNameA(folder, "ZQTJM", 0, b), 0u);
    EXPECT_STRNE(a, b);
    for (const char* name : {a, b})
    {
        const std::string file = fs::path(name).filename();
        EXPECT_EQ(file.substr(0, 3), "ZQT");
        EXPECT_EQ(fs::path(name).extension(), ".tmp");
        EXPECT_EQ(fs::file_size(name), 0u);
        EXPECT_TRUE(DeleteFileA(name));
    }
}

TEST_F(TempPathTest, RefusesOverlongName)
{
    // This leaves four bytes of MAX_PATH, while ".tmp" and its terminator already need five.
    const std::string folder(MAX_PATH - 4, 'x');
    char out[MAX_PATH];
    EXPECT_EQ(GetTempFileNameA(folder.c_str(), "ab", 0, out), 0u);
}

TEST_F(TempPathTest, FoldersAreMadePrivateAndRemovedOnlyWhenEmpty)
{
    const std::string folder = m_root + "/sub";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    char name[MAX_PATH];
    ASSERT_NE(GetTempFileNameA(folder.c_str(), "wv", 0, name), 0u);
    // The file just made keeps the folder from being empty, so removal must fail until that file
    // is deleted.
    EXPECT_FALSE(RemoveDirectoryA(folder.c_str()));
    EXPECT_TRUE(DeleteFileA(name));
    EXPECT_FALSE(DeleteFileA(name));
    EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
}

TEST_F(TempPathTest, LevelsBelowThePerUserFolderAreCheckedOnTheWay)
{
    char user[MAX_PATH];
    // This call creates the per-user folder, so it must come before anything is planted inside it.
    ASSERT_GT(GetTempPathA(MAX_PATH, user), 0u);
    const std::string elsewhere = m_root + "/elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, UserFolder() + "linked");
    fs::create_directory(UserFolder() + "open");
    // Mode 0701: search permission for others alone is enough for a refusal.
    fs::permissions(UserFolder() + "open", fs::perms::owner_all | fs::perms::others_exec);

    struct Case
    {
        std::string folder;
        int error;
    };
    // "linked/below" puts the link in the middle of the path. No "below" exists behind it, so
    // ELOOP instead of ENOENT shows that the walk stopped at the link.
    const Case cases[] = {
        {UserFolder() + "linked", ELOOP},
        {UserFolder() + "linked/below", ELOOP},
        {UserFolder() + "open", EPERM},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.folder);
        char name[MAX_PATH];
        errno = 0;
        EXPECT_EQ(GetTempFileNameA(c.folder.c_str(), "wv", 0, name), 0u);
        EXPECT_EQ(errno, c.error);
        errno = 0;
        EXPECT_FALSE(CreateDirectoryA((c.folder + "/sub").c_str(), nullptr));
        EXPECT_EQ(errno, c.error);
        EXPECT_FALSE(CreateNewFileA((c.folder + "/new.jpg").c_str()));
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // The per-user folder's own levels are made private.
    const std::string below = UserFolder() + "a";
    ASSERT_TRUE(CreateDirectoryA(below.c_str(), nullptr));
    char name[MAX_PATH];
    ASSERT_NE(GetTempFileNameA(below.c_str(), "wv", 0, name), 0u);
    // Files from GetTempFileNameA count as made by this run, just like those from CreateNewFileA.
    EXPECT_TRUE(DeleteMadeFileA(name));
    EXPECT_TRUE(RemoveDirectoryA(below.c_str()));
}

TEST_F(TempPathTest, FailuresSayWhyInErrno)
{
    // A stale errno from an earlier call must not stand for the cause.
    const std::string folder(MAX_PATH - 4, 'x');
    char out[MAX_PATH];
    errno = EEXIST;
    EXPECT_EQ(GetTempFileNameA(folder.c_str(), "ab", 0, out), 0u);
    EXPECT_EQ(errno, ENAMETOOLONG);
    char path[8];
    errno = EEXIST;
    EXPECT_EQ(GetTempPathA(sizeof path, path), 0u);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST_F(TempPathTest, OnlyFilesThisRunMadeAreDeletedAsMade)
{
    const std::string planted = m_root + "/planted.tmp";
    std::ofstream(planted).put('x');
    // The file was written through a plain stream, so this run has no record of making it.
    EXPECT_FALSE(DeleteMadeFileA(planted.c_str()));
    EXPECT_TRUE(fs::exists(planted));
    const std::string made = m_root + "/made.tmp";
    ASSERT_TRUE(CreateNewFileA(made.c_str()));
    // Creation is exclusive: an existing file is reported with EEXIST and not opened, even though
    // this run made it.
    EXPECT_FALSE(CreateNewFileA(made.c_str()));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(DeleteMadeFileA(made.c_str()));
    EXPECT_FALSE(fs::exists(made));

    // Removed by someone else and made again under the same name: the new
    // file is not this run's, and is never deleted by it.
    // (Made before the old one goes, so it cannot get the old inode.)
    ASSERT_TRUE(CreateNewFileA(made.c_str()));
    std::ofstream(made + ".new").put('y');
    fs::rename(made + ".new", made);
    // The name still matches a file this run made, but the file behind it is another one, so a
    // match by name is not enough.
    EXPECT_FALSE(DeleteMadeFileA(made.c_str()));
    EXPECT_TRUE(fs::exists(made));
}
