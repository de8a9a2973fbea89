// SIGINT, SIGTERM and SIGHUP (a closed terminal, a dropped connection) as
// bytes on a pipe. The handler sets the stop request (stop_request.h) and writes the signal's number; a
// thread of the program waits for the bytes and does what the program needs at a safe moment. One pipe at a
// time has the handlers.
#pragma once

// What Wait gives after Stop, or when the pipe failed.
inline constexpr int kSignalPipeStopped = 0;

class CSignalPipe
{
public:
    // Opens the pipe and points the handlers of both signals at it.
    CSignalPipe();
    // Puts the default handlers back and closes the pipe.
    ~CSignalPipe();

    CSignalPipe(const CSignalPipe&) = delete;
    CSignalPipe& operator=(const CSignalPipe&) = delete;

    bool IsOpen() const { return m_readFd >= 0; }
    // Blocks for the next signal's number, or kSignalPipeStopped.
    int Wait();
    // Makes a Wait return kSignalPipeStopped.
    void Stop();

private:
    int m_readFd = -1;
    int m_writeFd = -1;
};
