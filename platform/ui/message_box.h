// Message box: SDL's simple message box, or one line on stderr when there is
// no display (also under the offscreen and dummy video drivers).
#pragma once

#include "common/win_types.h"

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;

// Returns IDOK.
int AfxMessageBox(const char* text, UINT nType = MB_OK, UINT nIDHelp = 0);
