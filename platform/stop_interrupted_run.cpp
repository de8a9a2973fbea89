/*
 * Turns signals read from the pipe into the end of the process. A detached thread stores the first
 * signal's number and, unless a CStopPolling is alive, removes the recorded temporary files and
 * exits. With one alive, the work winds down and finishes through EndInterruptedRun, which shares
 * that removal and exit.
 */
#include "platform/stop_interrupted_run.h"

#include "platform/stop_signal_pipe.h"
#include "platform/temp_made_record.h"

#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace
{

constexpr int kSignalExitBase = 128;

std::atomic<int> g_nStopSignal{0};
std::atomic<int> g_nPolling{0};

[[noreturn]] void RemoveMadeAndExit(int signalNumber)
{
    // Held until the end: nothing new is made and recorded meanwhile.
    const CMadeFilesLock lock;
    RemoveMadeFiles(lock);
    ::_exit(InterruptedExitStatus(signalNumber));
}

void Watch(CSignalPipe* pPipe)
{
    for (;;)
    {
        const int signalNumber = pPipe->Wait();
        if (signalNumber == kSignalPipeStopped)
            return;
        int none = 0;
        // Only the first signal finds 0 here, so SIGINT (2) followed by SIGTERM (15) still exits
        // with 130.
        const bool bFirst = g_nStopSignal.compare_exchange_strong(none, signalNumber);
        if (!bFirst || g_nPolling.load() == 0)
            RemoveMadeAndExit(g_nStopSignal.load());
    }
}

} // namespace

void InstallInterruptHandling()
{
    static const bool s_bInstalled = []
    {
        // Lives until the process ends, as does the thread that reads it.
        static CSignalPipe* const s_pPipe = new CSignalPipe;
        CSignalPipe* pPipe = s_pPipe;
        if (!pPipe->IsOpen())
            return false;
        std::thread(Watch, pPipe).detach();
        return true;
    }();
    (void)s_bInstalled;
}

int StopSignal()
{
    return g_nStopSignal.load();
}

int InterruptedExitStatus(int signalNumber)
{
    return kSignalExitBase + signalNumber;
}

void EndInterruptedRun()
{
    // The handler sets the stop request before the thread stores the number, so 0 is possible
    // here; the status is then 143.
    const int signalNumber = StopSignal();
    RemoveMadeAndExit(signalNumber != 0 ? signalNumber : SIGTERM);
}

CStopPolling::CStopPolling()
{
    g_nPolling.fetch_add(1);
}

CStopPolling::~CStopPolling()
{
    g_nPolling.fetch_sub(1);
}
