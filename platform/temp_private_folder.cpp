#include "platform/temp_private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kOthersBits = 0077;
constexpr char kRefused[] = "refused as a temporary folder: ";

std::string TempBase()
{
    const char* base = std::getenv("TMPDIR");
    std::string path = base && *base ? base : "/tmp";
    if (path.back() != '/')
        path += '/';
    return path;
}

std::string PerUserFolderName()
{
    return "cameo-" + std::to_string(::geteuid());
}

// Why the entry name of parent could not be opened as a folder.
std::string ReasonNotOpened(int parent, const char* name, int error, int* pError)
{
    struct stat st
    {
    };
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
    {
        if (S_ISLNK(st.st_mode))
        {
            *pError = ELOOP;
            return std::string(kRefused) + "it is a symbolic link";
        }
        if (!S_ISDIR(st.st_mode))
        {
            *pError = ENOTDIR;
            return std::string(kRefused) + "it is not a directory";
        }
    }
    *pError = error;
    return std::strerror(error);
}

// Why an open folder is not private; empty when it is.
std::string ReasonNotPrivate(int fd, int* pError)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
    {
        *pError = errno;
        return std::strerror(errno);
    }
    *pError = EPERM;
    if (st.st_uid != ::geteuid())
        return std::string(kRefused) + "it belongs to another user";
    if ((st.st_mode & kOthersBits) != 0)
    {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string(kRefused) + "it is open to other users (mode " + mode + ")";
    }
    *pError = 0;
    return {};
}

} // namespace

std::string PerUserTempPath()
{
    return TempBase() + PerUserFolderName() + "/";
}

std::optional<std::string> PathBelowPerUserTemp(const std::string& path)
{
    const std::string folder = PerUserTempPath();
    if (path.compare(0, folder.size(), folder) == 0)
        return path.substr(folder.size());
    if (path + "/" == folder)
        return std::string();
    return std::nullopt;
}

void CPrivateFolder::Refuse(const std::string& level, int error, const std::string& reason)
{
    m_fd.Reset();
    m_nError = error;
    m_strRefusedLevel = level;
    m_strReason = reason;
}

CPrivateFolder CPrivateFolder::Open(const std::string& relative, bool bMake)
{
    CPrivateFolder folder;
    // The temporary base itself may be a link (/tmp often is on other
    // systems); everything from the per-user folder down may not.
    const std::string base = TempBase();
    CFileDescriptor parent(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.IsOpen())
    {
        const int error = errno;
        folder.Refuse(base, error, std::strerror(error));
        return folder;
    }

    std::string path = base;
    std::string rest = PerUserFolderName() + "/" + relative;
    while (!rest.empty())
    {
        const size_t slash = rest.find('/');
        const std::string name = rest.substr(0, slash);
        rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
        if (name.empty())
            continue;
        path += name;
        if (name == "." || name == "..")
        {
            folder.Refuse(path, EPERM, std::string(kRefused) + "it names no folder of its own");
            return folder;
        }
        if (bMake && ::mkdirat(parent.Get(), name.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST)
        {
            const int error = errno;
            folder.Refuse(path, error, std::strerror(error));
            return folder;
        }
        CFileDescriptor level(
            ::openat(parent.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        int error = 0;
        if (!level.IsOpen())
        {
            const std::string reason = ReasonNotOpened(parent.Get(), name.c_str(), errno, &error);
            folder.Refuse(path, error, reason);
            return folder;
        }
        const std::string reason = ReasonNotPrivate(level.Get(), &error);
        if (!reason.empty())
        {
            folder.Refuse(path, error, reason);
            return folder;
        }
        path += '/';
        parent = std::move(level);
    }
    folder.m_fd = std::move(parent);
    folder.m_strPath = path;
    return folder;
}
