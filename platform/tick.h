// Millisecond clock and sleep.
#pragma once

#include "common/win_types.h"

// Milliseconds of a monotonic clock, wrapping at 2^32.
DWORD GetTickCount();

void Sleep(DWORD milliseconds);
