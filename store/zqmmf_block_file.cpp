/*
 * Hands out runs of blocks from one file, first fit, and maps each run on demand. A byte per block
 * marks what is taken, while a record keyed by start block holds the run's length, view and map
 * count; both change together under m_lock.
 */
#include "store/zqmmf_block_file.h"

CZQMMFBlockFile::~CZQMMFBlockFile()
{
    CCriticalSectionLock hold(m_lock);
    m_allocations.clear();
}

int CZQMMFBlockFile::BlocksFor(DWORD size)
{
    if (size <= kZQMMFBlockBytes)
        return 1;
    // Rounds up: 65536 bytes take 1 block, 65537 take 2. Size 0 is caught above, where size - 1
    // would wrap.
    return static_cast<int>(((size - 1) >> 16) + 1);
}

bool CZQMMFBlockFile::Alloc(DWORD size, int* block)
{
    CCriticalSectionLock hold(m_lock);
    const int needed = BlocksFor(size);
    int start = 0;
    // Keeps start + run inside the array, and turns away a request for more than 1024 blocks. With
    // only block 1 used and 2 blocks needed, start goes from 0 to 2.
    while (kZQMMFBlockCount - start >= needed)
    {
        int run = 0;
        while (run < needed && !m_blockUsed[start + run])
            ++run;
        if (run == needed)
        {
            for (int i = start; i < start + needed; ++i)
                m_blockUsed[i] = 1;
            Allocation& entry = m_allocations[start];
            entry.nStart = start;
            entry.nBlocks = needed;
            *block = start;
            return true;
        }
        // The run stopped at a used block: no fit can start before it.
        start += run + 1;
    }
    return false;
}

void CZQMMFBlockFile::Free(int block, bool* empty)
{
    CCriticalSectionLock hold(m_lock);
    const auto found = m_allocations.find(block);
    if (found == m_allocations.end())
        return;
    const Allocation& entry = found->second;
    for (int i = entry.nStart; i < entry.nStart + entry.nBlocks; ++i)
        m_blockUsed[i] = 0;
    // Erasing the record unmaps its view, whatever its count.
    m_allocations.erase(found);
    *empty = m_allocations.empty();
}

void* CZQMMFBlockFile::Map(int block)
{
    CCriticalSectionLock hold(m_lock);
    const auto found = m_allocations.find(block);
    if (found == m_allocations.end())
        return nullptr;
    Allocation& entry = found->second;
    if (entry.nViews == 0)
    {
        entry.view = MapView(static_cast<uint64_t>(entry.nStart) * kZQMMFBlockBytes,
                             static_cast<size_t>(entry.nBlocks) * kZQMMFBlockBytes);
        // The count is still 0, so a failed map needs no Unmap and the next Map tries again.
        if (!entry.view)
            return nullptr;
    }
    ++entry.nViews;
    return entry.view.Get();
}

void CZQMMFBlockFile::Unmap(int block)
{
    CCriticalSectionLock hold(m_lock);
    const auto found = m_allocations.find(block);
    if (found == m_allocations.end() || found->second.nViews == 0)
        return;
    Allocation& entry = found->second;
    if (--entry.nViews == 0)
        entry.view.Reset();
}
