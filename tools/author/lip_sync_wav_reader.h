// A WAV file read a block at a time for the lip-sync analysis, so a voice of
// hours never sits in memory: plain or extensible PCM of 8, 16, 24 or 32 bits
// and 32- or 64-bit float, mixed to mono on a -1..1 scale as the mean of the
// first two channels, as the player mixes a voice.
#pragma once

#include "codec/converter_files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CLipSyncWavReader
{
public:
    // Opens path and finds its format and data chunks. False when it is not
    // a WAV file of a layout read here (another decoder may take it).
    bool Open(const std::string& path);

    uint32_t Rate() const { return m_nRate; }

    // Up to nMax of the next mono samples into pMono; the count read, 0 at
    // the end of the data. Throws CToolError when the file cannot be read.
    size_t Read(float* pMono, size_t nMax);

private:
    float Sample(const uint8_t* p) const;

    std::string m_strPath;
    UniqueStdioFile m_file;
    uint32_t m_nRate = 0;
    uint16_t m_nChannels = 0;
    uint16_t m_nBytes = 0; // per sample
    bool m_bFloat = false;
    uint64_t m_nDataLeft = 0;
    std::vector<uint8_t> m_block;
};
