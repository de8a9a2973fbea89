// Separable triangle-filter rescaling of packed 8-bit-per-channel pixels.
#pragma once

#include <cstddef>

// Scales src (srcWidth x srcHeight, channels bytes per pixel, rows unpadded)
// into dst (dstWidth x dstHeight, same channel count). Each channel is
// filtered on its own with the triangle filter, widened by the reduction
// factor when shrinking. Returns 1 when the resampling ran, 0 when a pixel
// pointer is null or a size or the channel count is not positive.
int ZoomResample(int srcWidth, int srcHeight, int channels, const unsigned char* src, int dstWidth,
                 int dstHeight, unsigned char* dst);

// The same with explicit row strides in bytes (at least width x channels).
// Both also return 0 when their working buffers cannot be allocated.
// A large picture's output rows are split across up to nThreads threads
// (0: one per core); the result does not depend on the split.
int ZoomResampleRows(int srcWidth, int srcHeight, int channels, const unsigned char* src, size_t srcStride,
                     int dstWidth, int dstHeight, unsigned char* dst, size_t dstStride, int nThreads = 0);
