#include "platform/heap.h"

#include <cstdlib>

HANDLE GetProcessHeap()
{
    static int processHeap;
    return &processHeap;
}

void* HeapAlloc(HANDLE heap, DWORD flags, size_t bytes)
{
    if (!heap)
        return nullptr;
    // A zero-byte request still yields a unique block, as on Windows.
    const size_t size = bytes ? bytes : 1;
    return (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, size) : std::malloc(size);
}

BOOL HeapFree(HANDLE heap, DWORD, void* block)
{
    if (!heap)
        return FALSE;
    std::free(block);
    return TRUE;
}
