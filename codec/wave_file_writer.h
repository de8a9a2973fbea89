// Writes a RIFF/WAVE file of PCM samples through the buffered multimedia
// file I/O: the header and format chunk on Open, sample bytes of any count
// straight into the I/O buffer on Write, and the data and RIFF chunk sizes
// fixed on Close.
#pragma once

#include "audio/zq_wave.h"
#include "common/win_types.h"
#include "platform/mmio.h"

#include <cstddef>
#include <cstdio>
#include <memory>

// Closes a run-time library file handle.
struct StdioFileCloser
{
    void operator()(FILE* pFile) const { std::fclose(pFile); }
};
using UniqueStdioFile = std::unique_ptr<FILE, StdioFileCloser>;

// Creates (or truncates) pszPath for binary writing without following a
// symbolic link, as the converters do with their destination before the
// writer opens it. Null on failure.
UniqueStdioFile CreateFileForWriting(const char* pszPath);

// Copies pszPath into a path field of cchField characters. A path that does
// not fit leaves the field empty rather than naming another file.
void CopyPathField(char* pszField, size_t cchField, const char* pszPath);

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

private:
    HMMIO m_hmmio = nullptr;
    MMCKINFO m_ckChunk{};
    MMCKINFO m_ckRiff{};
    MMIOINFO m_mmioInfo{};
    bool m_bDataStarted = false;
};
