// The export's frame queue: frames come out in order from their slots, no
// worker runs further ahead than the ring, and a failure or a stop ends the
// run without hanging.
#include "tools/export/frame_pipeline.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace
{

// Notes what the pipeline does. The two counters are atomic because workers use them while frames
// are being consumed. The slots are plain integers: they rely on the pipeline to order a slot's
// producer before its consumer.
struct CRecorder
{
    std::vector<int64_t> slots;
    std::atomic<int64_t> consumed = 0;
    std::atomic<int64_t> furthestAhead = 0;
    std::vector<int64_t> order;
};

// Builds a job whose callbacks write to the record by reference, so the record must outlive the
// run. Slots start at -1, which is no valid frame.
FramePipelineJob RecordingJob(CRecorder& record, int64_t frames, int workers, int slots)
{
    record.slots.assign(size_t(slots), -1);
    FramePipelineJob job;
    job.nFrames = frames;
    job.nWorkers = workers;
    job.nSlots = slots;
    job.produce = [&record](int, int64_t frame, int slot)
    {
        // The number of consumed frames is also the index of the next one due, so this is the
        // distance ahead of the consumer: frame 7 with 3 consumed is 4 ahead.
        const int64_t ahead = frame - record.consumed.load();
        int64_t seen = record.furthestAhead.load();
        // Raises the maximum without a lock. When another worker changes it first, the exchange
        // fails and reloads seen, and the loop ends once the stored value is at least as large.
        while (ahead > seen && !record.furthestAhead.compare_exchange_weak(seen, ahead))
        {
        }
        record.slots[size_t(slot)] = frame;
    };
    job.consume = [&record](int64_t frame, int slot)
    {
        // Fails if a worker reused the slot before its frame was consumed.
        EXPECT_EQ(record.slots[size_t(slot)], frame);
        record.order.push_back(frame);
        ++record.consumed;
    };
    return job;
}

TEST(FramePipelineTest, FramesArriveInOrderAndWorkersStayWithinTheRing)
{
    for (const int workers : {1, 3, 8})
    {
        SCOPED_TRACE(workers);
        CRecorder record;
        const int slots = workers + 2;
        ASSERT_TRUE(RunFramePipeline(RecordingJob(record, 300, workers, slots)));
        ASSERT_EQ(record.order.size(), 300u);
        for (size_t i = 0; i < record.order.size(); ++i)
            ASSERT_EQ(record.order[i], int64_t(i));
        // Strictly less: a frame a full ring ahead would need a slot that is still in use.
        EXPECT_LT(record.furthestAhead.load(), slots);
    }
}

TEST(FramePipelineTest, AWorkersFailureStopsTheRunAndIsRethrown)
{
    CRecorder record;
    FramePipelineJob job = RecordingJob(record, 1000, 4, 6);
    // Copied before job.produce is replaced, so that the new callback wraps the recording one.
    const auto produce = job.produce;
    job.produce = [produce](int worker, int64_t frame, int slot)
    {
        if (frame == 40)
            throw std::runtime_error("frame 40");
        produce(worker, frame, slot);
    };
    EXPECT_THROW(RunFramePipeline(job), std::runtime_error);
    // Frame 40 is never produced, so at most frames 0 to 39 can be consumed. Fewer is fine, as the
    // failure may be noticed sooner.
    EXPECT_LE(record.consumed.load(), 40);
}

TEST(FramePipelineTest, AStopEndsTheRunEarly)
{
    CRecorder record;
    FramePipelineJob job = RecordingJob(record, 100000, 4, 6);
    job.stop = [&record] { return record.consumed.load() >= 25; };
    // False tells a stopped run from a completed one, which returns true.
    EXPECT_FALSE(RunFramePipeline(job));
    // The exact count requires the stop to be asked before each further frame is consumed, even if
    // workers have already produced more.
    EXPECT_EQ(record.consumed.load(), 25);
}

} // namespace
