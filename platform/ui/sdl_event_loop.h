// The SDL side of the message queue: initialises SDL video once, installs the
// pump that turns SDL events into queued messages (after showing them to the
// window's event listeners), and tracks windows and the running modal
// dialogs for routing.
#pragma once

#include "platform/ui/wnd.h"

// False when SDL video cannot be initialised (no display).
bool EnsureSdlVideo();

void RegisterSdlWindow(CWnd* wnd);
void UnregisterSdlWindow(CWnd* wnd);

// The innermost running modal dialog receives events that name no window of
// ours, SDL_QUIT, and the shutdown signals.
void PushModalWindow(CWnd* wnd);
void PopModalWindow(CWnd* wnd);
CWnd* GetActiveModalWindow();
