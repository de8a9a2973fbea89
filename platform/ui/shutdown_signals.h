// SIGINT, SIGTERM and SIGHUP post WM_CLOSE to the shutdown target (the innermost
// running modal dialog). The handler only writes to a pipe; a watcher thread
// posts the message. A signal that arrives while there is no target is kept
// and closes the next target as soon as it is set.
#pragma once

#include "platform/message_queue.h"

// Installs the handlers and starts the watcher; later calls do nothing.
void InstallShutdownSignalHandlers();

// hwnd null: no target. Installs the handlers too, so every running modal
// dialog can be closed by a signal.
void SetShutdownTarget(HWND hwnd);
