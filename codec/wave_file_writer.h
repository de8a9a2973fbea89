// Writes a RIFF/WAVE file of PCM samples through the buffered multimedia
// file I/O: the header and format chunk on Open, sample bytes of any count
// straight into the I/O buffer on Write, and the data and RIFF chunk sizes
// fixed on Close.
#pragma once

#include "audio/zq_wave.h"
#include "common/win_types.h"
#include "platform/mmio.h"

#include <cstddef>

class WaveFileWriter
{
public:
    // The I/O buffer: a decoded track of minutes goes out in few large
    // writes.
    static constexpr LONG kIoBufferBytes = 0x10000;

    WaveFileWriter() = default;
    ~WaveFileWriter();

    WaveFileWriter(const WaveFileWriter&) = delete;
    WaveFileWriter& operator=(const WaveFileWriter&) = delete;

    // Creates (or truncates) pszPath, writes the RIFF header and the first
    // 16 bytes of pFormat as the "fmt " chunk and starts the "data" chunk.
    // S_OK or E_FAIL.
    HRESULT Open(const char* pszPath, const WAVEFORMATEX* pFormat);
    // Appends cbCount bytes; *pcbWritten receives how many were taken.
    HRESULT Write(UINT cbCount, const BYTE* pbData, UINT* pcbWritten);
    // Fixes the chunk sizes and closes the file. Succeeds at once when no
    // file is open, so a second Close is harmless.
    HRESULT Close();

    bool IsOpen() const { return m_hmmio != nullptr; }
    // Sample bytes taken since Open.
    DWORD GetDataBytes() const { return m_cbData; }

private:
    HMMIO m_hmmio = nullptr;
    MMCKINFO m_ckChunk{};
    MMCKINFO m_ckRiff{};
    MMIOINFO m_mmioInfo{};
    bool m_bDataStarted = false;
    DWORD m_cbData = 0;
};
