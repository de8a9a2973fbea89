// What cameo-tool says when the temporary folder will not do, and how names
// from outside appear on standard error.
#include "tests/e2e/tool_test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

class ToolMessagesTest : public ToolTest
{
protected:
    // A model whose foreground is a JPEG, which is spilled to a file to be
    // decoded.
    std::string JpegModel()
    {
        CChunkFileWriter model("xm0");
        model.AddJpegPicture("for", SolidJpeg(8, 8, 10, 20, 30));
        return Save(model, "face.vxm");
    }
};

TEST_F(ToolMessagesTest, LinkedSpillFolderIsRefusedAndItsTargetLeftAlone)
{
    // Another folder of the same user, with files named as spill files are.
    const std::string elsewhere = m_tmp.Path() + "/elsewhere";
    fs::create_directory(elsewhere);
    const std::vector<std::string> names = {"ZQT1.tmp", "ZQT1.jpg", "ZQT2.jpg"};
    for (const std::string& name : names)
        WriteFileBytes(elsewhere + "/" + name, {'k', 'e', 'e', 'p'});
    const std::string parent = m_tmp.UserFolder() + "ZQTMP";
    fs::create_directories(parent);
    fs::permissions(m_tmp.UserFolder(), fs::perms::owner_all);
    fs::permissions(parent, fs::perms::owner_all);
    fs::create_directory_symlink(elsewhere, parent + "/VX");

    const std::string model = JpegModel();
    fs::create_directory(PathOf("out"));
    const ToolRun run = Run({"pictures", model, PathOf("out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(parent + "/VX: refused as a temporary folder: it is a symbolic link"), std::string::npos)
        << run.err;
    for (const std::string& name : names)
        EXPECT_EQ(ReadText(elsewhere + "/" + name), "keep") << name;
    fs::remove(parent + "/VX");
}

TEST_F(ToolMessagesTest, TooLongTemporaryPathIsSaidSo)
{
    // Deep enough that the spill file's name passes the 260-character limit.
    std::string deep = m_tmp.Path();
    while (deep.size() < 270)
        deep += "/deeper-and-deeper";
    fs::create_directories(deep);
    const std::string model = JpegModel();
    fs::create_directory(PathOf("out"));
    ::setenv("TMPDIR", deep.c_str(), 1);
    const ToolRun run = Run({"pictures", model, PathOf("out")});
    ::setenv("TMPDIR", m_tmp.Path().c_str(), 1);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("the temporary path is too long"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("File exists"), std::string::npos) << run.err;
    fs::remove_all(m_tmp.Path() + "/deeper-and-deeper");
}

TEST_F(ToolMessagesTest, ControlCharactersInNamesAreEscaped)
{
    const std::string name = PathOf("evil\x1b]0;owned\x07\n.vxm");
    const ToolRun run = Run({"info", name});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("evil\\x1B]0;owned\\x07\\n.vxm"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

    const ToolRun unknown = Run({"no\x1b[2Jsuch"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("no\\x1B[2Jsuch"), std::string::npos) << unknown.err;
}

} // namespace
