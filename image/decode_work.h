// The decoding work the process has done on pictures so far: pictures,
// pixels and JPEG scans, for tests and for the thumbnail fuzz target that
// checks a load stays within its budget.
#pragma once

#include <cstdint>

struct DecodeWork
{
    uint64_t nPictures = 0;
    // Pixels decoded, each scan of a progressive picture counted again.
    uint64_t nPixels = 0;
    uint64_t nScans = 0;
};

DecodeWork DecodeWorkSoFar();

// Counts one decoded picture of width x height pixels in scans scans.
void CountDecodeWork(uint64_t width, uint64_t height, uint64_t scans);
