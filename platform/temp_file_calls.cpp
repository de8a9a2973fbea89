/*
 * Makes and deletes temporary files and folders and keeps the record of what this run made in
 * step. Creation splits the path, opens the parent folder as a descriptor and makes the last name
 * relative to it, so the folder that was checked is the folder that is used. The made-files lock
 * is taken before an entry is created and held until it is recorded, so the removal on an
 * interruption cannot run in between. The helpers pass errors up as errno values, which the public
 * functions put into errno.
 */
#include "platform/temp_file_calls.h"

#include "platform/temp_made_record.h"
#include "platform/temp_private_folder.h"
#include "platform/tick.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPrivateFolderMode = 0700;

bool CopyIfFits(const std::string& text, char* out, size_t capacity)
{
    // The terminator counts: with a capacity of 260, a text of 259 characters fits and one of 260
    // does not.
    if (text.size() + 1 > capacity)
    {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// A path split into its folder (with the final '/') and its last name.
struct FolderAndName
{
    std::string folder;
    std::string name;
};

FolderAndName SplitLast(std::string path)
{
    // Trailing slashes go first, so "/a/b/" gives "/a/" and "b". A lone "/" is kept and gives an
    // empty name, which MakeInFolder refuses.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Runs make(parent descriptor, name) on path's last name, relative to its
// folder: below the per-user temporary folder through the checked chain of
// folders, elsewhere relative to the folder as named. 0 or an errno value.
template <typename Make> int MakeInFolder(const std::string& path, Make make)
{
    const FolderAndName parts = SplitLast(path);
    if (parts.name.empty() || parts.name == "." || parts.name == "..")
        return EINVAL;
    CFileDescriptor parent;
    if (const std::optional<std::string> below = PathBelowPerUserTemp(parts.folder))
    {
        // Making is off here, so a missing level in the chain is an error and is not created on
        // the way.
        CPrivateFolder folder = CPrivateFolder::Open(*below, false);
        if (!folder.IsOpen())
            return folder.Error();
        // folder ends with this block, so parent gets a descriptor of its own.
        parent.Reset(DuplicateDescriptor(folder.Get()));
    }
    else
    {
        const std::string folder = parts.folder.empty() ? "." : parts.folder;
        parent.Reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!parent.IsOpen())
        return errno;
    return make(parent.Get(), parts.name.c_str());
}

// Creates path as a new empty file without following links and records it
// as made by this run. 0 or an errno value (EEXIST when the name is taken).
int CreateNewFile(const std::string& path)
{
    const CMadeFilesLock lock;
    return MakeInFolder(path,
                        [&](int parent, const char* name)
                        {
                            // O_CREAT with O_EXCL tests the name and creates the file in one step.
                            // A link under the name also gives EEXIST, which GetTempFileNameA
                            // takes as a sign to try the next number.
                            const int fd =
                                ::openat(parent, name, O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC,
                                         kPrivateFileMode);
                            if (fd < 0)
                                return errno;
                            ::close(fd);
                            RecordMade(lock, path, MadeKind::File);
                            return 0;
                        });
}

BOOL FailWith(int error)
{
    errno = error;
    return FALSE;
}

} // namespace

DWORD GetTempPathA(DWORD bufferLength, char* buffer)
{
    if (!buffer || bufferLength == 0)
        return 0;
    // The empty relative path stands for the per-user folder itself, made here when missing. If
    // the usual name is refused, the path may be that of a fallback folder beside it.
    const CPrivateFolder folder = CPrivateFolder::Open("", true);
    if (!folder.IsOpen())
    {
        errno = folder.Error();
        return 0;
    }
    if (!CopyIfFits(folder.Path(), buffer, bufferLength))
        return 0;
    return static_cast<DWORD>(folder.Path().size());
}

UINT GetTempFileNameA(const char* folder, const char* prefix, UINT unique, char* out)
{
    if (!folder || !*folder || !out)
    {
        errno = EINVAL;
        return 0;
    }
    std::string base = folder;
    if (base.back() != '/')
        base += '/';
    base.append(prefix ? prefix : "", 0, prefix ? std::min<size_t>(3, std::strlen(prefix)) : 0);

    if (unique != 0)
    {
        char number[16];
        std::snprintf(number, sizeof number, "%X", unique & 0xFFFFu);
        // Only the low 16 bits reach the name, but the whole number is returned: 0x12345 puts 2345
        // in the name and returns 0x12345.
        return CopyIfFits(base + number + ".tmp", out, MAX_PATH) ? unique : 0;
    }

    // Numbers start from the tick count, as the original service does, and
    // move on past names that are taken.
    static std::atomic<UINT> next{(GetTickCount() ^ static_cast<UINT>(::getpid())) & 0xFFFFu};
    for (int attempt = 0; attempt < 0x10000; ++attempt)
    {
        UINT number = next.fetch_add(1) & 0xFFFFu;
        // 0 tells the caller of a failure, so it is passed over: a counter at 0x10000 masks to 0,
        // and the next draw, 0x10001, gives 1.
        if (number == 0)
            number = next.fetch_add(1) & 0xFFFFu;
        char digits[16];
        std::snprintf(digits, sizeof digits, "%X", number);
        const std::string name = base + digits + ".tmp";
        // Checked before the file is made, so no file is left under a name that out cannot hold.
        if (name.size() + 1 > MAX_PATH)
        {
            errno = ENAMETOOLONG;
            return 0;
        }
        const int error = CreateNewFile(name);
        if (error == 0)
        {
            std::memcpy(out, name.c_str(), name.size() + 1);
            return number;
        }
        // Only a taken name moves on to the next number; any other error, such as a missing
        // folder, ends the search at once.
        if (error != EEXIST)
        {
            errno = error;
            return 0;
        }
    }
    errno = EEXIST;
    return 0;
}

BOOL CreateNewFileA(const char* path)
{
    if (!path || !*path)
        return FailWith(EINVAL);
    const int error = CreateNewFile(path);
    return error == 0 ? TRUE : FailWith(error);
}

BOOL CreateDirectoryA(const char* path, void*)
{
    if (!path || !*path)
        return FailWith(EINVAL);
    const CMadeFilesLock lock;
    const int error = MakeInFolder(path,
                                   [&](int parent, const char* name)
                                   {
                                       if (::mkdirat(parent, name, kPrivateFolderMode) != 0)
                                           return errno;
                                       RecordMade(lock, path, MadeKind::Folder);
                                       return 0;
                                   });
    return error == 0 ? TRUE : FailWith(error);
}

BOOL RemoveDirectoryA(const char* path)
{
    if (!path || ::rmdir(path) != 0)
        return FALSE;
    // The entry is forgotten only after the folder is gone, so one that could not be removed, for
    // instance because it is not empty, stays recorded.
    const CMadeFilesLock lock;
    ForgetMade(lock, path);
    return TRUE;
}

BOOL DeleteFileA(const char* path)
{
    if (!path || ::unlink(path) != 0)
        return FALSE;
    const CMadeFilesLock lock;
    ForgetMade(lock, path);
    return TRUE;
}

BOOL DeleteMadeFileA(const char* path)
{
    if (!path)
        return FALSE;
    // One lock spans the check, the unlink and the forgetting, so no other thread can change the
    // record between them.
    const CMadeFilesLock lock;
    if (!StillMade(lock, path))
    {
        // Another file under the name is left alone; this run's is gone.
        ForgetMade(lock, path);
        return FALSE;
    }
    // A failed unlink keeps the entry, so RemoveMadeFiles can still try the file later.
    if (::unlink(path) != 0)
        return FALSE;
    ForgetMade(lock, path);
    return TRUE;
}
