/*
 * Sends each text to the installed sink, or to syslog when there is none.
 */
#include "platform/debug_output.h"

#include <mutex>
#include <syslog.h>

namespace
{

std::mutex g_sinkLock;
DebugOutputSink g_sink;

} // namespace

void OutputDebugStringA(const char* text)
{
    // Held during the sink's call, so a sink must not call back into either function here.
    std::lock_guard<std::mutex> lock(g_sinkLock);
    if (g_sink)
        g_sink(text ? text : "");
    else
        ::syslog(LOG_DEBUG, "%s", text ? text : "");
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink)
{
    std::lock_guard<std::mutex> lock(g_sinkLock);
    DebugOutputSink previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}
