#include "content/temp_dead_runs.h"

#include "content/temp_run_lock.h"
#include "platform/file_descriptor.h"
#include "platform/temp_private_folder.h"

#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr char kParentFolder[] = "ZQTMP";
constexpr char kRunFolderPrefix[] = "VX_";
constexpr char kSpillFolder[] = "ZQTMP/VX";
constexpr char kStoreFolder[] = "ZQTmp";

// Calls visit(name) for every entry of the open folder but "." and "..".
void ForEachEntry(int folderFd, const std::function<void(const char*)>& visit)
{
    const int fd = DuplicateDescriptor(folderFd);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir)
    {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            visit(entry->d_name);
    }
    ::closedir(dir);
}

bool IsOld(const struct stat& st, time_t now)
{
    return now - st.st_mtime > kLeftoverAgeSeconds;
}

// Whether a live run holds the file (a store file's shared lock), checked on
// the file the name still leads to.
bool IsInUse(int folderFd, const char* name, const struct stat& st)
{
    const CFileDescriptor file(
        ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat opened = {};
    if (!file.IsOpen() || ::fstat(file.Get(), &opened) != 0 || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino)
        return true;
    return ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0;
}

// Deletes the regular files of this user in the folder that are old enough
// and that no live run holds.
void RemoveOldFiles(const std::string& userFolder, const char* relative, time_t now)
{
    const CPrivateFolder folder = CPrivateFolder::OpenIn(userFolder, relative, false);
    if (!folder.IsOpen())
        return;
    ForEachEntry(folder.Get(),
                 [&](const char* name)
                 {
                     struct stat st
                     {
                     };
                     if (::fstatat(folder.Get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && IsOld(st, now) &&
                         !IsInUse(folder.Get(), name, st))
                         ::unlinkat(folder.Get(), name, 0);
                 });
}

// Removes a run folder of a dead run: everything in it but folders, then
// the folder itself.
void RemoveRunFolder(int parentFd, const char* name, int folderFd)
{
    ForEachEntry(folderFd,
                 [&](const char* entry)
                 {
                     struct stat st
                     {
                     };
                     if (::fstatat(folderFd, entry, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode) &&
                         std::strcmp(entry, kRunLockName) != 0)
                         ::unlinkat(folderFd, entry, 0);
                 });
    ::unlinkat(folderFd, kRunLockName, 0);
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

void RemoveDeadRunFolder(const std::string& userFolder, int parentFd, const char* name, time_t now)
{
    const CPrivateFolder folder =
        CPrivateFolder::OpenIn(userFolder, std::string(kParentFolder) + "/" + name, false);
    if (!folder.IsOpen())
        return;
    const CFileDescriptor lock(
        ::openat(folder.Get(), kRunLockName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (lock.IsOpen())
    {
        struct stat st
        {
        };
        if (::fstat(lock.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            ::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0)
            return;
        RemoveRunFolder(parentFd, name, folder.Get());
        return;
    }
    // A folder without a lock file: a run that died while making it, or one
    // of a program that did not lock its folders. Only age tells.
    struct stat st
    {
    };
    if (errno == ENOENT && ::fstat(folder.Get(), &st) == 0 && IsOld(st, now))
        RemoveRunFolder(parentFd, name, folder.Get());
}

// The leftovers below one of the user's per-user folders.
void RemoveLeftoversIn(const std::string& userFolder, time_t now)
{
    const CPrivateFolder parent = CPrivateFolder::OpenIn(userFolder, kParentFolder, false);
    if (parent.IsOpen())
    {
        ForEachEntry(parent.Get(),
                     [&](const char* name)
                     {
                         if (std::strncmp(name, kRunFolderPrefix, sizeof kRunFolderPrefix - 1) == 0)
                             RemoveDeadRunFolder(userFolder, parent.Get(), name, now);
                     });
    }
    RemoveOldFiles(userFolder, kSpillFolder, now);
    RemoveOldFiles(userFolder, kStoreFolder, now);
}

} // namespace

void RemoveDeadRunLeftovers()
{
    const time_t now = std::time(nullptr);
    for (const std::string& userFolder : UserTempFolderNames())
        RemoveLeftoversIn(userFolder, now);
}
