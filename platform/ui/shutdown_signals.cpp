#include "platform/ui/shutdown_signals.h"

#include "platform/stop_request.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{

constexpr int kShutdownSignals[] = {SIGINT, SIGTERM};
constexpr unsigned char kStopWatcher = 0;

int g_signalPipeWrite = -1;

extern "C" void OnShutdownSignal(int signalNumber)
{
    const int savedErrno = errno;
    RequestStop();
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing to do when the pipe is full: a close is already on its way.
    [[maybe_unused]] const ssize_t written = write(g_signalPipeWrite, &byte, 1);
    errno = savedErrno;
}

class CShutdownWatcher
{
public:
    CShutdownWatcher()
    {
        // The queue must outlive the watcher, which posts to it: touching it
        // here constructs it first, so it is destroyed last.
        KillTimer(nullptr, 0);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_readFd = fds[0];
        m_writeFd = fds[1];
        fcntl(m_writeFd, F_SETFL, fcntl(m_writeFd, F_GETFL) | O_NONBLOCK);
        g_signalPipeWrite = m_writeFd;
        m_thread = std::thread([this] { Watch(); });

        struct sigaction action = {};
        action.sa_handler = OnShutdownSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signalNumber : kShutdownSignals)
            sigaction(signalNumber, &action, nullptr);
    }

    ~CShutdownWatcher()
    {
        if (!m_thread.joinable())
            return;
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (int signalNumber : kShutdownSignals)
            sigaction(signalNumber, &action, nullptr);
        const unsigned char stop = kStopWatcher;
        while (write(m_writeFd, &stop, 1) < 0 && errno == EINTR)
        {
        }
        m_thread.join();
        g_signalPipeWrite = -1;
        close(m_readFd);
        close(m_writeFd);
    }

    void SetTarget(HWND hwnd)
    {
        std::lock_guard lock(m_mutex);
        m_target = hwnd;
        if (m_target != nullptr && m_bPending)
        {
            m_bPending = false;
            PostMessageA(m_target, WM_CLOSE, 0, 0);
        }
    }

private:
    void Watch()
    {
        for (;;)
        {
            unsigned char byte = 0;
            const ssize_t got = read(m_readFd, &byte, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || byte == kStopWatcher)
                return;
            std::lock_guard lock(m_mutex);
            if (m_target == nullptr || !PostMessageA(m_target, WM_CLOSE, 0, 0))
                m_bPending = true;
        }
    }

    int m_readFd = -1;
    int m_writeFd = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    HWND m_target = nullptr;
    bool m_bPending = false;
};

CShutdownWatcher& Watcher()
{
    static CShutdownWatcher watcher;
    return watcher;
}

} // namespace

void InstallShutdownSignalHandlers()
{
    Watcher();
}

void SetShutdownTarget(HWND hwnd)
{
    Watcher().SetTarget(hwnd);
}
