// The process heap: zero-filled blocks for sample data, format records and
// chunk payloads.
#pragma once

#include "common/win_types.h"

#include <cstddef>

using HANDLE = void*;

inline constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

HANDLE GetProcessHeap();
void* HeapAlloc(HANDLE heap, DWORD flags, size_t bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, void* block);
