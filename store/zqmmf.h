// The memory-mapped sample store: zero-filled byte buffers kept in
// memory-mapped temporary files, reached through 32-bit handles.
//
// Handle layout: bits 31-30 pool index, bits 29-16 file entry + 1,
// bits 15-0 start block + 1. 0 means no allocation; every live handle is
// above 0x10000.
#pragma once

#include "common/win_types.h"

using ZQMMFHandle = DWORD;

// Lowest value a live handle can exceed; callers test handle > this value to
// tell a store buffer from a heap buffer.
inline constexpr ZQMMFHandle kZQMMFNoStore = 0x10000;

// The pools' file lists have no lock: ZQMMF_Alloc and ZQMMF_Free must not
// run alongside any other store call. Map and Unmap take only the lock of the
// file concerned and may run on several threads at once.
//
// Makes a zero-filled buffer of size bytes. False for size 0 and when no
// pool can hold it; *handle is then left as it was (size 0) or 0.
bool ZQMMF_Alloc(DWORD size, ZQMMFHandle* handle);
// Releases the buffer (unmapping it, however often it is mapped) and sets
// *handle to 0.
void ZQMMF_Free(ZQMMFHandle* handle);
// Address of the buffer's first byte, or null (always for handle 0). Nested
// maps share one view; each non-null result is matched by one ZQMMF_Unmap.
void* ZQMMF_Map(ZQMMFHandle handle);
void ZQMMF_Unmap(ZQMMFHandle handle);

// Maps a handle for the scope of its user. A view of handle 0 maps nothing,
// so Get yields the fallback (the heap address of a heap buffer).
class CZQMMFView
{
public:
    explicit CZQMMFView(ZQMMFHandle handle);

    void* Get(void* fallback) const { return m_pView ? m_pView : fallback; }

    // Undoes the map taken at construction. The address is not cleared.
    void Release();

private:
    ZQMMFHandle m_hStore;
    void* m_pView;
};
