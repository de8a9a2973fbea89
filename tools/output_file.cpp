/*
 * Writes files by way of a temporary neighbour and reads whole files into memory. A COutputFile
 * goes through Create, writing, then Commit; if it is destroyed before Commit succeeds, the
 * temporary file is removed and the final path keeps what it had. Failures are thrown as
 * CToolError with the final path and, for system errors, the errno text.
 */
#include "tools/output_file.h"

#include "tools/tool_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Largest file ReadWholeFile takes: chunk payloads are 32-bit sized.
constexpr uint64_t kMaxReadBytes = UINT32_MAX;

std::string ErrnoText(int error)
{
    return std::strerror(error);
}

mode_t CurrentUmask()
{
    // umask can only be read by setting it, so the old mask is put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

COutputFile::COutputFile(std::string path) : m_strPath(std::move(path))
{
}

COutputFile::~COutputFile()
{
    if (!m_bCommitted)
        Discard();
}

void COutputFile::Create()
{
    // Checked first because the rename onto a folder would fail only after all the writing was
    // done.
    struct stat info = {};
    if (::stat(m_strPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw CToolError(m_strPath, "is a directory");

    // ".<name>.XXXXXX" in the final file's folder, so the rename stays on
    // one file system.
    const size_t slash = m_strPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : m_strPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? m_strPath : m_strPath.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    // mkostemp replaces the X's in place, so pattern holds the real name afterwards.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw CToolError(m_strPath, "cannot create: " + ErrnoText(errno));
    // Recorded before the steps that can still fail, so the destructor can remove the file if
    // fdopen does not succeed.
    m_strTemporary = pattern;
    ::fchmod(fd, 0666 & ~CurrentUmask());
    m_pStream = ::fdopen(fd, "wb");
    if (!m_pStream)
    {
        // Saved at once, as close may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw CToolError(m_strPath, "cannot create: " + ErrnoText(error));
    }
}

FILE* COutputFile::Stream()
{
    return m_pStream;
}

void COutputFile::CloseStream()
{
    if (m_pStream)
    {
        std::fclose(m_pStream);
        m_pStream = nullptr;
    }
}

void COutputFile::Commit()
{
    if (m_pStream)
    {
        // Buffered data may fail to reach the disk only here, so both flush and close are checked
        // before the rename. The first error is kept because fclose may change errno.
        int error = std::fflush(m_pStream) == 0 ? 0 : errno;
        if (std::fclose(m_pStream) != 0 && error == 0)
            error = errno;
        m_pStream = nullptr;
        if (error != 0)
            throw CToolError(m_strPath, "cannot write: " + ErrnoText(error));
    }
    if (::rename(m_strTemporary.c_str(), m_strPath.c_str()) != 0)
        throw CToolError(m_strPath, "cannot write: " + ErrnoText(errno));
    // Set only after the rename, so a Commit that throws still leaves the destructor to discard
    // the temporary file.
    m_bCommitted = true;
}

void COutputFile::Discard()
{
    if (m_pStream)
    {
        std::fclose(m_pStream);
        m_pStream = nullptr;
    }
    if (!m_strTemporary.empty())
        ::unlink(m_strTemporary.c_str());
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    COutputFile output(path);
    output.Create();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), output.Stream()) != bytes.size())
        throw CToolError(path, "cannot write: " + ErrnoText(errno));
    output.Commit();
}

std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    // Non-blocking open, so a FIFO named by mistake does not hang the tool.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw CToolError(path, ErrnoText(errno));
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        throw CToolError(path, "not a regular file");
    }
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<uint64_t>(info.st_size) > kMaxReadBytes)
    {
        ::close(fd);
        throw CToolError(path, "file too large");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    size_t done = 0;
    // read may return fewer bytes than asked, so the loop goes on until the size taken from fstat
    // is reached. Bytes appended meanwhile are not read.
    while (done < bytes.size())
    {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before its earlier size; it sets no errno, hence the separate
        // message.
        if (got <= 0)
        {
            const int error = got < 0 ? errno : 0;
            ::close(fd);
            throw CToolError(path,
                             error ? "cannot read: " + ErrnoText(error) : "file shrank while being read");
        }
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    return bytes;
}
