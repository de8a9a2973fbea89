#include "platform/temp_private_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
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

std::string FallbackPrefix()
{
    return PerUserFolderName() + "-";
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

// Why the entry name of parent is not a private folder of this user; empty
// when it is one.
std::string ReasonNotPrivateAt(int parent, const char* name, int* pError)
{
    const CFileDescriptor level(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!level.IsOpen())
        return ReasonNotOpened(parent, name, errno, pError);
    return ReasonNotPrivate(level.Get(), pError);
}

// The names in the open folder that start with prefix.
std::vector<std::string> NamesStartingWith(int folderFd, const std::string& prefix)
{
    std::vector<std::string> names;
    const int fd = DuplicateDescriptor(folderFd);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir)
    {
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir))
    {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
            names.push_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The per-user folder this process uses below each temporary base: the
// usual name, or, when something else took that name first (another
// user's folder, a link, a file), a private "cameo-<uid>-XXXXXX" beside it.
struct CChosenFolder
{
    std::mutex mutex;
    std::string strBase;
    std::string strName;
};

CChosenFolder& ChosenFolder()
{
    static CChosenFolder s_chosen;
    return s_chosen;
}

// Said once: the choice is kept for the process.
void SayFallback(const CChosenFolder& chosen, const std::string& base, const std::string& reason)
{
    std::fprintf(stderr, "%s: %s%s: %s; using %s%s instead\n", program_invocation_short_name, base.c_str(),
                 PerUserFolderName().c_str(), reason.c_str(), base.c_str(), chosen.strName.c_str());
}

// The per-user folder's name below base (open as baseFd). With bMake the
// usual folder is made when missing, and a fallback when the usual name is
// refused. Without it nothing is made, and the usual name comes back when
// no usable folder is found, for its refusal to be reported.
std::string PerUserFolderIn(const std::string& base, int baseFd, bool bMake)
{
    CChosenFolder& chosen = ChosenFolder();
    const std::lock_guard<std::mutex> lock(chosen.mutex);
    if (chosen.strBase == base)
        return chosen.strName;
    const std::string usual = PerUserFolderName();
    if (bMake)
        ::mkdirat(baseFd, usual.c_str(), kPrivateFolderMode);
    int error = 0;
    const std::string reason = ReasonNotPrivateAt(baseFd, usual.c_str(), &error);
    const bool bMissing = error == ENOENT;
    if (reason.empty() || bMissing)
    {
        if (reason.empty())
            chosen.strBase = base, chosen.strName = usual;
        return usual;
    }
    for (const std::string& name : NamesStartingWith(baseFd, FallbackPrefix()))
    {
        if (ReasonNotPrivateAt(baseFd, name.c_str(), &error).empty())
        {
            chosen.strBase = base, chosen.strName = name;
            SayFallback(chosen, base, reason);
            return name;
        }
    }
    if (!bMake)
        return usual;
    std::string pattern = base + FallbackPrefix() + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return usual;
    const std::string name = pattern.substr(base.size());
    if (!ReasonNotPrivateAt(baseFd, name.c_str(), &error).empty())
        return usual;
    chosen.strBase = base, chosen.strName = name;
    SayFallback(chosen, base, reason);
    return name;
}

// The temporary base, opened; a link is followed there.
CFileDescriptor OpenTempBase(const std::string& base)
{
    return CFileDescriptor(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

std::string PerUserTempPath()
{
    const std::string base = TempBase();
    const CFileDescriptor baseFd = OpenTempBase(base);
    return base + (baseFd.IsOpen() ? PerUserFolderIn(base, baseFd.Get(), false) : PerUserFolderName()) + "/";
}

std::vector<std::string> UserTempFolderNames()
{
    std::vector<std::string> names;
    const CFileDescriptor baseFd = OpenTempBase(TempBase());
    if (!baseFd.IsOpen())
        return names;
    int error = 0;
    if (ReasonNotPrivateAt(baseFd.Get(), PerUserFolderName().c_str(), &error).empty())
        names.push_back(PerUserFolderName());
    for (const std::string& name : NamesStartingWith(baseFd.Get(), FallbackPrefix()))
    {
        if (ReasonNotPrivateAt(baseFd.Get(), name.c_str(), &error).empty())
            names.push_back(name);
    }
    return names;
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
    return OpenIn("", relative, bMake);
}

CPrivateFolder CPrivateFolder::OpenIn(const std::string& userFolder, const std::string& relative, bool bMake)
{
    CPrivateFolder folder;
    // The temporary base itself may be a link (/tmp often is on other
    // systems); everything from the per-user folder down may not.
    const std::string base = TempBase();
    CFileDescriptor parent = OpenTempBase(base);
    if (!parent.IsOpen())
    {
        const int error = errno;
        folder.Refuse(base, error, std::strerror(error));
        return folder;
    }

    std::string path = base;
    const std::string top = userFolder.empty() ? PerUserFolderIn(base, parent.Get(), bMake) : userFolder;
    std::string rest = top + "/" + relative;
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
