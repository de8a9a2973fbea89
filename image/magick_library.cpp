#include "image/magick_library.h"

#include <magick/MagickCore.h>

namespace
{

// Pixel cache memory. With no disk allowed, a picture whose cache does not
// fit fails at once instead of spilling to a temporary file, so a hostile
// declared size costs neither memory nor disk.
constexpr MagickSizeType kMaxCacheBytes = MagickSizeType{1} << 30;
constexpr MagickSizeType kMaxFramesPerFile = 16;

class CMagickLibrary
{
public:
    CMagickLibrary()
    {
        // No signal handlers: the program handles SIGINT and SIGTERM itself.
        MagickCoreGenesis(nullptr, MagickFalse);
        m_bReady = SetMagickResourceLimit(WidthResource, kMagickMaxSide) != MagickFalse &&
                   SetMagickResourceLimit(HeightResource, kMagickMaxSide) != MagickFalse &&
                   SetMagickResourceLimit(AreaResource, kMagickMaxArea) != MagickFalse &&
                   SetMagickResourceLimit(MemoryResource, kMaxCacheBytes) != MagickFalse &&
                   SetMagickResourceLimit(MapResource, kMaxCacheBytes) != MagickFalse &&
                   SetMagickResourceLimit(DiskResource, 0) != MagickFalse &&
                   SetMagickResourceLimit(ListLengthResource, kMaxFramesPerFile) != MagickFalse;
    }
    ~CMagickLibrary() { MagickCoreTerminus(); }
    CMagickLibrary(const CMagickLibrary&) = delete;
    CMagickLibrary& operator=(const CMagickLibrary&) = delete;

    bool Ready() const { return m_bReady; }

private:
    bool m_bReady = false;
};

} // namespace

bool MagickLibraryReady()
{
    static CMagickLibrary library;
    return library.Ready();
}

void LimitMagickMemory(int64_t nBytes)
{
    if (!MagickLibraryReady() || nBytes <= 0)
        return;
    const auto bytes = static_cast<MagickSizeType>(nBytes);
    SetMagickResourceLimit(MemoryResource, bytes);
    SetMagickResourceLimit(MapResource, bytes);
}
