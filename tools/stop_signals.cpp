/*
 * Catches SIGINT and SIGTERM for the lifetime of an object, sharing the first signal's number
 * through a global that polling code reads.
 */
#include "tools/stop_signals.h"

#include <csignal>
#include <iterator>

namespace
{

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

volatile std::sig_atomic_t g_nReceived = 0;
struct sigaction g_previous[std::size(kStopSignals)];

void RecordSignal(int signalNumber)
{
    // Keeps the first signal, so a SIGTERM after a SIGINT still gives exit status 130.
    if (g_nReceived == 0)
        g_nReceived = signalNumber;
}

} // namespace

CStopSignals::CStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = RecordSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
        sigaction(kStopSignals[i], &action, &g_previous[i]);
}

CStopSignals::~CStopSignals()
{
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
        sigaction(kStopSignals[i], &g_previous[i], nullptr);
}

int CStopSignals::Received()
{
    return g_nReceived;
}
