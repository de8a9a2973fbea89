/*
 * Turns allocation requests into handles backed by a list of files. Requests of up to 64 MiB share
 * block files, and larger ones get a file each. A handle carries the file's slot and the start
 * block, which FileOf unpacks for Free, Map and Unmap. m_qwTotal sums the sizes of the files held;
 * when Free brings it back to zero the folder is removed, and the next file looks the temporary
 * path up again.
 */
#include "store/zqmmf_pool.h"

#include "platform/temp_file_calls.h"
#include "store/zqmmf_block_file.h"
#include "store/zqmmf_whole_file.h"

#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>

namespace
{

constexpr char kFolderName[] = "ZQTmp/";
constexpr char kTempSuffix[] = ".tmp";

// Handle fields below the pool bits.
constexpr int kEntryShift = 16;
constexpr ZQMMFHandle kEntryMask = 0x3FFF;
constexpr ZQMMFHandle kBlockMask = 0xFFFF;
// The highest slot is 16382, stored as 16383, which fills the field.
constexpr size_t kMaxEntries = kEntryMask; // entry + 1 must fit 14 bits

bool EndsWithTempSuffix(const char* name)
{
    const size_t length = std::strlen(name);
    const size_t suffix = sizeof kTempSuffix - 1;
    return length >= suffix && ::strcasecmp(name + length - suffix, kTempSuffix) == 0;
}

} // namespace

CZQMMFPool::CZQMMFPool() = default;

CZQMMFPool::~CZQMMFPool()
{
    Clear();
}

void CZQMMFPool::Clear()
{
    // Each file's destructor closes and deletes it, so this comes before the sweep and the removal
    // of the folder.
    m_files.clear();
    m_qwTotal = 0;
    if (!m_szFolder[0])
        return;
    // A ".tmp" file here of this run is one of the store's own that was not
    // deleted on its way; those of other runs are theirs, or leftovers that
    // a new run removes once they are old (see content/temp_dead_runs.h).
    if (DIR* dir = ::opendir(m_szFolder))
    {
        while (const dirent* found = ::readdir(dir))
        {
            if (EndsWithTempSuffix(found->d_name))
                DeleteMadeFileA((std::string(m_szFolder) + found->d_name).c_str());
        }
        ::closedir(dir);
    }
    RemoveDirectoryA(m_szFolder);
}

bool CZQMMFPool::HoldsFiles() const
{
    for (const auto& file : m_files)
    {
        if (file)
            return true;
    }
    return false;
}

bool CZQMMFPool::TakeFolder()
{
    m_szFolder[0] = '\0';
    char path[kZQMMFPathChars];
    const DWORD length = GetTempPathA(sizeof path, path);
    // length leaves out the terminator and sizeof kFolderName counts it: "/tmp/" needs 5 + 7 = 12
    // bytes. On failure m_szFolder stays empty, which Clear and RemoveFolderWhenEmpty take as no
    // folder.
    if (length == 0 || length + sizeof kFolderName > sizeof m_szFolder)
        return false;
    std::memcpy(m_szFolder, path, length);
    std::memcpy(m_szFolder + length, kFolderName, sizeof kFolderName);
    return true;
}

void CZQMMFPool::RemoveFolderWhenEmpty()
{
    if (m_qwTotal == 0 && m_szFolder[0])
        RemoveDirectoryA(m_szFolder);
}

bool CZQMMFPool::AddFile(std::unique_ptr<CZQMMFile> file, DWORD fileSize, DWORD size, int* entry, int* block)
{
    if (m_dwLimit != 0 && m_qwTotal + size > m_dwLimit)
        return false;
    // An empty pool takes the temporary path afresh, so that it follows the
    // path as it is when the store is next used.
    if (!HoldsFiles() && !TakeFolder())
        return false;

    // A slot that Free left null is taken again before the list grows.
    size_t slot = 0;
    while (slot < m_files.size() && m_files[slot])
        ++slot;
    if (slot >= kMaxEntries || !file->Create(m_szPrefix, m_szFolder, fileSize) || !file->Alloc(size, block))
    {
        // The file must go first, since its destructor deletes the temporary file that would keep
        // the folder from being empty.
        file.reset();
        RemoveFolderWhenEmpty();
        return false;
    }
    // A block file counts with its full 64 MiB however little of it is used, the same amount Free
    // takes off.
    m_qwTotal += fileSize;
    if (slot == m_files.size())
        m_files.push_back(std::move(file));
    else
        m_files[slot] = std::move(file);
    *entry = static_cast<int>(slot);
    return true;
}

bool CZQMMFPool::Alloc(DWORD size, ZQMMFHandle* handle)
{
    int entry = -1;
    int block = -1;
    if (size <= kZQMMFBlockFileBytes)
    {
        for (size_t i = 0; i < m_files.size() && entry < 0; ++i)
        {
            CZQMMFile* file = m_files[i].get();
            if (file && file->Kind() == ZQMMFileKind::Block && file->Alloc(size, &block))
                entry = static_cast<int>(i);
        }
        if (entry < 0 &&
            !AddFile(std::make_unique<CZQMMFBlockFile>(), kZQMMFBlockFileBytes, size, &entry, &block))
            return false;
    }
    else if (!AddFile(std::make_unique<CZQMMFWholeFile>(), size, size, &entry, &block))
    {
        return false;
    }
    *handle = (static_cast<ZQMMFHandle>(entry + 1) << kEntryShift) | static_cast<ZQMMFHandle>(block + 1);
    return true;
}

CZQMMFile* CZQMMFPool::FileOf(ZQMMFHandle handle, int* block) const
{
    // 0x00030005 gives entry 2 and block 4; the mask drops the pool bits. A zero entry field
    // becomes -1 and finds no file.
    const int entry = static_cast<int>((handle >> kEntryShift) & kEntryMask) - 1;
    *block = static_cast<int>(handle & kBlockMask) - 1;
    if (entry < 0 || static_cast<size_t>(entry) >= m_files.size())
        return nullptr;
    return m_files[entry].get();
}

void CZQMMFPool::Free(ZQMMFHandle handle)
{
    int block = -1;
    CZQMMFile* file = FileOf(handle, &block);
    if (!file)
        return;
    bool empty = false;
    file->Free(block, &empty);
    if (!empty)
        return;
    // The size is read before the reset destroys the file. The slot is set to null, not erased,
    // because handles into later files hold their slot numbers.
    m_qwTotal -= file->Size();
    const size_t entry = ((handle >> kEntryShift) & kEntryMask) - 1;
    m_files[entry].reset();
    RemoveFolderWhenEmpty();
}

void* CZQMMFPool::Map(ZQMMFHandle handle)
{
    int block = -1;
    CZQMMFile* file = FileOf(handle, &block);
    return file ? file->Map(block) : nullptr;
}

void CZQMMFPool::Unmap(ZQMMFHandle handle)
{
    int block = -1;
    if (CZQMMFile* file = FileOf(handle, &block))
        file->Unmap(block);
}
