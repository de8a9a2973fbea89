/*
 * Reads and writes a file through one POSIX descriptor and turns failed system calls into
 * CFileException. Open describes a failed open in the caller's exception record and returns FALSE,
 * the constructor throws that record, and reading, writing and seeking throw through ThrowErrno. A
 * descriptor of -1 means closed, and those operations then report EBADF.
 */
#include "platform/file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CFileException::CFileException(int cause, int osError, std::string fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName))
{
}

CFileException::CFileException(int cause, int osError, std::string fileName, std::string reason)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)), m_strReason(std::move(reason))
{
}

int CFileException::CauseFromErrno(int osError)
{
    switch (osError)
    {
    case ENOENT:
        return fileNotFound;
    case ENAMETOOLONG:
    case ENOTDIR:
    case ELOOP:
        return badPath;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return accessDenied;
    case ENOSPC:
    case EDQUOT:
        return diskFull;
    case EIO:
        return hardIO;
    // Codes without a case above, EBADF among them, end up here.
    default:
        return genericException;
    }
}

std::string CFileException::Describe() const
{
    if (!m_strReason.empty())
        return m_strReason;
    if (m_lOsError != 0)
        return std::strerror(m_lOsError);
    // Causes set without an errno value get a fixed text from here on.
    if (m_cause == notRegularFile)
        return "not a regular file";
    return m_cause == endOfFile ? "unexpected end of file" : "input/output error";
}

CFile::CFile(const char* path, UINT flags)
{
    CFileException error;
    // Inside a constructor this runs CFile's own Open, even when a derived class overrides it.
    if (!Open(path, flags, &error))
        throw error;
}

CFile::~CFile()
{
    // Closes directly and not through Close, which can throw; an exception must not leave a
    // destructor.
    if (m_fd >= 0)
        ::close(m_fd);
}

BOOL CFile::Open(const char* path, UINT flags, CFileException* error)
{
    Close();
    // Stored before the open, so that the error record and later exceptions name this path.
    m_strFileName = path ? path : "";
    int oflags = O_CLOEXEC;
    if (flags & modeReadWrite)
        oflags |= O_RDWR;
    else if (flags & modeWrite)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    // Files the program creates are never opened through a link: a planted
    // link in a temporary folder must not redirect the write.
    if (flags & modeCreate)
        oflags |= O_CREAT | O_TRUNC | O_NOFOLLOW;
    // Without this flag, opening a FIFO for reading would wait for a writer before the type check
    // below is reached.
    if (flags & typeRegular)
        oflags |= O_NONBLOCK;

    const int fd = path ? ::open(path, oflags, 0600) : -1;
    if (fd < 0)
    {
        // With a null path open was not called and errno means nothing, so ENOENT is used, which
        // maps to fileNotFound.
        const int osError = path ? errno : ENOENT;
        if (error)
            *error = CFileException(CFileException::CauseFromErrno(osError), osError, m_strFileName);
        return FALSE;
    }
    struct stat st
    {
    };
    const bool known = ::fstat(fd, &st) == 0;
    if (flags & typeRegular)
    {
        // Reads of a regular file never block; the flag only kept open()
        // from waiting, and is dropped so reads behave as usual.
        if (!known || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        {
            ::close(fd);
            if (error)
                *error = CFileException(CFileException::notRegularFile, 0, m_strFileName);
            return FALSE;
        }
    }
    else if (known && S_ISDIR(st.st_mode))
    {
        ::close(fd);
        // The system lets a folder be opened for reading, so the error is supplied here instead of
        // taken from errno.
        if (error)
            *error = CFileException(CFileException::accessDenied, EISDIR, m_strFileName);
        return FALSE;
    }
    // Set only after the checks have passed, so a refused file leaves the object closed.
    m_fd = fd;
    return TRUE;
}

void CFile::Close()
{
    if (m_fd >= 0)
    {
        const int fd = m_fd;
        // Cleared before the call, so that a throw leaves the object closed and the destructor
        // does not close the same number again.
        m_fd = -1;
        // Linux has released the descriptor even when close reports EINTR, so that case is neither
        // an error nor retried.
        if (::close(fd) != 0 && errno != EINTR)
            ThrowErrno(errno);
    }
}

void CFile::SetFilePath(const char* path)
{
    m_strFileName = path ? path : "";
}

UINT CFile::Read(void* buffer, UINT count)
{
    if (m_fd < 0)
        ThrowErrno(EBADF);
    UINT total = 0;
    auto* out = static_cast<char*>(buffer);
    // One read may bring less than asked. With count 100 and 60 bytes left, the first pass takes
    // 60, the next gets 0 and ends the loop, and 60 is returned.
    while (total < count)
    {
        const ssize_t n = ::read(m_fd, out + total, count - total);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        if (n == 0)
            break;
        total += static_cast<UINT>(n);
    }
    return total;
}

void CFile::Write(const void* buffer, UINT count)
{
    if (m_fd < 0)
        ThrowErrno(EBADF);
    UINT total = 0;
    const auto* in = static_cast<const char*>(buffer);
    // One write may take only part of the data, and the next pass goes on behind it. An error can
    // therefore leave the first total bytes written.
    while (total < count)
    {
        const ssize_t n = ::write(m_fd, in + total, count - total);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        total += static_cast<UINT>(n);
    }
}

uint64_t CFile::Seek(int64_t offset, UINT from)
{
    if (m_fd < 0)
        ThrowErrno(EBADF);
    // Any value other than begin and end counts from the current position.
    const int whence = from == begin ? SEEK_SET : from == end ? SEEK_END : SEEK_CUR;
    const off_t pos = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (pos < 0)
        ThrowErrno(errno);
    return static_cast<uint64_t>(pos);
}

uint64_t CFile::GetLength() const
{
    struct stat st
    {
    };
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        ThrowErrno(m_fd < 0 ? EBADF : errno);
    return static_cast<uint64_t>(st.st_size);
}

uint64_t CFile::GetPosition() const
{
    // Moving by 0 from the current position leaves it unchanged and returns it.
    const off_t pos = m_fd < 0 ? -1 : ::lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0)
        ThrowErrno(m_fd < 0 ? EBADF : errno);
    return static_cast<uint64_t>(pos);
}

void CFile::ThrowErrno(int osError) const
{
    throw CFileException(CFileException::CauseFromErrno(osError), osError, m_strFileName);
}
