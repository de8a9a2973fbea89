/*
 * Builds a PCM WAV file through the mmio buffer, with the RIFF chunk left open around a finished
 * format chunk and a growing data chunk. Open fetches the buffer pointers into m_mmioInfo, Write
 * copies between them, and Close hands them back before it ascends out of both chunks.
 * m_bDataStarted says that the data chunk is ready, and both Write and Close depend on it.
 */
#include "codec/wave_file_writer.h"

#include <algorithm>
#include <cstring>

namespace
{
// Bytes of a PCM format record that go into the "fmt " chunk: everything
// before the extra-size field.
constexpr LONG kPcmFormatBytes = 16;
} // namespace

WaveFileWriter::~WaveFileWriter()
{
    Close();
    // A file whose chunks could not be finished is still closed.
    if (m_hmmio != nullptr)
    {
        mmioClose(m_hmmio, 0);
    }
}

HRESULT WaveFileWriter::Open(const char* pszPath, const WAVEFORMATEX* pFormat)
{
    if (m_hmmio != nullptr)
    {
        Close();
    }
    // Close can fail and keep its handle; the writer then still belongs to the old file and
    // refuses a new one.
    if (m_hmmio != nullptr || pszPath == nullptr || pFormat == nullptr)
    {
        return E_FAIL;
    }

    MMIOINFO openInfo{};
    openInfo.cchBuffer = kIoBufferBytes;
    HMMIO hmmio = mmioOpenA(pszPath, &openInfo, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
    if (hmmio == nullptr)
    {
        return E_FAIL;
    }

    m_ckRiff = {};
    m_ckRiff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioCreateChunk(hmmio, &m_ckRiff, MMIO_CREATERIFF) != MMSYSERR_NOERROR)
    {
        mmioClose(hmmio, 0);
        return E_FAIL;
    }

    m_ckChunk = {};
    m_ckChunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    m_ckChunk.cksize = kPcmFormatBytes;
    if (mmioCreateChunk(hmmio, &m_ckChunk, 0) != MMSYSERR_NOERROR ||
        mmioWrite(hmmio, reinterpret_cast<const char*>(pFormat), kPcmFormatBytes) != kPcmFormatBytes ||
        mmioAscend(hmmio, &m_ckChunk, 0) != MMSYSERR_NOERROR)
    {
        mmioClose(hmmio, 0);
        return E_FAIL;
    }

    // Failures above close the local handle at once. From here on the member owns it, so a failure
    // below leaves the closing to Close or the destructor.
    m_hmmio = hmmio;

    m_ckChunk = {};
    m_ckChunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioCreateChunk(m_hmmio, &m_ckChunk, 0) != MMSYSERR_NOERROR ||
        mmioGetInfo(m_hmmio, &m_mmioInfo, 0) != MMSYSERR_NOERROR)
    {
        return E_FAIL;
    }
    m_bDataStarted = true;
    m_cbData = 0;
    return S_OK;
}

HRESULT WaveFileWriter::Write(UINT cbCount, const BYTE* pbData, UINT* pcbWritten)
{
    *pcbWritten = 0;
    if (!m_bDataStarted)
    {
        return E_FAIL;
    }
    UINT cbLeft = cbCount;
    while (cbLeft > 0)
    {
        if (m_mmioInfo.pchNext >= m_mmioInfo.pchEndWrite)
        {
            // mmioAdvance writes the buffer out only when it is marked dirty; without the flag the
            // copied samples would be lost.
            m_mmioInfo.dwFlags |= MMIO_DIRTY;
            if (mmioAdvance(m_hmmio, &m_mmioInfo, MMIO_WRITE) != MMSYSERR_NOERROR ||
                m_mmioInfo.pchNext >= m_mmioInfo.pchEndWrite)
            {
                return E_FAIL;
            }
        }
        // The same bytes as a store per byte, one buffer-full at a time.
        const UINT cbRoom = static_cast<UINT>(m_mmioInfo.pchEndWrite - m_mmioInfo.pchNext);
        // With 100 bytes to write and room for 60, the first round copies 60, the next advances
        // the buffer and copies the other 40.
        const UINT cbPiece = std::min(cbLeft, cbRoom);
        std::memcpy(m_mmioInfo.pchNext, pbData + (cbCount - cbLeft), cbPiece);
        m_mmioInfo.pchNext += cbPiece;
        cbLeft -= cbPiece;
        *pcbWritten += cbPiece;
        m_cbData += cbPiece;
    }
    return S_OK;
}

HRESULT WaveFileWriter::Close()
{
    if (m_hmmio == nullptr)
    {
        return S_OK;
    }
    if (!m_bDataStarted)
    {
        // The data chunk never started: there is nothing to finish, and the
        // file is not a complete WAV file.
        mmioClose(m_hmmio, 0);
        m_hmmio = nullptr;
        return E_FAIL;
    }

    m_mmioInfo.dwFlags |= MMIO_DIRTY;
    // mmio does not know how far Write moved the pointers until they are handed back, and the
    // ascends below derive the chunk sizes from that position.
    if (mmioSetInfo(m_hmmio, &m_mmioInfo, 0) != MMSYSERR_NOERROR)
    {
        return E_FAIL;
    }
    // The data chunk lies inside the RIFF chunk, so it has to be finished first.
    if (mmioAscend(m_hmmio, &m_ckChunk, 0) != MMSYSERR_NOERROR ||
        mmioAscend(m_hmmio, &m_ckRiff, 0) != MMSYSERR_NOERROR)
    {
        return E_FAIL;
    }
    m_bDataStarted = false;
    mmioClose(m_hmmio, 0);
    m_hmmio = nullptr;
    return S_OK;
}
