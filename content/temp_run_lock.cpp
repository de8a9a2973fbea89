#include "content/temp_run_lock.h"

#include "platform/file_descriptor.h"
#include "platform/temp_made_record.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace
{

constexpr mode_t kLockFileMode = 0600;

struct HeldFolder
{
    CFileDescriptor folder;
    CFileDescriptor lock;
};

struct HeldFolders
{
    std::mutex mutex;
    std::map<std::string, HeldFolder> byPath;
};

HeldFolders& Held()
{
    static HeldFolders s_held;
    return s_held;
}

std::string LockPath(const std::string& folder)
{
    return folder + kRunLockName;
}

// A locked file that is not yet in the folder, given its name once locked
// (through /proc, as linking an unnamed file by descriptor needs a
// privilege). -1 when the file system or the system does not allow it.
int LockBeforeNaming(int folderFd)
{
    CFileDescriptor file(::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kLockFileMode));
    if (!file.IsOpen() || ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
        return -1;
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", file.Get());
    if (::linkat(AT_FDCWD, procPath, folderFd, kRunLockName, AT_SYMLINK_FOLLOW) != 0)
        return -1;
    return file.Release();
}

// The plain way: a run looking for leftovers in the moment between the
// creation and the lock would take this folder for a dead one.
int NameThenLock(int folderFd)
{
    CFileDescriptor file(
        ::openat(folderFd, kRunLockName, O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, kLockFileMode));
    if (!file.IsOpen())
        return -1;
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
    {
        ::unlinkat(folderFd, kRunLockName, 0);
        return -1;
    }
    return file.Release();
}

// Whether the folder holds anything but its lock file.
bool HoldsOtherEntries(int folderFd)
{
    const int fd = DuplicateDescriptor(folderFd);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir)
    {
        if (fd >= 0)
            ::close(fd);
        return true;
    }
    bool bOthers = false;
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != kRunLockName)
        {
            bOthers = true;
            break;
        }
    }
    ::closedir(dir);
    return bOthers;
}

} // namespace

int HoldRunFolder(int folderFd, const std::string& folder)
{
    CFileDescriptor lockFile;
    {
        const CMadeFilesLock made;
        lockFile.Reset(LockBeforeNaming(folderFd));
        if (!lockFile.IsOpen())
            lockFile.Reset(NameThenLock(folderFd));
        if (!lockFile.IsOpen())
            return errno != 0 ? errno : EIO;
        RecordMade(made, LockPath(folder), MadeKind::File);
    }

    HeldFolders& held = Held();
    const std::lock_guard lock(held.mutex);
    HeldFolder& entry = held.byPath[folder];
    entry.folder.Reset(DuplicateDescriptor(folderFd));
    entry.lock = std::move(lockFile);
    return 0;
}

void ReleaseRunFolder(const std::string& folder)
{
    HeldFolders& held = Held();
    const std::lock_guard lock(held.mutex);
    const auto found = held.byPath.find(folder);
    if (found == held.byPath.end())
        return;
    const int folderFd = found->second.folder.Get();
    if (HoldsOtherEntries(folderFd))
        return;
    const CMadeFilesLock made;
    if (::unlinkat(folderFd, kRunLockName, 0) == 0)
        ForgetMade(made, LockPath(folder));
    if (::rmdir(folder.c_str()) == 0)
    {
        ForgetMade(made, folder);
        held.byPath.erase(found);
        return;
    }
    // A file made meanwhile keeps the folder: it is held again, so no sweep
    // takes it for the folder of a dead run.
    CFileDescriptor relocked(LockBeforeNaming(folderFd));
    if (!relocked.IsOpen())
        relocked.Reset(NameThenLock(folderFd));
    if (!relocked.IsOpen())
    {
        held.byPath.erase(found);
        return;
    }
    RecordMade(made, LockPath(folder), MadeKind::File);
    found->second.lock = std::move(relocked);
}
