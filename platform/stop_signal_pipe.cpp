/*
 * Carries signals from a handler to a waiting thread as single bytes. The constructor opens the
 * pipe, publishes its write end in a global and only then installs the handler; the destructor
 * goes through the same steps in reverse, so the handler is not left pointing at a closed pipe.
 */
#include "platform/stop_signal_pipe.h"

#include "platform/stop_request.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{

constexpr int kPipedSignals[] = {SIGINT, SIGTERM, SIGHUP};

int g_signalPipeWrite = -1;

extern "C" void OnPipedSignal(int signalNumber)
{
    // write may change errno while the interrupted code is about to read it, so the old value is
    // put back.
    const int savedErrno = errno;
    RequestStop();
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing to do when the pipe is full: a signal is already on its way.
    [[maybe_unused]] const ssize_t written = write(g_signalPipeWrite, &byte, 1);
    errno = savedErrno;
}

void SetHandlers(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kPipedSignals)
        sigaction(signalNumber, &action, nullptr);
}

} // namespace

CSignalPipe::CSignalPipe()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    m_readFd = fds[0];
    m_writeFd = fds[1];
    // Only the write end is non-blocking: a full pipe must not hold up the handler, while Wait has
    // to block.
    fcntl(m_writeFd, F_SETFL, fcntl(m_writeFd, F_GETFL) | O_NONBLOCK);
    g_signalPipeWrite = m_writeFd;
    SetHandlers(OnPipedSignal);
}

CSignalPipe::~CSignalPipe()
{
    if (!IsOpen())
        return;
    SetHandlers(SIG_DFL);
    g_signalPipeWrite = -1;
    close(m_readFd);
    close(m_writeFd);
}

int CSignalPipe::Wait()
{
    for (;;)
    {
        unsigned char byte = 0;
        const ssize_t got = read(m_readFd, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        return got == 1 ? byte : kSignalPipeStopped;
    }
}

void CSignalPipe::Stop()
{
    const unsigned char stop = kSignalPipeStopped;
    while (write(m_writeFd, &stop, 1) < 0 && errno == EINTR)
    {
    }
}
