#include "platform/temp_made_record.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

struct MadeEntry
{
    std::string path;
    MadeKind kind;
    // What the name led to when it was made; a name that leads elsewhere
    // now (removed by someone else and made again) is not this run's.
    dev_t device = 0;
    ino_t inode = 0;
    bool bKnown = false;
};

bool StillNames(const MadeEntry& entry)
{
    struct stat info = {};
    if (::fstatat(AT_FDCWD, entry.path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return !entry.bKnown || (info.st_dev == entry.device && info.st_ino == entry.inode);
}

struct MadeFiles
{
    std::mutex mutex;
    std::vector<MadeEntry> entries;
};

// Never destroyed: files are still made and deleted while static objects
// (the sample store) are torn down at exit.
MadeFiles& Made()
{
    static MadeFiles* const s_pMade = new MadeFiles;
    return *s_pMade;
}

// Folders are recorded with and removed without their final '/'.
std::string Key(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

CMadeFilesLock::CMadeFilesLock() : m_lock(Made().mutex)
{
}

void RecordMade(const CMadeFilesLock&, const std::string& path, MadeKind kind)
{
    MadeEntry entry{Key(path), kind};
    struct stat info = {};
    if (::fstatat(AT_FDCWD, entry.path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
    {
        entry.device = info.st_dev;
        entry.inode = info.st_ino;
        entry.bKnown = true;
    }
    Made().entries.push_back(std::move(entry));
}

void ForgetMade(const CMadeFilesLock&, const std::string& path)
{
    auto& entries = Made().entries;
    const std::string key = Key(path);
    const auto found = std::find_if(entries.rbegin(), entries.rend(),
                                    [&](const MadeEntry& entry) { return entry.path == key; });
    if (found != entries.rend())
        entries.erase(std::next(found).base());
}

bool StillMade(const CMadeFilesLock&, const std::string& path)
{
    const auto& entries = Made().entries;
    const std::string key = Key(path);
    const auto found = std::find_if(entries.rbegin(), entries.rend(),
                                    [&](const MadeEntry& entry) { return entry.path == key; });
    return found != entries.rend() && StillNames(*found);
}

void RemoveMadeFiles(const CMadeFilesLock&)
{
    auto& entries = Made().entries;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    {
        if (entry->kind == MadeKind::File && StillNames(*entry))
            ::unlink(entry->path.c_str());
    }
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    {
        if (entry->kind == MadeKind::Folder)
            ::rmdir(entry->path.c_str());
    }
    entries.clear();
}
