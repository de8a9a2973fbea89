/*
 * Runs MakeTempFile, DeleteTempFile and RemoveTempFolder in a scratch per-user folder and checks
 * what is on disk after each step. A spill file is a pair: an empty .tmp file that reserves the
 * name, and a path with the caller's extension that the caller writes; deleting takes both. A run
 * folder is shared by the files made through the same folder buffer and goes only once they are
 * deleted. Paths that do not fit end in a CFileException with no file left behind.
 */
#include "content/temp_folder.h"
#include "platform/file.h"
#include "platform/temp_files.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

class TempFolderTest : public testing::Test
{
protected:
    ScopedTmpDir m_tmp;
};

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
    // The folder is handed back with its closing slash, which parent_path() drops; hence the slash
    // added in the comparison below.
    EXPECT_EQ(std::string(folder), m_tmp.UserFolder() + "ZQTMP/VX/");
    EXPECT_STRNE(first, second);

    for (const char* name : {first, second})
    {
        const fs::path path(name);
        EXPECT_EQ(path.parent_path().string() + "/", folder);
        EXPECT_EQ(path.filename().string().substr(0, 3), "ZQT");
        EXPECT_EQ(path.extension(), ".jpg");
        EXPECT_FALSE(fs::exists(path)); // the caller writes it
        fs::path twin = path;
        // ZQT1A.jpg, for example, is reserved by ZQT1A.tmp.
        twin.replace_extension(".tmp");
        ASSERT_TRUE(fs::exists(twin));
        EXPECT_EQ(fs::file_size(twin), 0u);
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

    // A run file already ends in .tmp and has no twin, so a plain delete is enough.
    DeleteFileA(voice);
    RemoveTempFolder(folder);
    EXPECT_TRUE(fs::exists(folder));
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

TEST_F(TempFolderTest, DeleteTempFileTakesTheReservingTwinOnly)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> made;
        std::vector<std::string> left;
    };
    // The twin is the name with its last extension replaced by .tmp: d.x.jpg takes d.x.tmp but not
    // d.tmp. A name that already ends in .tmp, in either case, has none. A dot in a folder's name
    // is no extension: e.dir/f takes e.dir/f.tmp and leaves e.tmp.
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
        for (const std::string& file : c.made)
            Touch(root + file);
        DeleteTempFile((root + c.name).c_str());
        // Directory order is unspecified, but no case leaves more than one file, so the lists can
        // be compared directly.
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

TEST_F(TempFolderTest, PathsThatDoNotFitAreRefused)
{
    char name[MAX_PATH] = "poison";
    // Too short for the path of a run folder. The length is refused before anything is made, so
    // not even ZQTMP appears.
    char small[24] = {};
    EXPECT_THROW(MakeTempFile(small, sizeof small, TempFolderKind::Run, name, "am", nullptr), CFileException);
    EXPECT_EQ(small[0], '\0');
    EXPECT_FALSE(fs::exists(m_tmp.UserFolder() + "ZQTMP"));

    char folder[MAX_PATH] = {};
    // With its dot this is MAX_PATH + 1 characters, too long whatever the folder. Here the failure
    // comes after the folder was made and the name reserved, so there is something to give back.
    const std::string extension = "." + std::string(MAX_PATH, 'x');
    EXPECT_THROW(MakeTempFile(folder, sizeof folder, TempFolderKind::Spill, name, "ZQTJM", extension.c_str()),
                 CFileException);
    EXPECT_EQ(name[0], '\0');
    ASSERT_TRUE(fs::exists(folder));
    EXPECT_TRUE(fs::is_empty(folder)); // the reserved name was given back
}

} // namespace
