/*
 * Keeps one lock-free atomic flag for the whole process; with relaxed order, seeing it set
 * promises nothing about other data.
 */
#include "platform/stop_request.h"

#include <atomic>

namespace
{
std::atomic<bool> g_bStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read and written from a signal handler");
} // namespace

void RequestStop()
{
    g_bStopRequested.store(true, std::memory_order_relaxed);
}

bool StopRequested()
{
    return g_bStopRequested.load(std::memory_order_relaxed);
}

void ClearStopRequest()
{
    g_bStopRequested.store(false, std::memory_order_relaxed);
}
