// Reading back the WAV files the converters write: the whole file, and the
// fields of its fixed 44-byte header.
#pragma once

#include "common/little_endian.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file in the writer's layout: RIFF header, a 16-byte "fmt " chunk, then
// the "data" chunk.
struct WrittenWave
{
    explicit WrittenWave(const std::string& path) : bytes(ReadWholeFile(path)) {}

    // The header holds the four tags where the layout puts them.
    ::testing::AssertionResult HasLayout() const
    {
        if (bytes.size() < 44)
            return ::testing::AssertionFailure() << "only " << bytes.size() << " bytes";
        const std::string riff(bytes.begin(), bytes.begin() + 4);
        const std::string wave(bytes.begin() + 8, bytes.begin() + 12);
        const std::string fmt(bytes.begin() + 12, bytes.begin() + 16);
        const std::string data(bytes.begin() + 36, bytes.begin() + 40);
        if (riff != "RIFF" || wave != "WAVE" || fmt != "fmt " || data != "data" || LoadLE32(&bytes[16]) != 16)
            return ::testing::AssertionFailure() << "not the 44-byte WAV layout";
        return ::testing::AssertionSuccess();
    }

    uint32_t RiffSize() const { return LoadLE32(&bytes[4]); }
    uint16_t Channels() const { return LoadLE16(&bytes[22]); }
    uint32_t SampleRate() const { return LoadLE32(&bytes[24]); }
    uint32_t BytesPerSecond() const { return LoadLE32(&bytes[28]); }
    uint16_t BlockAlign() const { return LoadLE16(&bytes[32]); }
    uint16_t BitsPerSample() const { return LoadLE16(&bytes[34]); }
    uint32_t DataSize() const { return LoadLE32(&bytes[40]); }
    std::vector<uint8_t> Data() const { return std::vector<uint8_t>(bytes.begin() + 44, bytes.end()); }

    std::vector<uint8_t> bytes;
};
