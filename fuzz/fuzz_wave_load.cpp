// WAV files: reading through the multimedia file layer, then conversion of
// what loaded to a few standard formats and a resample to its own format.
#include "audio/zq_wave.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
// 11025 Hz 8-bit mono, 44100 Hz 16-bit stereo, 96000 Hz 16-bit stereo (the
// largest up-sampling) and the program's own 8000 Hz 16-bit mono.
constexpr DWORD kCodes[] = {0x1, 0x800, 0x80000, 0x100000};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteInput("input.wav", data, size);
    CZQWave wave(0);
    if (!wave.Load(path.c_str(), 0, 0xFFFFFFFF, nullptr))
        return 0;
    for (DWORD code : kCodes)
        std::unique_ptr<CZQWave>(wave.ConvertTo(code, 0xFFFFFFFF, nullptr));
    std::unique_ptr<CZQWave>(wave.Resample(wave.m_pFormat, 0xFFFFFFFF, nullptr));
    return 0;
}
