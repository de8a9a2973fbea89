// One pool of the sample store: a list of store files that share a folder and
// a name prefix, with the bytes they hold in total.
#pragma once

#include "store/zqmmf.h"
#include "store/zqmmf_file.h"

#include <cstdint>
#include <memory>
#include <vector>

class CZQMMFPool
{
public:
    CZQMMFPool();
    // Destroys every file still held (each deletes its temporary file), then
    // deletes any other ".tmp" file in the folder and removes the folder.
    virtual ~CZQMMFPool();

    CZQMMFPool(const CZQMMFPool&) = delete;
    CZQMMFPool& operator=(const CZQMMFPool&) = delete;

    // Finds room for size bytes and gives a handle without the pool bits.
    bool Alloc(DWORD size, ZQMMFHandle* handle);
    void Free(ZQMMFHandle handle);
    void* Map(ZQMMFHandle handle);
    void Unmap(ZQMMFHandle handle);

    // Destroys the files and cleans the folder as the destructor does; the
    // pool is empty afterwards.
    void Clear();

private:
    // The file a handle names, or null.
    CZQMMFile* FileOf(ZQMMFHandle handle, int* block) const;
    // Makes, creates and fills a new file for one allocation of size bytes;
    // gives its entry and block.
    bool AddFile(std::unique_ptr<CZQMMFile> file, DWORD fileSize, DWORD size, int* entry, int* block);
    // Fills m_szFolder from the temporary path; false when it does not fit.
    bool TakeFolder();
    bool HoldsFiles() const;
    void RemoveFolderWhenEmpty();

    std::vector<std::unique_ptr<CZQMMFile>> m_files; // empty entries are null
    char m_szPrefix[4] = "ZQ_";
    char m_szFolder[kZQMMFPathChars] = {};
    DWORD m_dwLimit = 0; // 0: no limit
    // 64 bits so that many files cannot wrap the total back to 0.
    uint64_t m_qwTotal = 0;
};
