/*
 * Cuts a frame's rows into cache-sized bands and hands them to the caller's draw function, in
 * order on the calling thread or through RunBands.
 */
#include "render/frame_bands.h"

#include "image/band_threads.h"

#include <algorithm>

namespace
{

constexpr int kBandBytes = 128 * 1024;
constexpr int kMaxFrameThreads = 4;

} // namespace

int FrameBandThreads()
{
    return std::min(BandThreadCount(), kMaxFrameThreads);
}

void DrawRowBands(int nHeight, int nRowBytes, int nThreads, const std::function<void(int, int)>& draw)
{
    if (nHeight <= 0)
        return;
    // Rows of 4000 bytes give 32 per band, so 100 rows make 4 bands, the last [96, 100). Rows over
    // 128 KiB still get one each.
    const int nBandRows = std::max(kBandBytes / std::max(nRowBytes, 1), 1);
    const int nBands = (nHeight + nBandRows - 1) / nBandRows;
    const auto band = [&](int nBand)
    {
        const int nTop = nBand * nBandRows;
        draw(nTop, std::min(nTop + nBandRows, nHeight));
    };
    if (nThreads <= 1 || nBands == 1)
    {
        for (int i = 0; i < nBands; ++i)
            band(i);
        return;
    }
    RunBands(nBands, nThreads, band);
}
