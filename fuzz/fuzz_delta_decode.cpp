// The delta-modulation decoder: a parameter record and codes from the input.
#include "codec/delta_voice_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Output room per input; the decoder must stop at it whatever the record says.
constexpr int kMaxOutputBytes = 1 << 17;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DeltaCodecParams params{};
    if (size < sizeof(params))
        return 0;
    std::memcpy(&params, data, sizeof(params));
    const uint8_t* codes = data + sizeof(params);
    const size_t codeBytes = size - sizeof(params);
    // The record must not promise more codes than there are.
    if (params.dataSize < 0 || static_cast<size_t>(params.dataSize) > codeBytes)
        params.dataSize = static_cast<LONG>(codeBytes);

    DeltaVoiceDecoder decoder;
    decoder.SetData(codes, &params);
    decoder.Prepare();
    const int wanted = decoder.Decode(nullptr, 0);
    std::vector<uint8_t> out(static_cast<size_t>(std::clamp(wanted, 0, kMaxOutputBytes)));
    const int written = decoder.Decode(out.data(), static_cast<int>(out.size()));
    if (written < 0 || static_cast<size_t>(written) > out.size())
        __builtin_trap();
    return 0;
}
