/*
 * Checks the temporary files of a load as they lie on disk, in a scratch per-user folder.
 * MakeTempFile creates its file at once and fills the folder buffer, which later calls and
 * RemoveTempFolder take. A run folder also holds run.lock, which is kept locked until the folder
 * is removed and is locked again if the removal fails. DeleteTempFile deletes only what this run
 * created, so the tests plant foreign files with Touch and the run's own with CreateNewFileA.
 */
#include "content/temp_load_folders.h"
#include "platform/file.h"
#include "platform/temp_file_calls.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

class TempFolderTest : public testing::Test
{
protected:
    ScopedTmpDir m_tmp;
};

// A file made here does not count as made by the run. Its single byte also tells it from the empty
// files MakeTempFile creates.
void Touch(const std::string& path)
{
    std::ofstream(path).put('x');
}

TEST_F(TempFolderTest, SpillFilesGetUniqueNamesAndGoAwayWithTheirTwins)
{
    char folder[MAX_PATH] = {};
    char first[MAX_PATH];
    char second[MAX_PATH];
    MakeTempFile(folder, sizeof folder, TempFolderKind::Spill, first, "ZQTJM", ".jpg");
    MakeTempFile(folder, sizeof folder, TempFolderKind::Spill, second, "ZQTJM", ".jpg");
    EXPECT_EQ(std::string(folder), m_tmp.UserFolder() + "ZQTMP/VX/");
    EXPECT_STRNE(first, second);

    for (const char* name : {first, second})
    {
        const fs::path path(name);
        EXPECT_EQ(path.parent_path().string() + "/", folder);
        EXPECT_EQ(path.filename().string().substr(0, 3), "ZQT");
        EXPECT_EQ(path.extension(), ".jpg");
        // Made new and empty, for the caller to write.
        ASSERT_TRUE(fs::exists(path));
        EXPECT_EQ(fs::file_size(path), 0u);
        fs::path twin = path;
        twin.replace_extension(".tmp");
        ASSERT_TRUE(fs::exists(twin));
        EXPECT_EQ(fs::file_size(twin), 0u);
        // Writing to the file does not change whose it is: the run made it, so DeleteTempFile
        // still takes it.
        Touch(name);
        DeleteTempFile(name);
    }
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(TempFolderTest, RunFolderSurvivesWhileAFileIsLeft)
{
    char folder[2 * MAX_PATH] = {};
    char voice[MAX_PATH];
    char wave[MAX_PATH];
    MakeTempFile(folder, sizeof folder, TempFolderKind::Run, voice, "am", nullptr);
    MakeTempFile(folder, sizeof folder, TempFolderKind::Run, wave, "wv", nullptr);
    const std::regex runFolder(m_tmp.UserFolder() + "ZQTMP/VX_[0-9a-f]+/");
    EXPECT_TRUE(std::regex_match(folder, runFolder)) << folder;
    for (const char* name : {voice, wave})
    {
        EXPECT_EQ(fs::path(name).parent_path().string() + "/", folder);
        EXPECT_EQ(fs::path(name).extension(), ".tmp");
        EXPECT_TRUE(fs::exists(name));
    }
    EXPECT_EQ(fs::path(wave).filename().string().substr(0, 2), "wv");

    // The folder is marked as in use by its locked lock file.
    const std::string lockPath = std::string(folder) + "run.lock";
    // A second opening has a file description of its own, so its request conflicts with the run's
    // lock even inside one process. LOCK_NB makes it fail at once; without it the test would wait
    // forever for a lock it holds itself.
    const int lock = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    EXPECT_NE(::flock(lock, LOCK_EX | LOCK_NB), 0);
    ::close(lock);

    DeleteFileA(voice);
    RemoveTempFolder(folder);
    // While wave is left, the lock file has to stay as well. Once the lock file is all that is
    // left, it does not keep the folder.
    EXPECT_TRUE(fs::exists(lockPath));
    DeleteFileA(wave);
    RemoveTempFolder(folder);
    EXPECT_FALSE(fs::exists(folder));

    // A folder removed meanwhile is made again by the next file.
    MakeTempFile(folder, sizeof folder, TempFolderKind::Run, voice, "ac", nullptr);
    EXPECT_TRUE(fs::exists(voice));
    DeleteTempFile(voice);
    RemoveTempFolder(folder);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(TempFolderTest, ARunFolderThatCannotBeRemovedIsLockedAgain)
{
    char folder[2 * MAX_PATH] = {};
    char voice[MAX_PATH];
    MakeTempFile(folder, sizeof folder, TempFolderKind::Run, voice, "am", nullptr);
    DeleteTempFile(voice);
    // The folder moves away under the run, and its name is taken by a
    // folder with a file: the removal by name fails, as when a file is made
    // in the folder between the check and the removal.
    std::string path = folder;
    // Without the closing slash, "-moved" extends the folder's own name instead of naming
    // something inside it.
    path.pop_back();
    const std::string moved = path + "-moved";
    // Open descriptors follow a renamed folder; the path in the buffer does not.
    fs::rename(path, moved);
    fs::create_directory(path);
    Touch(path + "/other.tmp");
    RemoveTempFolder(folder);
    // Looked for under the moved name, since that is the folder the run made; the one now at the
    // old path is a stranger.
    ASSERT_TRUE(fs::exists(moved + "/run.lock"));
    const int lock = ::open((moved + "/run.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    EXPECT_NE(::flock(lock, LOCK_EX | LOCK_NB), 0) << "the folder is held again";
    ::close(lock);
    // Once it can go, it goes.
    fs::remove_all(path);
    // The path in the buffer leads to the run's own folder again, so the same call can succeed
    // now.
    fs::rename(moved, path);
    RemoveTempFolder(folder);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(TempFolderTest, DeleteTempFileTakesTheReservingTwinOnly)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> made;
        std::vector<std::string> left;
    };
    // Each row gives the name to delete, the files made and the files left. b.TMP counts as ending
    // in .tmp, so b.tmp is a file of its own. c.tmp.tmp would go only if .tmp were added to a name
    // that already has it.
    const Case cases[] = {
        {"a.jpg", {"a.jpg", "a.tmp"}, {}},
        {"b.TMP", {"b.TMP", "b.tmp"}, {"b.tmp"}},
        {"c.tmp", {"c.tmp", "c.tmp.tmp"}, {"c.tmp.tmp"}},
        {"d.x.jpg", {"d.x.jpg", "d.x.tmp", "d.tmp"}, {"d.tmp"}},
        {"e.dir/f", {"e.dir/f", "e.dir/f.tmp", "e.tmp"}, {"e.tmp"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string root = m_tmp.Path() + "/case/";
        fs::create_directories(root + "e.dir");
        // Touch would not do here: DeleteTempFile leaves alone what the run did not create, and
        // every case would keep its files.
        for (const std::string& file : c.made)
            ASSERT_TRUE(CreateNewFileA((root + file).c_str()));
        DeleteTempFile((root + c.name).c_str());
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(root))
        {
            if (entry.is_regular_file())
                left.push_back(fs::relative(entry.path(), root).string());
        }
        EXPECT_EQ(left, c.left);
        fs::remove_all(root);
    }
}

TEST_F(TempFolderTest, OnlyFilesThisRunMadeAreDeleted)
{
    // A file of the same name that was there before: its twin is the
    // reserving name this run made.
    const std::string root = m_tmp.Path() + "/";
    Touch(root + "g.jpg");
    // Made the run's own way, unlike g.jpg, so the delete below has one file it may take and one
    // it may not.
    ASSERT_TRUE(CreateNewFileA((root + "g.tmp").c_str()));
    DeleteTempFile((root + "g.jpg").c_str());
    EXPECT_TRUE(fs::exists(root + "g.jpg"));
    EXPECT_FALSE(fs::exists(root + "g.tmp"));

    // A spill name whose file with the extension is taken moves on to
    // another number and leaves the file alone. Numbers are handed out one
    // after the other, so the next two are known.
    char folder[MAX_PATH] = {};
    char name[MAX_PATH];
    MakeTempFile(folder, sizeof folder, TempFolderKind::Spill, name, "ZQTJM", ".jpg");
    DeleteTempFile(name);
    // From a name such as ZQT1A2B.jpg the stem is ZQT1A2B; past its first three characters, 1A2B
    // read as hexadecimal is 6699.
    const unsigned last =
        static_cast<unsigned>(std::stoul(fs::path(name).stem().string().substr(3), nullptr, 16));
    std::vector<std::string> planted;
    for (unsigned step : {1u, 2u})
    {
        char taken[32];
        // Kept to 16 bits: after 1A2B the planted names are ZQT1A2C.jpg and ZQT1A2D.jpg, after
        // FFFF they are ZQT0.jpg and ZQT1.jpg.
        std::snprintf(taken, sizeof taken, "ZQT%X.jpg", (last + step) & 0xFFFFu);
        planted.push_back(std::string(folder) + taken);
        Touch(planted.back());
    }
    MakeTempFile(folder, sizeof folder, TempFolderKind::Spill, name, "ZQTJM", ".jpg");
    // The planted files hold one byte each, so a size of 0 shows that a new file was made and none
    // of them was emptied.
    EXPECT_EQ(fs::file_size(name), 0u);
    EXPECT_NE(name, planted[0]);
    EXPECT_NE(name, planted[1]);
    DeleteTempFile(name);
    for (const std::string& path : planted)
        EXPECT_EQ(fs::file_size(path), 1u) << path;
    // Their reserving twins were given back.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().extension(), ".jpg") << entry.path();
}

TEST_F(TempFolderTest, PathsThatDoNotFitAreRefused)
{
    char name[MAX_PATH] = "poison";
    char small[24] = {};
    try
    {
        MakeTempFile(small, sizeof small, TempFolderKind::Run, name, "am", nullptr);
        ADD_FAILURE() << "no exception";
    }
    catch (const CFileException& error)
    {
        EXPECT_NE(error.Describe().find("the temporary path is too long"), std::string::npos)
            << error.Describe();
    }
    EXPECT_EQ(small[0], '\0');
    // The length is checked before anything is made, so not even the outer folder exists.
    EXPECT_FALSE(fs::exists(m_tmp.UserFolder() + "ZQTMP"));

    char folder[MAX_PATH] = {};
    const std::string extension = "." + std::string(MAX_PATH, 'x');
    EXPECT_THROW(MakeTempFile(folder, sizeof folder, TempFolderKind::Spill, name, "ZQTJM", extension.c_str()),
                 CFileException);
    EXPECT_EQ(name[0], '\0');
    ASSERT_TRUE(fs::exists(folder));
    EXPECT_TRUE(fs::is_empty(folder)); // the reserved name was given back
}

} // namespace

namespace
{

TEST_F(TempFolderTest, DescriptorsKeptForARunFolderAreClosedOnExec)
{
    char folder[2 * MAX_PATH] = {};
    char name[MAX_PATH];
    MakeTempFile(folder, sizeof folder, TempFolderKind::Run, name, "am", nullptr);
    const std::string run = fs::path(folder).parent_path().string();
    // Counted so that the loop cannot pass just because it found no descriptor below the run
    // folder.
    int kept = 0;
    // On Linux each entry here is a link from one open descriptor of this process to what it has
    // open.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
    {
        // A link that cannot be read is passed over instead of ending the test with an exception.
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (error || target.compare(0, run.size(), run) != 0)
            continue;
        ++kept;
        const int fd = std::stoi(entry.path().filename().string());
        // A child process that inherited the lock file's descriptor would keep the flock lock
        // after this run had ended, and the dead folder would look alive.
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << target;
    }
    // The folder and its lock file.
    EXPECT_GE(kept, 2);
    DeleteTempFile(name);
    RemoveTempFolder(folder);
}

} // namespace
