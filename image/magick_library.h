// Process-wide start-up of MagickCore with the program's resource limits.
#pragma once

#include <cstdint>

// Largest picture side and pixel count a decoded or built picture may have.
inline constexpr int64_t kMagickMaxSide = 16384;
inline constexpr int64_t kMagickMaxArea = int64_t{128} << 20;

// Starts MagickCore on first use (torn down at process exit) and caps what
// one picture may cost. True when the library is usable.
bool MagickLibraryReady();
