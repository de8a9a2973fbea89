// The debugger-output channel. Texts go to one process-wide sink; the
// default sink sends them to syslog at debug level, where they stay out of
// sight unless looked for. Tests install a capturing sink.
#pragma once

#include <functional>

using DebugOutputSink = std::function<void(const char* text)>;

void OutputDebugStringA(const char* text);

// Installs sink (an empty function restores the default) and returns the
// sink that was installed before.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);
