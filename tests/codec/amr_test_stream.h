// Real AMR-NB streams for tests: a synthetic voice-like signal encoded with
// the library's encoder, and the library's own decoding of the same frames
// as the reference.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
#include <string>
#include <vector>

inline constexpr int kAmrFrameSamples = 160;
// Header byte 0x3C (type 7, quality bit) and 31 payload bytes.
inline constexpr int kAmr122FrameBytes = 32;
inline const std::string kAmrMagic = "#!AMR\n";

using AmrFrames = std::vector<std::vector<uint8_t>>;

// One storage-format frame per entry of modes, encoding two gliding tones
// with a little noise.
inline AmrFrames EncodeAmrFrames(const std::vector<Mode>& modes)
{
    void* encoder = Encoder_Interface_init(0);
    AmrFrames frames;
    uint32_t noise = 12345;
    for (size_t frame = 0; frame < modes.size(); ++frame)
    {
        short speech[kAmrFrameSamples];
        for (int i = 0; i < kAmrFrameSamples; ++i)
        {
            const double t = static_cast<double>(frame * kAmrFrameSamples + i) / 8000.0;
            noise = noise * 1103515245u + 12345u;
            const double value = 6000.0 * std::sin(2 * std::numbers::pi * (300.0 + 200.0 * t) * t) +
                                 3000.0 * std::sin(2 * std::numbers::pi * 1100.0 * t) +
                                 static_cast<double>(static_cast<int>(noise >> 16) % 600 - 300);
            speech[i] = static_cast<short>(value);
        }
        unsigned char out[64];
        const int bytes = Encoder_Interface_Encode(encoder, modes[frame], speech, out, 0);
        frames.emplace_back(out, out + bytes);
    }
    Encoder_Interface_exit(encoder);
    return frames;
}

inline std::vector<uint8_t> Concatenate(const AmrFrames& frames)
{
    std::vector<uint8_t> stream;
    for (const auto& frame : frames)
        stream.insert(stream.end(), frame.begin(), frame.end());
    return stream;
}

// nFrames frames of 12.2 kbit/s, one after the other, without the magic.
inline std::vector<uint8_t> EncodeAmr122Frames(int nFrames)
{
    return Concatenate(EncodeAmrFrames(std::vector<Mode>(static_cast<size_t>(nFrames), MR122)));
}

// The library's decoding of the frames, called directly.
inline std::vector<int16_t> DecodeAmrDirectly(const AmrFrames& frames)
{
    void* decoder = Decoder_Interface_init();
    std::vector<int16_t> samples;
    for (const auto& frame : frames)
    {
        short out[kAmrFrameSamples];
        Decoder_Interface_Decode(decoder, frame.data(), out, 0);
        samples.insert(samples.end(), out, out + kAmrFrameSamples);
    }
    Decoder_Interface_exit(decoder);
    return samples;
}

inline std::vector<uint8_t> AmrFile(const std::vector<uint8_t>& stream)
{
    std::vector<uint8_t> file(kAmrMagic.begin(), kAmrMagic.end());
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}
