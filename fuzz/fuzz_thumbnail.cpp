// The thumbnail path (frame with --size and no script): the model loaded
// with only the face's pictures, decoded at the thumbnail's scale. Fails
// when the decoding work one input costs (pictures, scans and pixels
// decoded) passes what a thumbnail may do whatever the file.
#include "content/presentation_sources.h"
#include "fuzz/fuzz_support.h"
#include "image/decode_work.h"
#include "image/image_magick.h"
#include "image/jpeg_declared_size.h"
#include "image/magick_library.h"
#include "platform/file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

constexpr int kThumbnailSide = 256;
// The foreground, mask and background, each with a chain of up to eight
// masks.
constexpr uint64_t kMostPictures = 3 * 9;
constexpr uint64_t kMostScans = kMostPictures * kMaxJpegScans;
// A scaled picture is at most an eighth of the largest side each way.
constexpr uint64_t kMostPixelsPerScan = (kMagickMaxArea / 64) + 2 * kMagickMaxSide;
constexpr uint64_t kMostPixels = kMostScans * kMostPixelsPerScan;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteInput("input.vxm", data, size);
    SetJpegDecodeSide(kThumbnailSide);
    LimitMagickMemory(int64_t{192} << 20);
    const DecodeWork before = DecodeWorkSoFar();
    try
    {
        CPresentationSources frames;
        frames.SetFacePicturesOnly(true);
        frames.Load(path, "");
    }
    catch (const CFileException&)
    {
        // A spill file that cannot be made leaves the load; nothing else may.
    }
    const DecodeWork after = DecodeWorkSoFar();
    const uint64_t pictures = after.nPictures - before.nPictures;
    const uint64_t scans = after.nScans - before.nScans;
    const uint64_t pixels = after.nPixels - before.nPixels;
    if (pictures > kMostPictures || scans > kMostScans || pixels > kMostPixels)
    {
        std::fprintf(stderr, "thumbnail decoded %llu pictures, %llu scans, %llu pixels\n",
                     static_cast<unsigned long long>(pictures), static_cast<unsigned long long>(scans),
                     static_cast<unsigned long long>(pixels));
        std::abort();
    }
    fuzz::CheckNothingLeft({"input.vxm"});
    return 0;
}
