// SIGINT and SIGTERM while a long command runs: the handler only records
// the signal, the command polls it, stops, removes what it was writing and
// exits with 128 + the signal's number, as a shell expects of a program a
// signal ended.
#pragma once

class CStopSignals
{
public:
    // Installs the handlers; the ones before are put back on destruction.
    CStopSignals();
    ~CStopSignals();

    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

    // The number of the first signal received, 0 while none came.
    static int Received();
    // The exit status for the received signal.
    static int ExitStatus() { return 128 + Received(); }
};
