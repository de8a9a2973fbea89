// Win32-style scalar types and result codes used across the program's
// records and calling conventions. Widths are fixed: DWORD is 32 bits even on
// an LP64 platform, because the records that carry these fields are stored in
// files or shared with the engine.
#pragma once

#include <cstdint>

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using HRESULT = int32_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

// Longest path a fixed path field holds, terminator included.
inline constexpr int MAX_PATH = 260;
