/*
 * Built on the steady clock, so wall-clock changes do not matter; unsigned differences stay right
 * across one wrap.
 */
#include "platform/tick.h"

#include <chrono>
#include <thread>

DWORD GetTickCount()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
