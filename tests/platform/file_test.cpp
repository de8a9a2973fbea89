/*
 * Exercises CFile on real files in a temporary directory: positions and lengths, truncation on
 * create, and the errors of opening, reading, writing and seeking. Open failures are checked
 * twice, once as an exception from the constructor and once through the error object that Open
 * fills, and both must carry the same cause and path. Later steps rely on earlier CFile objects
 * having closed their files at the end of their scope or statement.
 */
#include "platform/file.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace
{

class FileTest : public testing::Test
{
protected:
    std::string PathOf(const char* name) const { return m_tmp.Path() + "/" + name; }

    ScopedTmpDir m_tmp;
};

TEST_F(FileTest, WriteSeekReadRoundTrip)
{
    const std::string path = PathOf("data.bin");
    {
        CFile out(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        out.Write("abcdefgh", 8);
        EXPECT_EQ(out.GetLength(), 8u);
    }

    CFile in(path.c_str(), CFile::modeRead | CFile::shareDenyWrite);
    EXPECT_EQ(in.GetFilePath(), path);
    char buffer[16] = {};
    EXPECT_EQ(in.Seek(2, CFile::begin), 2u);
    EXPECT_EQ(in.Read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "cde");
    // The read of 3 bytes from 2 left the position at 5, so one further is 6. The seek from the
    // end then gives 8 - 1 = 7, with a single byte left to read.
    EXPECT_EQ(in.Seek(1, CFile::current), 6u);
    EXPECT_EQ(in.Seek(-1, CFile::end), 7u);
    EXPECT_EQ(in.GetPosition(), 7u);
    // A short read returns what is left, then 0 at the end.
    EXPECT_EQ(in.Read(buffer, sizeof(buffer)), 1u);
    EXPECT_EQ(buffer[0], 'h');
    EXPECT_EQ(in.Read(buffer, sizeof(buffer)), 0u);
}

TEST_F(FileTest, CreateTruncatesAnExistingFile)
{
    const std::string path = PathOf("data.bin");
    // The temporary is destroyed at the end of the statement, so the 13 bytes are in a closed file
    // before the second open truncates it.
    CFile(path.c_str(), CFile::modeCreate | CFile::modeWrite).Write("long contents", 13);
    CFile again(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
    EXPECT_EQ(again.GetLength(), 0u);
}

TEST_F(FileTest, OpenErrorsCarryCauseAndPath)
{
    const std::string missing = PathOf("missing.vxm");
    const std::string link = PathOf("link");
    // The link points at a name that does not exist. Creating through it would make that file,
    // which the check at the end of the test would notice.
    ASSERT_EQ(::symlink(PathOf("target").c_str(), link.c_str()), 0);
    // A path that uses a regular file as a directory gives ENOTDIR, which maps to badPath and not
    // to fileNotFound.
    const std::string throughFile = PathOf("plain") + "/child";
    CFile(PathOf("plain").c_str(), CFile::modeCreate | CFile::modeWrite);

    struct Case
    {
        std::string path;
        UINT flags;
        int cause;
    };
    const Case cases[] = {
        {missing, CFile::modeRead, CFileException::fileNotFound},
        {m_tmp.Path(), CFile::modeRead, CFileException::accessDenied},
        // A created file is never opened through a link.
        {link, CFile::modeCreate | CFile::modeWrite, CFileException::badPath},
        {throughFile, CFile::modeRead, CFileException::badPath},
    };
    for (const Case& c : cases)
    {
        try
        {
            CFile file(c.path.c_str(), c.flags);
            ADD_FAILURE() << "opened " << c.path;
        }
        catch (const CFileException& e)
        {
            EXPECT_EQ(e.m_cause, c.cause) << c.path;
            EXPECT_EQ(e.m_strFileName, c.path);
            EXPECT_FALSE(e.Describe().empty());
        }

        // The same open without exceptions: Open returns false, fills the error object and leaves
        // the file closed.
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(c.path.c_str(), c.flags, &error));
        EXPECT_EQ(error.m_cause, c.cause) << c.path;
        EXPECT_EQ(error.m_strFileName, c.path);
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(::access(PathOf("target").c_str(), F_OK), -1) << "the link was followed";
}

TEST_F(FileTest, InputOutputErrorsThrowWithThePath)
{
    const std::string path = PathOf("data.bin");
    CFile(path.c_str(), CFile::modeCreate | CFile::modeWrite).Write("x", 1);

    CFile readOnly(path.c_str(), CFile::modeRead);
    try
    {
        readOnly.Write("y", 1);
        ADD_FAILURE() << "wrote to a read-only file";
    }
    catch (const CFileException& e)
    {
        // The system refuses a write on a descriptor opened for reading with EBADF, and the
        // exception keeps that code beside the path.
        EXPECT_EQ(e.m_lOsError, EBADF);
        EXPECT_EQ(e.m_strFileName, path);
    }
    EXPECT_THROW(readOnly.Seek(-5, CFile::begin), CFileException);

    // A file that was never opened throws as well; it does not report 0 bytes read or a length of
    // 0.
    CFile closed;
    char byte = 0;
    EXPECT_THROW(closed.Read(&byte, 1), CFileException);
    EXPECT_THROW(closed.GetLength(), CFileException);
}

TEST(FileExceptionTest, CauseFromErrno)
{
    struct Case
    {
        int osError;
        int cause;
    };
    const Case cases[] = {
        {ENOENT, CFileException::fileNotFound}, {ENOTDIR, CFileException::badPath},
        {EACCES, CFileException::accessDenied}, {ENOSPC, CFileException::diskFull},
        {EIO, CFileException::hardIO},          {EINVAL, CFileException::genericException},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFileException::CauseFromErrno(c.osError), c.cause) << std::strerror(c.osError);
}

} // namespace
