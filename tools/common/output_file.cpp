/*
 * Writes output so that it appears only when complete, and reads whole files into memory. A
 * COutputFile goes through Create, then writing by stream or by temporary name, then Commit.
 * Commit renames the temporary file, or for a direct output copies the scratch file to the
 * descriptor that Create opened. m_bCommitted is set only at the end of either path, so leaving
 * earlier by exception makes the destructor clean up. The two readers share ReadFileBytes, which
 * picks the way of reading from the type of the opened file.
 */
#include "tools/common/output_file.h"

#include "platform/temp_file_calls.h"
#include "platform/temp_made_record.h"
#include "tools/common/tool_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Largest file ReadWholeFile takes: chunk payloads are 32-bit sized.
constexpr uint64_t kMaxReadBytes = UINT32_MAX;

std::string ErrnoText(int error)
{
    return std::strerror(error);
}

constexpr char kDeviceFolder[] = "/dev/";
// Bytes copied from the scratch file to a direct output per read.
constexpr size_t kCopyBytes = 1 << 16;

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 0777;

mode_t CurrentUmask()
{
    // The mask can only be read by setting it, so it is set to 0 and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The mode the finished file gets: that of the regular file it replaces, so
// a file kept private stays private; a new file (or one that replaces a
// link) gets the usual mode under the umask.
mode_t ModeFor(const std::string& path)
{
    struct stat info = {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return info.st_mode & kPermissionBits;
    // With umask 022 a new file gets 0666 & ~022 = 0644.
    return kNewFileMode & ~CurrentUmask();
}

} // namespace

COutputFile::COutputFile(std::string path) : m_strPath(std::move(path))
{
}

COutputFile::~COutputFile()
{
    // A Commit that threw leaves the flag false, so the temporary file is removed here too.
    if (!m_bCommitted)
        Discard();
}

void COutputFile::Create()
{
    struct stat info = {};
    // stat follows links: a link to a folder is refused and a link to a device is written
    // directly, while a link to a regular file takes the rename path and is itself replaced.
    const bool exists = ::stat(m_strPath.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode))
        throw CToolError(m_strPath, "is a directory");
    std::string pattern;
    // Names under /dev are devices or aliases of descriptors (/dev/stdout
    // may lead to a regular file): written as they are, never replaced.
    const bool device = m_strPath.rfind(kDeviceFolder, 0) == 0;
    if (m_strPath == "-" || device || (exists && !S_ISREG(info.st_mode)))
    {
        // The target is opened before the scratch file is made, so one that cannot be opened fails
        // before any content is produced.
        OpenDirectOutput();
        char folder[MAX_PATH] = {};
        if (GetTempPathA(sizeof(folder), folder) == 0)
            throw CToolError(m_strPath, "cannot make a scratch file: no usable temporary folder");
        pattern = std::string(folder) + "cameo-tool-out.XXXXXX";
    }
    else
    {
        // ".<name>.XXXXXX" in the final file's folder, so the rename stays
        // on one file system.
        const size_t slash = m_strPath.rfind('/');
        // "out/a.png" gives the folder "out/" and the pattern "out/.a.png.XXXXXX"; a path without
        // a slash gives an empty folder, so the temporary file lies in the working directory.
        const std::string folder = slash == std::string::npos ? "" : m_strPath.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? m_strPath : m_strPath.substr(slash + 1);
        pattern = folder + "." + name + ".XXXXXX";
    }
    int fd = -1;
    {
        // Recorded as it is made, so an interruption removes it.
        const CMadeFilesLock made;
        // mkostemp replaces the six X's inside pattern, which afterwards holds the real name.
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            throw CToolError(m_strPath, "cannot create: " + ErrnoText(errno));
        RecordMade(made, pattern, MadeKind::File);
    }
    // Set before anything else can throw, because the destructor removes the file by this name.
    // mkostemp creates the file with mode 0600, hence the change of mode that follows.
    m_strTemporary = pattern;
    ::fchmod(fd, ModeFor(m_strPath));
    m_pStream = ::fdopen(fd, "wb");
    if (!m_pStream)
    {
        // Saved first, since close may change errno.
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
    // The stream is already null when CloseStream was called for a writer that used the name.
    if (m_pStream)
    {
        // Buffered data may first fail at the flush or the close, so both are checked and the
        // earlier error is the one reported.
        int error = std::fflush(m_pStream) == 0 ? 0 : errno;
        if (std::fclose(m_pStream) != 0 && error == 0)
            error = errno;
        // fclose ends the stream even when it fails, so the pointer is cleared before the throw;
        // otherwise Discard would close it again.
        m_pStream = nullptr;
        if (error != 0)
            throw CToolError(m_strPath, "cannot write: " + ErrnoText(error));
    }
    if (m_nDirectFd >= 0)
    {
        CopyToDirectOutput();
        return;
    }
    // One lock covers the rename and the record. The name is forgotten only after the rename
    // succeeds, because on failure the temporary file still exists and Discard has to remove it.
    const CMadeFilesLock made;
    if (::rename(m_strTemporary.c_str(), m_strPath.c_str()) != 0)
        throw CToolError(m_strPath, "cannot write: " + ErrnoText(errno));
    ForgetMade(made, m_strTemporary);
    m_bCommitted = true;
}

void COutputFile::OpenDirectOutput()
{
    if (m_strPath == "-")
    {
        // Whatever the program printed before comes first.
        std::fflush(stdout);
        m_nDirectFd = STDOUT_FILENO;
        return;
    }
    // Without O_CREAT a mistyped name under /dev fails instead of making a file there. O_NOCTTY
    // keeps an opened terminal from becoming the controlling one.
    m_nDirectFd = ::open(m_strPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (m_nDirectFd < 0)
        throw CToolError(m_strPath, "cannot open: " + ErrnoText(errno));
    // Set only for a descriptor opened here; standard output stays open for the rest of the
    // program.
    m_bOwnsDirectFd = true;
}

void COutputFile::CopyToDirectOutput()
{
    // Opened by name because the stream is closed by now. The descriptor keeps the data readable
    // after RemoveTemporary unlinks the name.
    const int scratch = ::open(m_strTemporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (scratch < 0)
        throw CToolError(m_strPath, "cannot read the scratch file: " + ErrnoText(errno));
    // Gone from the folder before the copy, whatever stops it.
    RemoveTemporary();
    std::vector<uint8_t> buffer(kCopyBytes);
    int error = 0;
    for (;;)
    {
        const ssize_t got = ::read(scratch, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        // 0 is the end of the scratch file; a negative result other than EINTR is a read error.
        if (got <= 0)
        {
            error = got < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < got && error == 0;)
        {
            // A pipe or terminal may take fewer bytes than offered, so the rest is offered again
            // from done. An interrupted write adds nothing and is repeated.
            const ssize_t put = ::write(m_nDirectFd, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno != EINTR)
                error = errno;
            done += put > 0 ? put : 0;
        }
        if (error != 0)
            break;
    }
    ::close(scratch);
    // Closing can report a late write error, which counts only if nothing failed earlier.
    if (m_bOwnsDirectFd && ::close(m_nDirectFd) != 0 && error == 0)
        error = errno;
    // Both members are reset before the throw below, so Discard does not close the descriptor a
    // second time.
    m_nDirectFd = -1;
    m_bOwnsDirectFd = false;
    if (error != 0)
        throw CToolError(m_strPath == "-" ? "standard output" : m_strPath,
                         "cannot write: " + ErrnoText(error));
    m_bCommitted = true;
}

void COutputFile::Discard()
{
    if (m_pStream)
    {
        std::fclose(m_pStream);
        m_pStream = nullptr;
    }
    if (m_bOwnsDirectFd)
        ::close(m_nDirectFd);
    RemoveTemporary();
}

void COutputFile::RemoveTemporary()
{
    // Clearing the name at the end makes a second call do nothing, as when Discard follows
    // CopyToDirectOutput.
    if (m_strTemporary.empty())
        return;
    const CMadeFilesLock made;
    ::unlink(m_strTemporary.c_str());
    ForgetMade(made, m_strTemporary);
    m_strTemporary.clear();
}

void RefuseOutputOverInput(const std::string& path, const std::vector<std::string>& inputs)
{
    struct stat output = {};
    const int found = path == "-" ? ::fstat(STDOUT_FILENO, &output) : ::stat(path.c_str(), &output);
    // An output that does not exist yet cannot be an input, and devices and pipes hold no content
    // to overwrite.
    if (found != 0 || !S_ISREG(output.st_mode))
        return;
    const auto isOutput = [&](const std::string& input)
    {
        struct stat info = {};
        return ::stat(input.c_str(), &info) == 0 && info.st_dev == output.st_dev &&
               info.st_ino == output.st_ino;
    };
    for (const std::string& input : inputs)
    {
        // The input is tried as a whole and then from its first '=' on: "eye=face.jpg" is compared
        // as "eye=face.jpg" and as "face.jpg". A path that itself contains '=' is therefore still
        // recognised.
        const size_t equals = input.find('=');
        const std::string named = equals == std::string::npos ? std::string() : input.substr(equals + 1);
        if (isOutput(input) || (!named.empty() && isOutput(named)))
            throw CUsageError((path == "-" ? std::string("standard output") : path) + " is the input " +
                              input + "; writing it would destroy the input");
    }
}

void RefuseTerminalOutput(const std::string& path)
{
    if (path == "-" && ::isatty(STDOUT_FILENO))
        throw CToolError(path, "standard output is a terminal; redirect it or name a file");
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    COutputFile output(path);
    output.Create();
    // Empty input skips fwrite, and Commit then puts an empty file in place. A throw here leaves
    // the temporary file to output's destructor.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), output.Stream()) != bytes.size())
        throw CToolError(path, "cannot write: " + ErrnoText(errno));
    output.Commit();
}

namespace
{

// Closes a descriptor when it goes out of scope.
struct CReadDescriptor
{
    int fd;
    explicit CReadDescriptor(int nFd) : fd(nFd) {}
    ~CReadDescriptor()
    {
        // A failed open leaves -1 here, and there is nothing to close.
        if (fd >= 0)
            ::close(fd);
    }
    CReadDescriptor(const CReadDescriptor&) = delete;
    CReadDescriptor& operator=(const CReadDescriptor&) = delete;
};

// A regular file's bytes, by its size.
std::vector<uint8_t> ReadRegularFile(const std::string& path, int fd, const struct stat& info)
{
    if (static_cast<uint64_t>(info.st_size) > kMaxReadBytes)
        throw CToolError(path, "file too large");
    // The size taken at fstat decides how much is read; bytes appended later are left out, and an
    // empty file returns without a read.
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw CToolError(path,
                             got < 0 ? "cannot read: " + ErrnoText(errno) : "file shrank while being read");
        done += static_cast<size_t>(got);
    }
    return bytes;
}

// A pipe's bytes up to its end, waiting for the writer.
std::vector<uint8_t> ReadStream(const std::string& path, int fd)
{
    // ReadFileBytes opened the descriptor non-blocking. With that flag kept, a pipe whose writer
    // is still working would fail with EAGAIN instead of waiting.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw CToolError(path, "cannot read: " + ErrnoText(errno));
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;)
    {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw CToolError(path, "cannot read: " + ErrnoText(errno));
        if (got == 0)
            return bytes;
        // Checked before the insert, so the buffer never grows past the limit.
        if (bytes.size() + static_cast<size_t>(got) > kMaxReadBytes)
            throw CToolError(path, "file too large");
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

std::vector<uint8_t> ReadFileBytes(const std::string& path, bool bPipes)
{
    // Non-blocking open, so a FIFO named by mistake for a content file does
    // not hang the tool.
    const CReadDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0)
        throw CToolError(path, ErrnoText(errno));
    struct stat info = {};
    // The type is taken from the open descriptor, so it describes the very file that is read, even
    // if the path is replaced meanwhile.
    if (::fstat(file.fd, &info) != 0)
        throw CToolError(path, "cannot read: " + ErrnoText(errno));
    if (S_ISREG(info.st_mode))
        return ReadRegularFile(path, file.fd, info);
    if (bPipes && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode)))
        return ReadStream(path, file.fd);
    throw CToolError(path, bPipes ? "not a regular file or a pipe" : "not a regular file");
}

} // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    return ReadFileBytes(path, false);
}

std::string ReadTextFile(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path, true);
    constexpr uint8_t kBom[] = {0xEF, 0xBB, 0xBF};
    // A file shorter than three bytes cannot hold the mark and is returned whole.
    const bool bom = bytes.size() >= sizeof kBom && std::equal(kBom, kBom + sizeof kBom, bytes.begin());
    return std::string(bytes.begin() + (bom ? sizeof kBom : 0), bytes.end());
}
