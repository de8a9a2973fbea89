/*
 * Checks which permissions a file has after WriteWholeFile. A table covers replaced and new files
 * under one umask; a stricter umask then stays in force for a new file and for a symbolic link at
 * the output path. The umask belongs to the whole process, so it is changed through scoped objects
 * that restore it.
 */
#include "tests/fixtures/scoped_tmpdir.h"
#include "tools/common/output_file.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{

// Uses lstat so that a symbolic link is not followed to its target. The mask drops the file type
// and keeps the permission bits.
mode_t ModeOf(const std::string& path)
{
    struct stat info = {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// Sets the umask for one test and puts the old one back.
class ScopedUmask
{
public:
    // umask() sets the new mask and returns the old one, so one call does both.
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

TEST(OutputFileTest, ReplacedFileKeepsItsModeAndANewOneFollowsTheUmask)
{
    ScopedTmpDir tmp;
    // A new file gets 0666 without the bits of 022, which is 0644. The "open.wav" case keeps 0666
    // and so shows that the umask is not applied to a replaced file.
    const ScopedUmask umask(022);
    struct Case
    {
        const char* name;
        mode_t before; // 0: no file there
        mode_t after;
    };
    const Case cases[] = {
        {"private.wav", 0600, 0600},
        {"group.wav", 0640, 0640},
        {"open.wav", 0666, 0666},
        {"new.wav", 0, 0644},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.Path() + "/" + c.name;
        if (c.before != 0)
        {
            // The temporary stream closes at the end of the statement, so the old content is
            // written before the file is replaced.
            std::ofstream(path) << "old";
            // Set explicitly, because a file created under this umask would not get 0666.
            fs::permissions(path, static_cast<fs::perms>(c.before));
        }
        WriteWholeFile(path, {1, 2, 3});
        EXPECT_EQ(fs::file_size(path), 3u);
        EXPECT_EQ(ModeOf(path), c.after);
    }

    // Nested in the first umask: destruction runs in reverse, back to 022 and then to the original
    // mask.
    const ScopedUmask strict(077);
    WriteWholeFile(tmp.Path() + "/strict.wav", {1});
    EXPECT_EQ(ModeOf(tmp.Path() + "/strict.wav"), 0600u);

    // A link at the final path is replaced, not written through, and its
    // target's mode is not taken over.
    const std::string target = tmp.Path() + "/target";
    std::ofstream(target) << "kept";
    fs::permissions(target, static_cast<fs::perms>(0666));
    fs::create_symlink(target, tmp.Path() + "/link.wav");
    WriteWholeFile(tmp.Path() + "/link.wav", {1});
    EXPECT_FALSE(fs::is_symlink(tmp.Path() + "/link.wav"));
    EXPECT_EQ(ModeOf(tmp.Path() + "/link.wav"), 0600u);
    // Still the 4 bytes of "kept", not the single byte written to the link's path.
    EXPECT_EQ(fs::file_size(target), 4u);
}

} // namespace
