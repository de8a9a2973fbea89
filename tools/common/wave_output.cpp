/*
 * Writes sample bytes as a WAV file under a temporary name, which is committed only once each
 * write and the close have succeeded. WriteWave holds a wave's buffer locked while it runs through
 * WriteWaveBytes.
 */
#include "tools/common/wave_output.h"

#include "codec/wave_file_writer.h"
#include "tools/common/output_file.h"
#include "tools/common/tool_error.h"

#include <algorithm>

namespace
{

// Samples handed to the WAV writer per call.
constexpr UINT kWaveWriteBytes = 1 << 20;

} // namespace

void WriteWaveBytes(const std::string& path, const WAVEFORMATEX* pFormat, const BYTE* pBytes, DWORD dwBytes)
{
    COutputFile output(path);
    output.Create();
    // The writer opens the file by name, without following links.
    output.CloseStream();
    WaveFileWriter writer;
    if (writer.Open(output.TemporaryPath().c_str(), pFormat) != S_OK)
        throw CToolError(path, "cannot write the WAV file");
    // A null pointer is accepted only with zero bytes, giving a WAV without samples.
    bool written = pBytes != nullptr || dwBytes == 0;
    for (DWORD at = 0; written && at < dwBytes;)
    {
        // The last piece is shorter: 2500000 bytes go out as 1048576, 1048576 and 402848.
        const UINT count = std::min<UINT>(kWaveWriteBytes, dwBytes - at);
        UINT done = 0;
        written = writer.Write(count, pBytes + at, &done) == S_OK && done == count;
        at += count;
    }
    // Close comes first in the condition so that it also runs after a failed write.
    if (writer.Close() != S_OK || !written)
        throw CToolError(path, "cannot write the WAV file");
    output.Commit();
}

void WriteWave(const std::string& path, const CZQWave& wave)
{
    void* locked = wave.Lock();
    try
    {
        WriteWaveBytes(path, wave.m_pFormat, static_cast<const BYTE*>(locked), locked ? wave.m_dwSize : 0);
    }
    catch (...)
    {
        // The lock is released on the failure path too, before the exception travels on.
        if (locked)
            wave.Unlock(locked);
        throw;
    }
    if (locked)
        wave.Unlock(locked);
}
