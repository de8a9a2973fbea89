// Loading a script with 256 JPEG sample pictures of 512 x 512, next to
// decoding the same JPEG 256 times straight from a file, which shows how
// much of the load is the picture decoder.
#include "content/content_store.h"
#include "content/data_object_holder.h"
#include "content/script_loader.h"
#include "image/image_magick.h"
#include "image/magick_library.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <magick/MagickCore.h>
#include <string>
#include <system_error>
#include <vector>

namespace
{

constexpr int kSide = 512;
constexpr int kSamples = 256;
constexpr uint32_t kJpegStorage = 0x10000000;

// Appends the lowest byte first, whatever the host's byte order: 0x10000003 becomes 03 00 00 10.
void PutLE32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// A gradient with fine noise, so the decoder sees photographic content.
std::vector<uint8_t> EncodeTestJpeg()
{
    std::vector<uint8_t> bgr(size_t(kSide) * kSide * 3);
    uint32_t noise = 12345;
    for (size_t i = 0; i < bgr.size(); ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const size_t pixel = i / 3;
        // The gradient runs from 0 to 254 and the noise adds -8 to 7, so the sum can leave the
        // byte range and is clamped below. The gradient depends on the pixel and the noise on the
        // byte, so the three channels of a pixel differ only by noise.
        const int v = int((pixel % kSide + pixel / kSide) * 255 / (2 * kSide)) + int(noise >> 28) - 8;
        bgr[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    // Stays empty when building the image or encoding it fails; the caller takes an empty result
    // as failure.
    std::vector<uint8_t> jpeg;
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* image = ConstituteImage(kSide, kSide, "BGR", CharPixel, bgr.data(), exception);
    if (image)
    {
        ImageInfo* info = AcquireImageInfo();
        std::snprintf(info->magick, sizeof(info->magick), "JPEG");
        std::snprintf(image->magick, sizeof(image->magick), "JPEG");
        info->quality = 85;
        size_t length = 0;
        if (void* blob = ImageToBlob(info, image, &length, exception))
        {
            // The blob is ImageMagick's own allocation, so the bytes are copied out before it goes
            // back through RelinquishMagickMemory.
            jpeg.assign(static_cast<uint8_t*>(blob), static_cast<uint8_t*>(blob) + length);
            RelinquishMagickMemory(blob);
        }
        DestroyImageInfo(info);
        DestroyImage(image);
    }
    DestroyExceptionInfo(exception);
    return jpeg;
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // because buffered bytes may reach the disk only here.
    return std::fclose(file) == 0 && written;
}

// The files of the run, in a private temporary folder that TMPDIR points
// at, so the spill files land there too; removed at exit.
class CBenchFiles
{
public:
    CBenchFiles()
    {
        // Must come before EncodeTestJpeg, which calls MagickCore directly. Each early return
        // leaves m_bReady false, and the benchmarks then skip.
        if (!MagickLibraryReady())
            return;
        const char* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp overwrites the six X characters in place, so
        // the string has to be writable.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/cameo-bench-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return;
        // Set only once the folder exists, so the destructor never removes a folder that was not
        // created here.
        m_folder = pattern;
        ::setenv("TMPDIR", m_folder.c_str(), 1);

        const std::vector<uint8_t> jpeg = EncodeTestJpeg();
        // The script is an 8-byte head (tag and record count) followed by 256 records, each a
        // 16-byte header and the same JPEG bytes.
        std::vector<uint8_t> script = {'x', 's', '0', 0};
        PutLE32(script, kSamples);
        for (uint32_t index = 0; index < kSamples; ++index)
        {
            script.insert(script.end(), {'s', 'm', 'p', 0});
            // The index stays below 256, so it never overlaps the storage bit: record 3 is written
            // as 0x10000003.
            PutLE32(script, kJpegStorage | index);
            PutLE32(script, static_cast<uint32_t>(jpeg.size()));
            PutLE32(script, 0);
            script.insert(script.end(), jpeg.begin(), jpeg.end());
        }
        m_jpegPath = m_folder + "/sample.jpg";
        m_scriptPath = m_folder + "/samples.vxs";
        // The checks stop at the first failure, so an empty JPEG writes neither file.
        m_bReady = !jpeg.empty() && WriteAll(m_jpegPath, jpeg) && WriteAll(m_scriptPath, script);
    }
    ~CBenchFiles()
    {
        // The error_code overload reports failure without throwing, which matters inside a
        // destructor.
        std::error_code error;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, error);
    }

    bool m_bReady = false;
    std::string m_folder;
    std::string m_jpegPath;
    std::string m_scriptPath;
};

const CBenchFiles& Files()
{
    // Built on the first call and shared by both benchmarks, so encoding and writing happen once,
    // outside the timed loops.
    static CBenchFiles files;
    return files;
}

void BM_LoadScript256Jpeg(benchmark::State& state)
{
    const CBenchFiles& files = Files();
    if (!files.m_bReady)
    {
        state.SkipWithError("test files could not be made");
        return;
    }
    for (auto _ : state)
    {
        // New objects in each iteration make every load start from an empty store; their
        // construction and destruction are part of the measured time.
        CContentStore store;
        CDataObjectHolder holder;
        holder.AttachData(&store.data);
        CScriptLoader loader;
        loader.AttachTargets(&store.tracks, &store.data);
        // Checking the last sample, index 255, also catches a load that returns true but stopped
        // early.
        if (!loader.LoadScript(files.m_scriptPath.c_str()) ||
            !ImageHasPixels(&store.data.samples[kSamples - 1]))
            state.SkipWithError("script load failed");
        store.ReleasePictures();
    }
    // Pictures decoded per second, computed as in the plain decode so the two can be compared: 10
    // iterations in 2 seconds give 1280.
    state.counters["pictures"] =
        benchmark::Counter(double(kSamples) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeJpeg256(benchmark::State& state)
{
    const CBenchFiles& files = Files();
    if (!files.m_bReady)
    {
        state.SkipWithError("test files could not be made");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kSamples; ++i)
        {
            _ZQImage image{};
            if (!ImageLoadFile(&image, files.m_jpegPath.c_str()))
                state.SkipWithError("decode failed");
            // Freed inside the loop, so only one decoded picture is held at a time and the release
            // is timed, as it is in the script load.
            ImageFree(&image);
        }
    }
    state.counters["pictures"] =
        benchmark::Counter(double(kSamples) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LoadScript256Jpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DecodeJpeg256)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
