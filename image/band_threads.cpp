#include "image/band_threads.h"

#include "common/usable_cores.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace
{

class CBandThreads
{
public:
    CBandThreads()
    {
        const int cores = UsableCores();
        int started = 0;
        try
        {
            for (; started + 1 < cores; ++started)
                std::thread([this] { Work(); }).detach();
        }
        catch (const std::system_error&)
        {
            // Fewer threads than cores; the ones started still help.
        }
        m_nThreads = 1 + started;
    }

    int Threads() const { return m_nThreads; }

    void Run(int nBands, int nMaxThreads, const std::function<void(int)>& band)
    {
        std::unique_lock owner(m_owner, std::try_to_lock);
        if (!owner.owns_lock() || m_nThreads == 1 || nMaxThreads <= 1)
        {
            for (int i = 0; i < nBands; ++i)
                band(i);
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_pBand = &band;
            m_nNext = 0;
            m_nBands = nBands;
            m_nPending = nBands;
            m_nSeats = nMaxThreads - 1;
        }
        m_work.notify_all();
        std::unique_lock lock(m_mutex);
        while (m_nNext < m_nBands)
            RunOne(lock);
        m_done.wait(lock, [&] { return m_nPending == 0; });
        m_pBand = nullptr;
    }

private:
    // Runs the next band with the lock released; called with it held.
    void RunOne(std::unique_lock<std::mutex>& lock)
    {
        // Taken under the lock, so no two threads get the same index.
        const int index = m_nNext++;
        const std::function<void(int)>& band = *m_pBand;
        lock.unlock();
        band(index);
        lock.lock();
        if (--m_nPending == 0)
            m_done.notify_all();
    }

    void Work()
    {
        std::unique_lock lock(m_mutex);
        for (;;)
        {
            m_work.wait(lock, [&] { return m_pBand && m_nNext < m_nBands && m_nSeats > 0; });
            // A helper that joins a call stays with it until its bands are taken.
            --m_nSeats;
            while (m_pBand && m_nNext < m_nBands)
                RunOne(lock);
        }
    }

    std::mutex m_owner; // held by the call using the threads
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    const std::function<void(int)>* m_pBand = nullptr;
    int m_nNext = 0;
    int m_nBands = 0;
    int m_nPending = 0;
    int m_nSeats = 0; // helpers the running call may still take
    int m_nThreads = 1;
};

// Never destroyed: its threads wait for work until the process ends.
CBandThreads& Threads()
{
    static CBandThreads* const threads = new CBandThreads;
    return *threads;
}

} // namespace

void RunBands(int nBands, const std::function<void(int)>& band)
{
    RunBands(nBands, BandThreadCount(), band);
}

void RunBands(int nBands, int nMaxThreads, const std::function<void(int)>& band)
{
    Threads().Run(nBands, nMaxThreads, band);
}

int BandThreadCount()
{
    return Threads().Threads();
}
