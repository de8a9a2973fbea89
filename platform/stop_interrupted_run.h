// SIGINT, SIGTERM and SIGHUP for a program without a window: the run ends
// with every temporary file it made removed (see temp_made_record.h) and the
// exit status 128 + the signal's number (130, 143 and 129), as a shell reports a program the
// signal ended.
//
// By default a signal ends the run at once. Work that checks StopRequested()
// (stop_request.h) often can hold a CStopPolling instead: a first signal
// then only sets the request, and the work winds down in its own way
// (removing its partial output) and returns; the program's end calls
// EndInterruptedRun. A second signal ends the run at once all the same.
#pragma once

// Installs the handlers; later calls do nothing. The handlers only write to
// a pipe; a thread of their own does the rest.
void InstallInterruptHandling();

// The number of the first signal received; 0 while none has been.
int StopSignal();

// 128 + signalNumber.
int InterruptedExitStatus(int signalNumber);

// Removes what the run made and ends the process with the exit status of
// the first signal. For the program's end when a stop was requested.
[[noreturn]] void EndInterruptedRun();

class CStopPolling
{
public:
    CStopPolling();
    ~CStopPolling();

    CStopPolling(const CStopPolling&) = delete;
    CStopPolling& operator=(const CStopPolling&) = delete;
};
