#include "platform/ui/shutdown_signals.h"

#include "platform/stop_signal_pipe.h"

#include <mutex>
#include <thread>

namespace
{

class CShutdownWatcher
{
public:
    CShutdownWatcher()
    {
        // The queue must outlive the watcher, which posts to it: touching it
        // here constructs it first, so it is destroyed last.
        KillTimer(nullptr, 0);
        if (m_pipe.IsOpen())
            m_thread = std::thread([this] { Watch(); });
    }

    ~CShutdownWatcher()
    {
        if (!m_thread.joinable())
            return;
        // Stop must come before the join: it ends the pipe's wait, and with it the Watch loop.
        m_pipe.Stop();
        m_thread.join();
    }

    void SetTarget(HWND hwnd)
    {
        std::lock_guard lock(m_mutex);
        m_target = hwnd;
        // The flag does not count: three signals kept without a target close one dialog.
        if (m_target != nullptr && m_bPending)
        {
            m_bPending = false;
            PostMessageA(m_target, WM_CLOSE, 0, 0);
        }
    }

private:
    void Watch()
    {
        while (m_pipe.Wait() != kSignalPipeStopped)
        {
            std::lock_guard lock(m_mutex);
            // A post that fails is kept too, for the next target.
            if (m_target == nullptr || !PostMessageA(m_target, WM_CLOSE, 0, 0))
                m_bPending = true;
        }
    }

    CSignalPipe m_pipe;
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
