// A 64 MiB store file cut into 1024 blocks of 64 KiB, shared by the
// allocations of up to 64 MiB. Allocations take the first run of free blocks
// that is long enough.
#pragma once

#include "store/zqmmf_file.h"

#include <array>
#include <map>

inline constexpr DWORD kZQMMFBlockBytes = 0x10000;
inline constexpr int kZQMMFBlockCount = 1024;
inline constexpr DWORD kZQMMFBlockFileBytes = kZQMMFBlockBytes * kZQMMFBlockCount;

static_assert(kZQMMFBlockBytes % kMapViewGranularity == 0, "views of a block must start on the granularity");
static_assert(kZQMMFBlockFileBytes == 0x4000000);

class CZQMMFBlockFile : public CZQMMFile
{
public:
    CZQMMFBlockFile() : CZQMMFile(ZQMMFileKind::Block) {}
    ~CZQMMFBlockFile() override;

    bool Alloc(DWORD size, int* block) override;
    void Free(int block, bool* empty) override;
    void* Map(int block) override;
    void Unmap(int block) override;

    // Number of blocks an allocation of size bytes takes (at least one).
    static int BlocksFor(DWORD size);

private:
    struct Allocation
    {
        int nStart = 0;
        int nBlocks = 0;
        int nViews = 0;
        CMappedView view; // mapped while nViews > 0
    };

    std::array<BYTE, kZQMMFBlockCount> m_blockUsed = {};
    std::map<int, Allocation> m_allocations; // keyed by start block
};
