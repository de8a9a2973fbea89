// Process-wide start-up of MagickCore with the program's resource limits.
#pragma once

#include <cstdint>

// Largest picture side and pixel count a decoded or built picture may have.
// The system's ImageMagick policy may set lower limits, never higher ones.
inline constexpr int64_t kMagickMaxSide = 16000;
inline constexpr int64_t kMagickMaxArea = 128'000'000;

// Starts MagickCore on first use (torn down at process exit) and caps what
// one picture may cost. True when the library is usable.
bool MagickLibraryReady();

// Lowers the pixel cache memory every later picture may take, for runs that
// must stay small (thumbnails). A picture past it fails to decode.
void LimitMagickMemory(int64_t nBytes);
