// The thread message queue: window handles, posted and sent messages, timers.
//
// One process-wide queue serves the user-interface thread. Any thread may
// post to it; the user-interface thread takes messages out with PeekMessageA
// or GetMessageA and hands them to the window they are addressed to with
// DispatchMessageA. Timers are kept beside the queue and turn into WM_TIMER
// when they are due and the queue is examined, after the posted messages, as
// on Windows; a killed timer delivers nothing more.
//
// A user-interface layer can install an IMessagePump that feeds window-system
// input into the queue and blocks on the window system's own event wait, so
// that a modal loop and a nested PeekMessageA pump drain the same queue.
#pragma once

#include "common/win_types.h"

#include <cstdint>

struct HWND__;
using HWND = HWND__*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;
using INT_PTR = intptr_t;

inline constexpr DWORD INFINITE = 0xFFFFFFFF;

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ICONERASEBKGND = 0x0027;
inline constexpr UINT WM_QUERYDRAGICON = 0x0037;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_USER = 0x0400;

// WM_SETICON's wParam.
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;

// WM_SIZE's wParam.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

// Virtual-key codes carried by WM_KEYDOWN/WM_KEYUP; letters and digits are
// their upper-case ASCII codes.
inline constexpr WPARAM VK_BACK = 0x08;
inline constexpr WPARAM VK_TAB = 0x09;
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_ESCAPE = 0x1B;
inline constexpr WPARAM VK_SPACE = 0x20;
inline constexpr WPARAM VK_LEFT = 0x25;
inline constexpr WPARAM VK_UP = 0x26;
inline constexpr WPARAM VK_RIGHT = 0x27;
inline constexpr WPARAM VK_DOWN = 0x28;

// PeekMessageA's removal flag.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// Mouse messages carry the client position as two signed 16-bit halves.
inline constexpr LPARAM MAKELPARAM(int low, int high)
{
    return static_cast<LPARAM>(static_cast<uint32_t>((static_cast<uint32_t>(low) & 0xFFFFu) |
                                                     ((static_cast<uint32_t>(high) & 0xFFFFu) << 16)));
}
inline constexpr int GET_X_LPARAM(LPARAM lParam)
{
    return static_cast<int16_t>(static_cast<uint32_t>(lParam) & 0xFFFFu);
}
inline constexpr int GET_Y_LPARAM(LPARAM lParam)
{
    return static_cast<int16_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFFu);
}

struct POINT
{
    LONG x;
    LONG y;
};

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time; // GetTickCount() when the message was queued
    POINT pt;   // last known pointer position in client coordinates
};

using LPMSG = MSG*;

// A timer procedure; with one, WM_TIMER carries it in lParam and
// DispatchMessageA calls it instead of the window.
using TIMERPROC = void (*)(HWND hwnd, UINT message, UINT_PTR idEvent, DWORD time);

// What a window handle stands for: the object whose WindowProc receives the
// messages sent or dispatched to it.
class IMessageTarget
{
public:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~IMessageTarget() = default;
};

// Gives target a new window handle. Handles are never reused, so a stale one
// is recognised as invalid.
HWND RegisterWindowTarget(IMessageTarget* target);

// Retires hwnd: its queued messages are dropped and its timers killed.
void UnregisterWindowTarget(HWND hwnd);

BOOL IsWindow(HWND hwnd);

// Queues a message; hwnd may be null for a message to the thread itself.
// FALSE for a handle that is not (or no longer) a window. Any thread.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Calls the window's WindowProc at once; 0 for an invalid handle.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Takes the first message for hwnd (null: any) whose id lies within
// [filterMin, filterMax] (both 0: no filter). Posted messages come first in
// the order they were posted, then due timers. FALSE when none is waiting.
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);

// Waits for a message and takes it; 0 when it is WM_QUIT, else non-zero.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);

// Waits until a message or a due timer is waiting, at most timeoutMs
// (INFINITE: no limit). TRUE when one is waiting.
BOOL WaitMessageTimeout(DWORD timeoutMs);

// Posts WM_CHAR after a WM_KEYDOWN of a key that types a character
// (letters in lower case, digits, space, Enter, Escape, Tab, Backspace).
// TRUE when it posted one.
BOOL TranslateMessageA(const MSG* msg);
inline BOOL TranslateMessage(const MSG* msg)
{
    return TranslateMessageA(msg);
}

// Hands msg to the window it is addressed to; 0 when there is none.
LRESULT DispatchMessageA(const MSG* msg);

void PostQuitMessage(int exitCode);

// Arms (or re-arms) timer idEvent of hwnd: every elapseMs (at least 1) a
// WM_TIMER with wParam = idEvent. Non-zero on success (idEvent, or 1 for
// timer 0), 0 when hwnd is not a window. Any thread.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapseMs, TIMERPROC timerProc);

// Stops the timer; it delivers nothing more, not even a tick that was
// already due. FALSE when there was no such timer.
BOOL KillTimer(HWND hwnd, UINT_PTR idEvent);

// Window-system side of the queue, installed by the user-interface layer.
// Pump and Wait are only called on the thread that installed the pump;
// Wake may be called from any thread.
class IMessagePump
{
public:
    // Moves pending window-system input into the queue; does not block.
    virtual void Pump() = 0;
    // Blocks until window-system input arrives, Wake is called or timeoutMs
    // (INFINITE: no limit) passes, then pumps.
    virtual void Wait(DWORD timeoutMs) = 0;
    // Makes a blocked Wait return soon.
    virtual void Wake() = 0;

protected:
    ~IMessagePump() = default;
};

// Installs pump (null removes it) for the calling thread; returns the one
// installed before.
IMessagePump* SetMessagePump(IMessagePump* pump);
