/*
 * Holds the table that maps one format code to rate, bit depth and channel count, and the linear
 * search over it.
 */
#include "audio/standard_formats.h"

// Each code is a single bit, row n having 1 << n. The row count must match kStandardFormatCount: a
// missing row would be zero-filled, and code 0 would then find it.
const StandardFormat kStandardFormats[kStandardFormatCount] = {
    // Wave-capability flags: 1M08 .. 96S16.
    {0x1, 11025, 8, 1},
    {0x2, 11025, 8, 2},
    {0x4, 11025, 16, 1},
    {0x8, 11025, 16, 2},
    {0x10, 22050, 8, 1},
    {0x20, 22050, 8, 2},
    {0x40, 22050, 16, 1},
    {0x80, 22050, 16, 2},
    {0x100, 44100, 8, 1},
    {0x200, 44100, 8, 2},
    {0x400, 44100, 16, 1},
    {0x800, 44100, 16, 2},
    {0x1000, 48000, 8, 1},
    {0x2000, 48000, 8, 2},
    {0x4000, 48000, 16, 1},
    {0x8000, 48000, 16, 2},
    {0x10000, 96000, 8, 1},
    {0x20000, 96000, 8, 2},
    {0x40000, 96000, 16, 1},
    {0x80000, 96000, 16, 2},
    // The program's own codes.
    {0x100000, 8000, 16, 1},
    {0x200000, 8000, 16, 2},
    {0x400000, 16000, 16, 1},
    {0x800000, 16000, 16, 2},
    {0x1000000, 32000, 8, 1},
    {0x2000000, 32000, 8, 2},
    {0x4000000, 32000, 16, 1},
    {0x8000000, 32000, 16, 2},
};

const StandardFormat* FindStandardFormat(DWORD dwCode)
{
    // Codes are compared whole, not as flags, so a combination such as 0x3 finds nothing.
    for (const StandardFormat& row : kStandardFormats)
    {
        if (row.dwCode == dwCode)
            return &row;
    }
    return nullptr;
}
