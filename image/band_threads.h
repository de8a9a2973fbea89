// A process-wide set of threads that picture operations split their rows
// across: started once, on first use, and kept, so a call pays a wake-up
// rather than a thread start per core.
#pragma once

#include <functional>

// Runs band(0) to band(nBands - 1), each once, on the calling thread and
// the set's threads, and returns when all have run. band must not throw.
// While another call is using the threads the bands run on the calling
// thread alone.
void RunBands(int nBands, const std::function<void(int)>& band);
// The same on at most nMaxThreads threads, the calling one included.
void RunBands(int nBands, int nMaxThreads, const std::function<void(int)>& band);

// The threads a call can use, the calling one included: one per core.
int BandThreadCount();
