/*
 * Runs a ring of slots between worker threads and the calling thread. Work claims a frame number
 * under the mutex, produces it unlocked and marks its slot ready; ConsumeAll waits for that slot,
 * consumes it unlocked and frees it for a later frame. Finishing, stopping and failing all end by
 * setting m_bEnded, which releases the waiting threads so that Run can join them.
 */
#include "tools/export/frame_pipeline.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

constexpr std::chrono::milliseconds kStopPollInterval{100};

class CPipelineRun
{
public:
    // A run must have at least one slot, since frame numbers are taken modulo nSlots.
    explicit CPipelineRun(const FramePipelineJob& job) : m_job(job), m_ready(size_t(job.nSlots), false) {}

    bool Run()
    {
        std::vector<std::thread> workers;
        workers.reserve(size_t(m_job.nWorkers));
        try
        {
            for (int i = 0; i < m_job.nWorkers; ++i)
                workers.emplace_back([this, i] { Work(i); });
            ConsumeAll();
        }
        catch (...)
        {
            // Also reached when a thread cannot be started; those already running are still ended
            // and joined below.
            Fail(std::current_exception());
        }
        {
            const std::lock_guard lock(m_mutex);
            m_bEnded = true;
        }
        m_claimable.notify_all();
        for (std::thread& worker : workers)
            worker.join();
        // Read without the lock, as every worker has been joined by now. An error wins over a
        // stop.
        if (m_error)
            std::rethrow_exception(m_error);
        return !m_bStopped;
    }

private:
    void Fail(std::exception_ptr error)
    {
        {
            const std::lock_guard lock(m_mutex);
            // Keeps the first error; later ones, often its consequences, are dropped.
            if (!m_error)
                m_error = error;
            m_bEnded = true;
        }
        m_claimable.notify_all();
        m_produced.notify_one();
    }

    void Work(int worker)
    {
        try
        {
            for (;;)
            {
                int64_t frame = 0;
                {
                    std::unique_lock lock(m_mutex);
                    m_claimable.wait(lock,
                                     [&] {
                                         // With 4 slots and nothing consumed, frames 0 to 3 may be
                                         // taken. Frame 4 shares slot 0 with frame 0, so it waits
                                         // until frame 0 is consumed.
                                         return m_bEnded || (m_nNextTaken < m_job.nFrames &&
                                                             m_nNextTaken < m_nNextConsumed + m_job.nSlots);
                                     });
                    if (m_bEnded)
                        return;
                    frame = m_nNextTaken++;
                }
                const int slot = int(frame % m_job.nSlots);
                // Called without the lock, so produce runs on several threads at once, each with
                // its own worker number and slot.
                m_job.produce(worker, frame, slot);
                {
                    const std::lock_guard lock(m_mutex);
                    // vector<bool> packs its flags into shared words, so even different slots need
                    // the mutex.
                    m_ready[size_t(slot)] = true;
                }
                m_produced.notify_one();
            }
        }
        catch (...)
        {
            Fail(std::current_exception());
        }
    }

    void ConsumeAll()
    {
        for (int64_t frame = 0; frame < m_job.nFrames; ++frame)
        {
            const auto slot = size_t(frame % m_job.nSlots);
            {
                std::unique_lock lock(m_mutex);
                while (!m_ready[slot] && !m_bEnded)
                {
                    // The stop callback runs unlocked, so a slow one does not hold up the workers.
                    lock.unlock();
                    if (m_job.stop && m_job.stop())
                    {
                        m_bStopped = true;
                        return;
                    }
                    lock.lock();
                    m_produced.wait_for(lock, kStopPollInterval, [&] { return m_ready[slot] || m_bEnded; });
                }
                // After a failure even a slot that is ready is not consumed.
                if (m_bEnded)
                    return;
            }
            if (m_job.stop && m_job.stop())
            {
                m_bStopped = true;
                return;
            }
            m_job.consume(frame, int(slot));
            {
                const std::lock_guard lock(m_mutex);
                // Both change under one lock: a worker that sees the higher count must find the
                // slot's flag already cleared, or the old flag could pass for the new frame.
                m_ready[slot] = false;
                ++m_nNextConsumed;
            }
            // One more frame may be taken: one worker is enough.
            m_claimable.notify_one();
        }
    }

    const FramePipelineJob& m_job;
    std::mutex m_mutex;
    // Workers wait for a frame they may take; the consumer for the frame it
    // takes next. Each is woken alone, not every thread at every change.
    std::condition_variable m_claimable;
    std::condition_variable m_produced;
    std::vector<bool> m_ready;
    int64_t m_nNextTaken = 0;
    int64_t m_nNextConsumed = 0;
    bool m_bEnded = false;
    // Touched only by the calling thread, so it needs no lock.
    bool m_bStopped = false;
    std::exception_ptr m_error;
};

} // namespace

bool RunFramePipeline(const FramePipelineJob& job)
{
    return CPipelineRun(job).Run();
}
