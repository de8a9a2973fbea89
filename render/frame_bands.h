// How a frame's rows are split into bands that every layer goes over in
// turn, and how many threads the bands of one frame may run on.
#pragma once

#include <functional>

// The threads one frame is drawn on at most, the calling one included:
// one per core, no more than four.
int FrameBandThreads();

// Calls draw(nTop, nBottom) once for each band of rows [nTop, nBottom)
// covering [0, nHeight), on up to nThreads threads; returns when all are
// drawn. A band holds about a core's second-level cache of rows of
// nRowBytes each, so the layers after the first find their pixels there.
void DrawRowBands(int nHeight, int nRowBytes, int nThreads, const std::function<void(int, int)>& draw);
