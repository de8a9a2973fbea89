// Folders below the per-user temporary folder that are not what they should
// be: nothing is made in them, nothing in them is touched, and the error
// says which folder was refused and why.
#include "content/temp_load_folders.h"
#include "platform/file.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Reads every file below folder into one text, to show that nothing there
// changed.
std::string Snapshot(const fs::path& folder)
{
    // Holds names and contents, not times or modes. The entries are not sorted, so comparing two
    // snapshots relies on an unchanged folder being listed in the same order.
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        text += entry.path().string() + "=";
        // The temporary stream lives to the end of the full expression, so its buffer is still
        // there while the string is built.
        if (entry.is_regular_file())
            text += std::string(std::istreambuf_iterator<char>(std::ifstream(entry.path()).rdbuf()), {});
        text += ";";
    }
    return text;
}

TEST(TempLinksTest, RefusedFoldersAreNamedAndLeftAlone)
{
    struct Case
    {
        const char* name;
        TempFolderKind kind;
        const char* refused; // relative to the per-user folder
        // Called once the per-user folder is in order and elsewhere is filled; it puts the one
        // wrong thing in place.
        std::function<void(const std::string& user, const std::string& elsewhere)> plant;
        const char* reason;
    };
    const Case cases[] = {
        {"ZQTMP a link", TempFolderKind::Run, "ZQTMP",
         [](const std::string& user, const std::string& elsewhere)
         { fs::create_directory_symlink(elsewhere, user + "ZQTMP"); },
         "refused as a temporary folder: it is a symbolic link"},
        {"ZQTMP/VX a link", TempFolderKind::Spill, "ZQTMP/VX",
         [](const std::string& user, const std::string& elsewhere)
         {
             // The outer folder is made correctly first, so that the check gets past it and
             // refuses the link below it.
             fs::create_directory(user + "ZQTMP");
             fs::permissions(user + "ZQTMP", fs::perms::owner_all);
             fs::create_directory_symlink(elsewhere, user + "ZQTMP/VX");
         },
         "refused as a temporary folder: it is a symbolic link"},
        {"ZQTMP open to others", TempFolderKind::Run, "ZQTMP",
         [](const std::string& user, const std::string&)
         {
             fs::create_directory(user + "ZQTMP");
             // Set outright, since the mode create_directory gives depends on the umask: 0700 +
             // 0050 + 0005 is the 0755 the message has to show.
             fs::permissions(user + "ZQTMP", fs::perms::owner_all | fs::perms::group_read |
                                                 fs::perms::group_exec | fs::perms::others_read |
                                                 fs::perms::others_exec);
         },
         "refused as a temporary folder: it is open to other users (mode 0755)"},
        {"ZQTMP a file", TempFolderKind::Spill, "ZQTMP",
         [](const std::string& user, const std::string&) { std::ofstream(user + "ZQTMP").put('x'); },
         "refused as a temporary folder: it is not a directory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedTmpDir tmp;
        const std::string user = tmp.UserFolder();
        fs::create_directory(user);
        fs::permissions(user, fs::perms::owner_all);
        // Another folder of the same user, with files of its own.
        const std::string elsewhere = tmp.Path() + "/elsewhere";
        fs::create_directory(elsewhere);
        // Two of the names have the form of a spill pair, a .tmp and its .jpg, so a call that
        // followed the link would meet files that look like its own.
        for (const char* file : {"ZQT1.tmp", "ZQT1.jpg", "notes.txt"})
            std::ofstream(elsewhere + "/" + file) << file;
        // Can be taken before planting, because what is planted lies outside elsewhere and does
        // not alter the snapshot.
        const std::string before = Snapshot(elsewhere);
        c.plant(user, elsewhere);

        char folder[2 * MAX_PATH] = {};
        // A name that is not empty at the start shows that the failing call itself empties it.
        char name[MAX_PATH] = "poison";
        try
        {
            MakeTempFile(folder, sizeof folder, c.kind, name, "ZQTJM", ".jpg");
            ADD_FAILURE() << "made " << name;
        }
        catch (const CFileException& error)
        {
            // The error names the folder without a closing slash.
            std::string refused = user + c.refused;
            if (refused.back() == '/')
                refused.pop_back();
            EXPECT_EQ(error.m_strFileName, refused);
            EXPECT_EQ(error.Describe(), c.reason);
        }
        EXPECT_EQ(name[0], '\0');
        EXPECT_EQ(Snapshot(elsewhere), before);
    }
}

TEST(TempLinksTest, FolderOfAnotherUserIsRefused)
{
    // Giving a folder away takes root. Root could also write into that folder, so the refusal has
    // to come from looking at the owner and not from a failed write.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to give a folder away";
    ScopedTmpDir tmp;
    const std::string user = tmp.UserFolder();
    fs::create_directories(user + "ZQTMP");
    // Both modes are right, so the owner is the only thing left to object to.
    fs::permissions(user, fs::perms::owner_all);
    fs::permissions(user + "ZQTMP", fs::perms::owner_all);
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown((user + "ZQTMP").c_str(), kNobody, kNobody), 0);

    char folder[2 * MAX_PATH] = {};
    char name[MAX_PATH];
    try
    {
        MakeTempFile(folder, sizeof folder, TempFolderKind::Run, name, "am", nullptr);
        ADD_FAILURE() << "made " << name;
    }
    catch (const CFileException& error)
    {
        EXPECT_EQ(error.Describe(), "refused as a temporary folder: it belongs to another user");
    }
    EXPECT_TRUE(fs::is_empty(user + "ZQTMP"));
}

} // namespace
