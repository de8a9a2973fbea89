// Makes the frames of a movie on several threads and hands them on in
// order. Workers each take the next frame not yet taken and fill its slot;
// the calling thread consumes the slots in frame order. A worker waits while
// it is a whole ring of slots ahead of the consumer, so memory stays at the
// ring, however long the movie.
#pragma once

#include <cstdint>
#include <functional>

struct FramePipelineJob
{
    int64_t nFrames = 0;
    int nWorkers = 1;
    int nSlots = 1; // at least nWorkers, so no worker idles for a slot
    // Makes frame nFrame into slot nSlot on worker nWorker (0 to nWorkers-1).
    std::function<void(int nWorker, int64_t nFrame, int nSlot)> produce;
    // Takes frame nFrame from its slot; frames arrive in order.
    std::function<void(int64_t nFrame, int nSlot)> consume;
    // Asked about once every tenth of a second while waiting and before each
    // frame is consumed; true stops the run early.
    std::function<bool()> stop;
};

// Runs the job; false when stop ended it early. An exception of a callback
// stops every worker and is rethrown here.
bool RunFramePipeline(const FramePipelineJob& job);
