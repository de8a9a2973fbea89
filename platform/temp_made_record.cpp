#include "platform/temp_made_record.h"

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace
{

struct MadeEntry
{
    std::string path;
    MadeKind kind;
};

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
    Made().entries.push_back({Key(path), kind});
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

bool WasMade(const CMadeFilesLock&, const std::string& path)
{
    const auto& entries = Made().entries;
    const std::string key = Key(path);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const MadeEntry& entry) { return entry.path == key; });
}

void RemoveMadeFiles(const CMadeFilesLock&)
{
    auto& entries = Made().entries;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    {
        if (entry->kind == MadeKind::File)
            ::unlink(entry->path.c_str());
    }
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    {
        if (entry->kind == MadeKind::Folder)
            ::rmdir(entry->path.c_str());
    }
    entries.clear();
}
