// How a component drawing into a window (the engine's frame player) hooks
// into that window's event loop.
//
// Register with CWnd::AddEventListener once the window exists (from
// OnInitDialog on). While registered the listener
// - gets every SDL event of the window (mouse motion and buttons, keys such
//   as Space, window events such as resize, expose and minimise) before the
//   window sees it as a message. Key events go to the window with the
//   keyboard focus, or to the innermost modal dialog when SDL names none;
// - is asked for a frame once per turn of the modal loop when its frame is
//   due: OnFrame draws and returns how many milliseconds may pass before the
//   next call (kNoFrameDue while nothing moves; CWnd::RequestFrame asks for
//   one again from any thread). The loop sleeps until the earliest due
//   frame, timer or message, so return about 16 while animating;
// - is told once, after OnDestroy and before the SDL window goes away, to
//   release what it created on the window (renderer, textures).
// All calls come on the user-interface thread. A listener may add or remove
// listeners, post messages and end the dialog from inside any call.
#pragma once

#include "common/win_types.h"

#include <SDL.h>

inline constexpr DWORD kNoFrameDue = 0xFFFFFFFF;

class IWindowEventListener
{
public:
    virtual void OnWindowEvent(const SDL_Event& event) { (void)event; }
    virtual DWORD OnFrame() { return kNoFrameDue; }
    virtual void OnWindowDestroy() {}

protected:
    ~IWindowEventListener() = default;
};
