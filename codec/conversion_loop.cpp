/*
 * Turns a decoder's PCM blocks into a WAV file and decides where that output must end. OpenFiles
 * records the source's size, StartOutput works out the byte cap from the stream's format, and
 * CVoiceOutputCap::Write then checks blocks against both limits. Passing the coded-size bound
 * marks the conversion as failed, while passing the cap keeps what fits and marks it truncated.
 * Closing takes two steps, BeginClose and then CloseFiles, so a decoder can release its own state
 * in between.
 */
#include "codec/conversion_loop.h"

#include "codec/wave_file_writer.h"
#include "platform/debug_output.h"
#include "platform/tick.h"

#include <algorithm>
#include <sys/stat.h>

namespace
{
constexpr DWORD kCloseWaitMs = 200;
constexpr uint64_t kPcmSampleBytes = 2;
// The RIFF, format and data chunk headers in front of the samples.
constexpr uint64_t kWaveHeaderRoomBytes = 64;
} // namespace

void StopConversionLoop(bool& bLoopRunning)
{
    // Read before the flag is cleared, or the wait below would never happen.
    const bool bWasRunning = bLoopRunning;
    bLoopRunning = false;
    if (bWasRunning)
    {
        Sleep(kCloseWaitMs);
    }
}

void CVoiceOutputCap::SetCodedFile(std::FILE* pCoded)
{
    struct stat info = {};
    // A null file, a failed fstat or an empty file gives 0, which switches off the bound in Write.
    m_cbCoded = pCoded != nullptr && ::fstat(::fileno(pCoded), &info) == 0 && info.st_size > 0
                    ? static_cast<uint64_t>(info.st_size)
                    : 0;
}

bool CVoiceOutputCap::OverCodedBound(char* pszError, size_t cchError) const
{
    if (!m_bOverCoded)
        return false;
    std::snprintf(pszError, cchError, "the voice decodes to more than %llu times its %llu bytes",
                  static_cast<unsigned long long>(kMaxDecodedBytesPerCodedByte),
                  static_cast<unsigned long long>(m_cbCoded));
    return true;
}

void CVoiceOutputCap::Start(DWORD dwSampleRate, WORD wChannels)
{
    const CVoiceBudget fresh;
    const CVoiceBudget& budget = m_pBudget != nullptr ? *m_pBudget : fresh;
    // Stereo gives 4 bytes; the value must not be zero because the next statement divides by it.
    m_wBlockAlign = static_cast<WORD>(wChannels * kPcmSampleBytes);
    // A WAV file's sizes are 32-bit: the data ends a whole frame below 4 GiB
    // less the header.
    const uint64_t cbFileRoom = (UINT32_MAX - kWaveHeaderRoomBytes) / m_wBlockAlign * m_wBlockAlign;
    // For stereo the file room is 4294967228 bytes, the largest multiple of 4 within 4294967231.
    m_cbCap = std::min(budget.SamplesLeft(dwSampleRate, wChannels) * kPcmSampleBytes, cbFileRoom);
    m_bTruncated = false;
    m_bOverCoded = false;
}

bool CVoiceOutputCap::Write(WaveFileWriter& writer, DWORD cbBlock, const BYTE* pbBlock)
{
    const uint64_t cbWritten = writer.GetDataBytes();
    // Checked before the cap: a file built to decode to far more than its
    // size fails whole instead of loading cut.
    if (m_cbCoded != 0 && cbWritten + cbBlock > m_cbCoded * kMaxDecodedBytesPerCodedByte)
    {
        m_bOverCoded = true;
        OutputDebugStringA("The voice decodes to more than a real voice of its size; decoding stopped");
        return false;
    }
    // The comparison keeps the unsigned subtraction from wrapping. With a cap of 1000, 960 bytes
    // written and a block of 100, 40 bytes are written and the result is false.
    const uint64_t cbRoom = cbWritten < m_cbCap ? m_cbCap - cbWritten : 0;
    const DWORD cbFitting = static_cast<DWORD>(std::min<uint64_t>(cbBlock, cbRoom));
    UINT cbDone = 0;
    if (cbFitting > 0)
        writer.Write(cbFitting, pbBlock, &cbDone);
    // A block that exactly fills the cap still succeeds; only a later non-empty block marks the
    // voice truncated.
    if (cbFitting == cbBlock)
        return true;
    m_bTruncated = true;
    OutputDebugStringA("The voice track is longer than one load decodes; decoding stopped there");
    return false;
}

int CConversionLoop::OpenFiles(const char* pszSource, const char* pszDestination, const char* pszSourceError,
                               char* pszError)
{
    if (OpenConverterFiles(pszSource, pszDestination, pszSourceError, m_source, m_destination,
                           m_szDestinationName, pszError, kConverterErrorChars) != 0)
        return 1;
    m_cap.SetCodedFile(m_source.get());
    // Set only on success, so BeginClose returns false after a failed first open.
    m_bOpen = true;
    return 0;
}

void CConversionLoop::StartOutput(WORD wChannels, DWORD dwSampleRate, WORD wBitsPerSample)
{
    const WAVEFORMATEX format = MakePcmFormat(wChannels, dwSampleRate, wBitsPerSample);
    m_writer.Open(m_szDestinationName, &format);
    m_cap.Start(dwSampleRate, wChannels);
}

bool CConversionLoop::BeginClose()
{
    StopConversionLoop(m_bLoopRunning);
    return m_bOpen;
}

void CConversionLoop::CloseFiles()
{
    m_writer.Close();
    m_source.reset();
    m_destination.reset();
    // A repeated BeginClose now returns false, so the decoder's state is not released twice.
    m_bOpen = false;
}
