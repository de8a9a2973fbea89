// The music converter over the AAC library on the input as its source file,
// then the WAV load of what it wrote.
#include "audio/zq_wave.h"
#include "codec/music_converter.h"
#include "fuzz/fuzz_support.h"
#include "platform/temp_file_calls.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string source = fuzz::WriteInput("input.aac", data, size);
    const std::string destination = fuzz::PrivateTmpDir() + "/output.wav";
    {
        MusicConverter converter;
        if (converter.SetSource(source.c_str()) && converter.Convert(destination.c_str()))
        {
            CZQWave wave(0);
            wave.Load(destination.c_str(), 0, 0xFFFFFFFF, nullptr);
        }
    }
    DeleteFileA(destination.c_str());
    fuzz::CheckNothingLeft({"input.aac"});
    return 0;
}
