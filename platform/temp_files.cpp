/*
 * Finds or makes the per-user temporary folder, claims unused names by creating empty files, and
 * wraps mkdir, rmdir and unlink. GetTempPathA returns the folder only after IsPrivateFolder has
 * accepted it, and its result can be passed to GetTempFileNameA as the folder. The one state kept
 * between calls is the atomic number counter.
 */
#include "platform/temp_files.h"

#include "platform/tick.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A folder below the temporary path is trusted only when it is a directory
// (not a link) that belongs to this user and that nobody else can write.
bool IsPrivateFolder(const char* path)
{
    struct stat st{};
    if (::lstat(path, &st) != 0)
        return false;
    // The mask covers every group and other bit: mode 0700 passes, while 0750 and 0711 are
    // refused.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
}

bool CopyIfFits(const std::string& text, char* out, size_t capacity)
{
    if (text.size() + 1 > capacity)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

DWORD GetTempPathA(DWORD bufferLength, char* buffer)
{
    if (!buffer || bufferLength == 0)
        return 0;
    const char* base = std::getenv("TMPDIR");
    std::string path = base && *base ? base : "/tmp";
    if (path.back() != '/')
        path += '/';
    path += "cameo-" + std::to_string(::geteuid());

    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return 0;
    // An existing entry may be anything, so it is checked here. This comes before the '/' is
    // added, because lstat would follow a link named with a trailing slash.
    if (!IsPrivateFolder(path.c_str()))
        return 0;
    path += '/';
    // For user 1000 under /tmp the path "/tmp/cameo-1000/" has 16 characters, so the buffer needs
    // 17 and 16 is returned.
    if (!CopyIfFits(path, buffer, bufferLength))
        return 0;
    return static_cast<DWORD>(path.size());
}

UINT GetTempFileNameA(const char* folder, const char* prefix, UINT unique, char* out)
{
    if (!folder || !*folder || !out)
        return 0;
    std::string base = folder;
    if (base.back() != '/')
        base += '/';
    base.append(prefix ? prefix : "", 0, prefix ? std::min<size_t>(3, std::strlen(prefix)) : 0);

    if (unique != 0)
    {
        char number[16];
        std::snprintf(number, sizeof number, "%X", unique & 0xFFFFu);
        return CopyIfFits(base + number + ".tmp", out, MAX_PATH) ? unique : 0;
    }

    // Numbers start from the tick count, as the original service does, and
    // move on past names that are taken.
    static std::atomic<UINT> next{(GetTickCount() ^ static_cast<UINT>(::getpid())) & 0xFFFFu};
    for (int attempt = 0; attempt < 0x10000; ++attempt)
    {
        UINT number = next.fetch_add(1) & 0xFFFFu;
        // 0 is the failure result, so a number that masks to 0 is replaced by the next one drawn.
        if (number == 0)
            number = next.fetch_add(1) & 0xFFFFu;
        char digits[16];
        std::snprintf(digits, sizeof digits, "%X", number);
        const std::string name = base + digits + ".tmp";
        if (name.size() + 1 > MAX_PATH)
            return 0;
        const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
        // The empty file stays in place after the close, which keeps the name taken for the
        // caller.
        if (fd >= 0)
        {
            ::close(fd);
            std::memcpy(out, name.c_str(), name.size() + 1);
            return number;
        }
        // Only a taken name is worth another number; other errors end the search.
        if (errno != EEXIST)
            return 0;
    }
    return 0;
}

BOOL CreateDirectoryA(const char* path, void*)
{
    return path && ::mkdir(path, 0700) == 0 ? TRUE : FALSE;
}

BOOL RemoveDirectoryA(const char* path)
{
    return path && ::rmdir(path) == 0 ? TRUE : FALSE;
}

BOOL DeleteFileA(const char* path)
{
    return path && ::unlink(path) == 0 ? TRUE : FALSE;
}
