// Reading a RIFF WAVE file into a CZQWave.
#include "audio/sample_layout.h"
#include "audio/zq_wave.h"
#include "platform/heap.h"
#include "platform/mmio.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace
{

// The data is read in pieces of this size so that an observer sees the
// progress; without one, a single read does the same work in fewer calls.
constexpr DWORD kReadPieceBytes = 8192;
constexpr DWORD kMinRate = 8000;
constexpr DWORD kMaxRate = 48000;
constexpr WORD kMaxBits = 16;

// The file's fmt chunk fills the first 16 bytes of the record; cbSize stays 0.
constexpr LONG kFmtBytes = offsetof(WAVEFORMATEX, cbSize);

// Gives the loaded wave's record and block to the wave it was loaded for.
// This leaves the same state a frame-by-frame copy would (the record, whole
// frames of data, no name) without copying the bytes a second time.
void TakeOver(CZQWave& wave, CZQWave& loaded)
{
    if (!wave.SameFormat(&loaded))
        wave.SetFormat(loaded.m_pFormat);
    const DWORD frameBytes = FrameBytes16(*loaded.m_pFormat);
    wave.m_dwSize = loaded.m_dwSize / frameBytes * frameBytes;
    wave.m_pData = std::exchange(loaded.m_pData, nullptr);
    loaded.m_dwSize = 0;
}

} // namespace

int CZQWave::Load(const char* pszPath, DWORD dwFormat, DWORD dwSizeMask, IZQProgress* pProgress)
{
    if (pProgress)
        pProgress->SetPercent(0);
    std::unique_ptr<CZQWave> loaded(new (std::nothrow) CZQWave(m_nStorage));
    if (!loaded)
        return 0;

    // A path that does not fit the buffer is not cut short: that could name
    // another file.
    char szPath[MAX_PATH];
    const char* from = pszPath ? pszPath : m_szName;
    const size_t length = strnlen(from, MAX_PATH);
    if (length == MAX_PATH)
    {
        Report("Failed to open wave file !");
        return 0;
    }
    std::memcpy(szPath, from, length);
    szPath[length] = '\0';

    HMMIO hmmio = mmioOpenA(szPath, nullptr, MMIO_READ | MMIO_ALLOCBUF);
    // Every failure closes the file and drops the loaded wave before the text.
    auto fail = [&](const char* pszText)
    {
        if (hmmio)
            mmioClose(hmmio, 0);
        loaded.reset();
        if (pszText)
            Report(pszText);
        return 0;
    };
    if (!hmmio)
        return fail("Failed to open wave file !");

    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(hmmio, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR)
        return fail("Failed to descend \"WAVE\" chunk !");
    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(hmmio, &fmt, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return fail("Failed to descend \"fmt \" chunk !");

    if (!loaded->EnsureFormat())
        return fail("Failed to allocate wave data !");
    // A loaded record has no extra bytes; the file's fmt chunk gives the rest.
    loaded->m_pFormat->cbSize = 0;
    const LONG fmtBytes = static_cast<LONG>(std::min<DWORD>(fmt.cksize, kFmtBytes));
    if (mmioRead(hmmio, reinterpret_cast<HPSTR>(loaded->m_pFormat), fmtBytes) != fmtBytes)
        return fail("Failed to read format chunk !");
    const WAVEFORMATEX& format = *loaded->m_pFormat;
    if (format.wFormatTag != WAVE_FORMAT_PCM)
        return fail("Unrecognize file format !");
    // A short fmt chunk, fewer than 8 bits or no channels leave no whole
    // frame, which nothing after this could divide by.
    if (format.nSamplesPerSec < kMinRate || format.nSamplesPerSec > kMaxRate ||
        format.wBitsPerSample > kMaxBits || FrameBytes16(format) == 0)
        return fail("Unsupported file format !");

    MMCKINFO data{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioAscend(hmmio, &fmt, 0) != MMSYSERR_NOERROR ||
        mmioDescend(hmmio, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return fail("Failed to descend \"data\" chunk !");
    const DWORD size = data.cksize & dwSizeMask;
    loaded->m_dwSize = size;
    if (size == 0)
        return fail(nullptr);
    // A size the file cannot hold is a short read, found before allocating.
    const LONG fileEnd = mmioSeek(hmmio, 0, MMIO_SEEK_END);
    if (fileEnd < 0 || static_cast<int64_t>(size) > static_cast<int64_t>(fileEnd) - data.dwDataOffset ||
        mmioSeek(hmmio, static_cast<LONG>(data.dwDataOffset), MMIO_SEEK_SET) < 0)
        return fail("Failed in reading data !");

    loaded->CreateBuffer(size);
    void* address = loaded->Lock();
    if (!address)
        return fail(nullptr);
    auto* bytes = static_cast<HPSTR>(address);
    const DWORD pieceBytes = pProgress ? kReadPieceBytes : size;
    for (DWORD done = 0; done < size;)
    {
        const auto piece = static_cast<LONG>(std::min(pieceBytes, size - done));
        if (mmioRead(hmmio, bytes + done, piece) != piece)
        {
            loaded->Unlock(address);
            return fail("Failed in reading data !");
        }
        done += static_cast<DWORD>(piece);
        if (pProgress)
        {
            pProgress->SetPercent(static_cast<int>(static_cast<uint64_t>(done) * 100 / size));
            if (pProgress->GetState() == IZQProgress::kStateStop)
            {
                loaded->Unlock(address);
                fail(nullptr);
                Clear();
                return 0;
            }
        }
    }
    loaded->Unlock(address);
    mmioClose(hmmio, 0);
    hmmio = nullptr;

    if (dwFormat != 0)
    {
        std::unique_ptr<CZQWave> converted(loaded->ConvertTo(dwFormat, kAllSizes, nullptr));
        loaded = std::move(converted);
        if (!loaded)
        {
            Report("Failed in converting reading object to specified wave format !");
            return 0;
        }
    }

    Clear();
    if (!IsStoreBacked() && !loaded->IsStoreBacked() && loaded->HasData() && FrameBytes16(*loaded->m_pFormat))
    {
        TakeOver(*this, *loaded);
        return 1;
    }
    if (!CopyFrom(loaded.get(), kAllSizes))
    {
        loaded.reset();
        Clear();
        Report("Failed in applying result to this object !");
        return 0;
    }
    return 1;
}
