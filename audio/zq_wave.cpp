/*
 * Keeps a wave's sample bytes in a heap block or in the sample store and copies frame ranges
 * between waves. Lock and Unlock hide the difference: a heap wave hands out its block, a store
 * wave opens a view that lasts until Unlock. CreateBuffer and Release leave m_dwSize alone, so
 * whoever changes the buffer must keep the size in step. The format record survives Release and
 * Clear and is freed by the destructor.
 */
#include "audio/zq_wave.h"

#include "audio/sample_layout.h"
#include "audio/wave_report.h"
#include "platform/heap.h"
#include "store/zqmmf.h"

#include <cstring>
#include <new>

namespace
{

// Takes a const wave because m_pView is mutable, which lets the const Lock and Unlock drop the
// view too.
void DropView(const CZQWave& wave)
{
    if (wave.m_pView)
    {
        wave.m_pView->Release();
        delete wave.m_pView;
        wave.m_pView = nullptr;
    }
}

} // namespace

CZQWave::CZQWave(int nStorage)
    : m_szName{}, m_pFormat(nullptr), m_dwSize(0), m_pData(nullptr), m_pView(nullptr), m_nStorage(nStorage),
      m_hStore(0)
{
}

CZQWave::~CZQWave()
{
    Release();
    if (m_pFormat)
        HeapFree(GetProcessHeap(), 0, m_pFormat);
}

void CZQWave::Clear()
{
    Release();
    m_dwSize = 0;
    m_szName[0] = '\0';
}

int CZQWave::IsStoreBacked() const
{
    return m_nStorage == 1 && m_hStore > kZQMMFNoStore;
}

int CZQWave::HasData() const
{
    const bool bytes = IsStoreBacked() || m_pData;
    return bytes && m_pFormat && m_dwSize != 0;
}

int CZQWave::SetFormat(const WAVEFORMATEX* pFormat)
{
    if (!pFormat || !EnsureFormat())
        return 0;
    std::memcpy(m_pFormat, pFormat, sizeof(WAVEFORMATEX));
    return 1;
}

bool CZQWave::EnsureFormat()
{
    if (!m_pFormat)
    {
        m_pFormat =
            static_cast<WAVEFORMATEX*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(WAVEFORMATEX)));
        if (!m_pFormat)
            return false;
        m_pFormat->cbSize = sizeof(WAVEFORMATEX);
    }
    return true;
}

int CZQWave::SameFormat(const CZQWave* pOther) const
{
    // The extra-size field may differ between equal layouts: Load leaves 0 there, EnsureFormat
    // writes 18.
    return pOther && m_pFormat && pOther->m_pFormat &&
           std::memcmp(m_pFormat, pOther->m_pFormat, offsetof(WAVEFORMATEX, cbSize)) == 0;
}

int CZQWave::CreateBuffer(DWORD dwBytes)
{
    if (HasData())
        Release();
    const bool toStore = IsStoreBacked();
    // Whatever is still held (a block of a wave whose size is 0) goes first,
    // so nothing leaks.
    DropView(*this);
    if (m_pData)
    {
        HeapFree(GetProcessHeap(), 0, m_pData);
        m_pData = nullptr;
    }
    if (toStore)
    {
        ZQMMF_Free(&m_hStore);
        if (!ZQMMF_Alloc(dwBytes, &m_hStore))
        {
            Report("ZQMMF Create buffer fail");
            return 0;
        }
        return 1;
    }
    m_pData = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, dwBytes));
    return m_pData ? 1 : 0;
}

void CZQWave::Release()
{
    // The view must go before the store block it looks into.
    DropView(*this);
    if (IsStoreBacked())
        ZQMMF_Free(&m_hStore);
    if (m_pData)
        HeapFree(GetProcessHeap(), 0, m_pData);
    m_pData = nullptr;
}

void* CZQWave::Lock() const
{
    // One view at a time: a second Lock before the matching Unlock gives null.
    if (m_pView)
        return nullptr;
    if (!IsStoreBacked())
        return m_pData;
    m_pView = new (std::nothrow) CZQMMFView(m_hStore);
    if (!m_pView)
        return nullptr;
    void* address = m_pView->Get(m_pData);
    if (!address)
        DropView(*this);
    return address;
}

void CZQWave::Unlock(void* pAddress) const
{
    // An address other than the view's own leaves the view open; a heap wave has nothing to undo.
    if (IsStoreBacked() && m_pView && m_pView->Get(m_pData) == pAddress)
        DropView(*this);
}

DWORD CZQWave::CopyRange(const CZQWave* pSource, DWORD dwFirst, DWORD dwCount)
{
    // A wave cannot copy from itself, since CreateBuffer would free the bytes about to be read.
    if (!pSource || pSource == this || !pSource->HasData())
        return 0;
    const DWORD frameBytes = FrameBytes16(*pSource->m_pFormat);
    if (frameBytes == 0)
        return 0;
    const DWORD sourceFrames = pSource->m_dwSize / frameBytes;
    if (dwFirst > sourceFrames)
        return 0;
    // Comparing with the frames left avoids overflow in dwFirst + dwCount. With 4-byte frames and
    // 42 source bytes there are 10 whole frames; first 8, count 5 gives 2.
    const DWORD count = dwCount > sourceFrames - dwFirst ? sourceFrames - dwFirst : dwCount;

    m_dwSize = frameBytes * count;
    if (!SameFormat(pSource))
        SetFormat(pSource->m_pFormat);
    CreateBuffer(m_dwSize);

    void* from = pSource->Lock();
    void* to = Lock();
    if (!from || !to)
    {
        pSource->Unlock(from);
        Unlock(to);
        return 0;
    }
    std::memcpy(to, static_cast<const BYTE*>(from) + static_cast<size_t>(dwFirst) * frameBytes, m_dwSize);
    Unlock(to);
    pSource->Unlock(from);
    return count;
}

int CZQWave::CopyFrom(const CZQWave* pSource, DWORD dwFrameMask)
{
    if (!pSource || !pSource->HasData() || FrameBytes16(*pSource->m_pFormat) == 0)
    {
        Report("No input data to copy !");
        return 0;
    }
    // The mask applies to the frame count, not to bytes: 10 frames under 0xFFFFFFFC become 8.
    const DWORD count = dwFrameMask & (pSource->m_dwSize / FrameBytes16(*pSource->m_pFormat));
    return CopyRange(pSource, 0, count) == count ? 1 : 0;
}

void CZQWave::Report(const char* pszText) const
{
    WaveReport(pszText);
}
