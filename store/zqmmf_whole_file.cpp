/*
 * Gives one whole file to a single allocation, so 0 is the only block number and a second Alloc
 * fails until Free. Map makes a view for the first user and hands later ones the same address;
 * Unmap drops it with the last. Each method holds m_lock throughout.
 */
#include "store/zqmmf_whole_file.h"

CZQMMFWholeFile::~CZQMMFWholeFile()
{
    CCriticalSectionLock hold(m_lock);
    m_view.Reset();
}

bool CZQMMFWholeFile::Alloc(DWORD size, int* block)
{
    CCriticalSectionLock hold(m_lock);
    if (m_bInUse || size > Size())
    {
        *block = -1;
        return false;
    }
    m_bInUse = true;
    *block = 0;
    return true;
}

void CZQMMFWholeFile::Free(int, bool* empty)
{
    CCriticalSectionLock hold(m_lock);
    m_view.Reset();
    m_nViews = 0;
    m_bInUse = false;
    *empty = true;
}

void* CZQMMFWholeFile::Map(int block)
{
    CCriticalSectionLock hold(m_lock);
    if (block != 0 || !m_bInUse)
        return nullptr;
    if (m_nViews == 0)
    {
        m_view = MapView(0, Size());
        if (!m_view)
            return nullptr;
    }
    // Counted only once a view exists, so after a failed mapping the next call tries again.
    ++m_nViews;
    return m_view.Get();
}

void CZQMMFWholeFile::Unmap(int block)
{
    CCriticalSectionLock hold(m_lock);
    if (block != 0 || m_nViews == 0)
        return;
    if (--m_nViews == 0)
        m_view.Reset();
}
