/*
 * Adds up decoded pictures, pixels and scans in process-wide atomics that any thread may update or
 * read without a lock.
 */
#include "image/decode_work.h"

#include <atomic>

namespace
{

std::atomic<uint64_t> g_nPictures{0};
std::atomic<uint64_t> g_nPixels{0};
std::atomic<uint64_t> g_nScans{0};

} // namespace

DecodeWork DecodeWorkSoFar()
{
    DecodeWork work;
    // Each total is loaded separately, so a count running meanwhile may show in only some of them.
    work.nPictures = g_nPictures.load();
    work.nPixels = g_nPixels.load();
    work.nScans = g_nScans.load();
    return work;
}

void CountDecodeWork(uint64_t width, uint64_t height, uint64_t scans)
{
    g_nPictures.fetch_add(1);
    // 100 x 50 in 3 scans adds 15000.
    g_nPixels.fetch_add(width * height * scans);
    g_nScans.fetch_add(scans);
}
