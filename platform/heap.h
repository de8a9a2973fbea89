// The process heap: zero-filled blocks for sample data, format records and
// chunk payloads.
#pragma once

#include "common/win_types.h"

#include <cstddef>
#include <memory>

using HANDLE = void*;

inline constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

HANDLE GetProcessHeap();
void* HeapAlloc(HANDLE heap, DWORD flags, size_t bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, void* block);

struct HeapBlockFree
{
    void operator()(void* block) const { HeapFree(GetProcessHeap(), 0, block); }
};

// A zero-filled block of the process heap, freed on every way out; null when
// there is no memory for it.
using HeapBlockPtr = std::unique_ptr<BYTE, HeapBlockFree>;

inline HeapBlockPtr AllocHeapBlock(size_t bytes)
{
    return HeapBlockPtr(static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes)));
}
