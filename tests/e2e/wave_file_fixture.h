// WAV files of given 16-bit samples for the pack tests.
#pragma once

#include "codec/wave_file_writer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Writes interleaved 16-bit samples as a PCM WAV file; returns path.
inline std::string SaveWavSamples(const std::string& path, DWORD rate, WORD channels,
                                  const std::vector<int16_t>& samples)
{
    const WAVEFORMATEX format = MakePcmFormat(channels, rate, 16);
    WaveFileWriter writer;
    EXPECT_EQ(writer.Open(path.c_str(), &format), S_OK);
    UINT written = 0;
    EXPECT_EQ(writer.Write(static_cast<UINT>(samples.size() * 2),
                           reinterpret_cast<const BYTE*>(samples.data()), &written),
              S_OK);
    EXPECT_EQ(writer.Close(), S_OK);
    return path;
}
