// Separable triangle-filter rescaling of packed 8-bit-per-channel pixels.
#pragma once

// Scales src (srcWidth x srcHeight, channels bytes per pixel, rows unpadded)
// into dst (dstWidth x dstHeight, same channel count). Returns 1 when the
// resampling ran, 0 when a pixel pointer is null or a size is not positive.
int ZoomResample(int srcWidth, int srcHeight, int channels, const unsigned char* src, int dstWidth,
                 int dstHeight, unsigned char* dst);
