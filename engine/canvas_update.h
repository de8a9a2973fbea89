// Brings the 24-bit canvas up to a new frame and tells whether the frame
// changed, comparing it with the one before and copying rows on the band
// threads: only the rows that changed when the canvas still holds the
// frame before, every row otherwise.
#pragma once

#include "image/zq_image.h"

struct CanvasUpdate
{
    bool bChanged = false; // the frame differs from the one before
    bool bFilled = false;  // the canvas holds the frame now
};

// pPrevious is the frame before, or null when there is none to compare
// with; bCanvasHolds says the canvas still shows it. A frame and canvas of
// different sizes are composed the slow way, whole.
CanvasUpdate UpdateCanvas(const _ZQImage& frame, const _ZQImage* pPrevious, bool bCanvasHolds,
                          _ZQImage* pCanvas, int nThreads);
