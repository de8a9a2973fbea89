// The CELP decoder: consecutive 18-byte frames from the input, a partial
// last frame padded with zeros.
#include "codec/celp_decoder.h"
#include "codec/celp_pitch_table.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Feeds the input's frames in order through one decoder state made for that input, and traps when
// creating the state, unpacking or decoding returns anything but kCelpOk, so no byte pattern may
// be refused.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static const CCelpPitchTable pitchTable;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int config = kCelp16BitConfig;
    CelpDecoderState* state = nullptr;
    if (CelpCreate(&config, &state) != kCelpOk)
        __builtin_trap();
    for (size_t offset = 0; offset < size; offset += kCelpFrameBytes)
    {
        // Cleared for each frame, so 20 input bytes give one full frame, then one of 2 bytes and
        // 16 zeros.
        BYTE frame[kCelpFrameBytes] = {};
        std::memcpy(frame, data + offset, std::min<size_t>(kCelpFrameBytes, size - offset));
        CelpFrameParams params{};
        int16_t samples[kCelpFrameSamples];
        if (CelpUnpackFrame(frame, &params) != kCelpOk || CelpDecodeFrame(state, &params, samples) != kCelpOk)
            __builtin_trap();
    }
    CelpDestroy(state);
    return 0;
}
