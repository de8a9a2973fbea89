// A memory-mapped temporary file of the sample store: the base of the block
// file (many small allocations) and the whole file (one large allocation).
#pragma once

#include "common/win_types.h"
#include "platform/critical_section.h"
#include "platform/mapped_file.h"

// Width of the path and folder fields, terminator included.
inline constexpr size_t kZQMMFPathChars = 256;

enum class ZQMMFileKind : BYTE
{
    Whole = 0,
    Block = 1,
};

class CZQMMFile
{
public:
    CZQMMFile(const CZQMMFile&) = delete;
    CZQMMFile& operator=(const CZQMMFile&) = delete;
    virtual ~CZQMMFile();

    // Reserves room for size bytes and gives the block the room starts at.
    virtual bool Alloc(DWORD size, int* block);
    // Releases the allocation starting at block; *empty tells whether the
    // file now holds no allocation.
    virtual void Free(int block, bool* empty);
    // Maps the allocation starting at block, counted; null on failure.
    virtual void* Map(int block);
    // Undoes one Map of the allocation starting at block.
    virtual void Unmap(int block);

    // Reserves a unique name "<folder><prefix><hex>.tmp" and makes the file
    // size bytes long, ready to be mapped. A failure leaves no file behind,
    // also when the name would not fit the path field.
    bool Create(const char* prefix, const char* folder, DWORD size);
    // Closes the mapping and deletes the file.
    void Close();

    ZQMMFileKind Kind() const { return m_kind; }
    DWORD Size() const { return m_dwSize; }
    // The file's full name; empty when there is none.
    const char* Path() const { return m_szPath; }

protected:
    explicit CZQMMFile(ZQMMFileKind kind) : m_kind(kind) {}

    // Callers hold m_lock.
    CMappedView MapView(uint64_t offset, size_t length) const { return m_mapping.MapView(offset, length); }

    // Guards every field of this object and of the derived kinds.
    mutable CCriticalSection m_lock;

private:
    char m_szPath[kZQMMFPathChars] = {};
    // Held with a shared flock while the file lives: a sweep of leftovers
    // (content/temp_dead_runs.h) leaves a locked store file alone, however
    // old it looks.
    int m_nInUseFd = -1;
    DWORD m_dwSize = 0;
    CFileMapping m_mapping;
    ZQMMFileKind m_kind;
};
