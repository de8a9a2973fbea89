// Format codes and single-frame access of CZQWave.
#include "audio/sample_layout.h"
#include "audio/standard_formats.h"
#include "audio/zq_wave.h"
#include "platform/heap.h"

#include <memory>
#include <new>

namespace
{

// Byte offset of a frame that lies wholly inside the data, else -1.
int64_t FrameOffset(const CZQWave& wave, DWORD dwIndex)
{
    if (!wave.HasData())
        return -1;
    // The frame size comes from the wave's current format, so changing the format moves every
    // frame.
    const DWORD frameBytes = FrameBytes(*wave.m_pFormat);
    // Widening before the multiplication keeps a large index from wrapping back into the data:
    // 4-byte frames at index 0x40000000 give 2^32, not 0.
    const uint64_t offset = static_cast<uint64_t>(frameBytes) * dwIndex;
    // The whole frame has to fit: with 4-byte frames and 10 bytes of data, index 1 ends at 8 and
    // passes, index 2 would end at 12 and fails.
    if (frameBytes == 0 || offset + frameBytes > wave.m_dwSize)
        return -1;
    return static_cast<int64_t>(offset);
}

} // namespace

int CZQWave::SetStandardFormat(DWORD dwCode)
{
    if (!EnsureFormat())
        return 0;
    // Code 0 succeeds and keeps whatever format EnsureFormat left in place.
    if (dwCode == 0)
        return 1;
    const StandardFormat* row = FindStandardFormat(dwCode);
    if (!row)
        return 0;
    *m_pFormat = MakePcmFormat(row->nChannels, row->nSamplesPerSec, row->wBitsPerSample);
    return 1;
}

void CZQWave::SetRate(DWORD dwSamplesPerSec)
{
    // Only a format created here is forced to mono; an existing one keeps its channels.
    if (!m_pFormat)
    {
        if (!EnsureFormat())
            return;
        m_pFormat->nChannels = 1;
    }
    m_pFormat->nSamplesPerSec = dwSamplesPerSec;
    m_pFormat->nAvgBytesPerSec = FrameBytes(*m_pFormat) * dwSamplesPerSec;
}

StereoSample CZQWave::GetFrame(DWORD dwIndex) const
{
    const int64_t offset = FrameOffset(*this, dwIndex);
    if (offset < 0)
        return {};
    void* data = Lock();
    if (!data)
        return {};
    const StereoSample sample =
        DecodeFrame(static_cast<const BYTE*>(data) + offset, m_pFormat->wBitsPerSample, m_pFormat->nChannels);
    // The sample is already decoded into a local, so nothing reads the buffer after this.
    Unlock(data);
    return sample;
}

int CZQWave::PutFrame(DWORD dwIndex, int nLeft, int nRight)
{
    const int64_t offset = FrameOffset(*this, dwIndex);
    if (offset < 0)
        return 0;
    auto* data = static_cast<BYTE*>(Lock());
    if (!data)
        return 0;
    EncodeFrame(data + offset, m_pFormat->wBitsPerSample, m_pFormat->nChannels, nLeft, nRight);
    Unlock(data);
    return 1;
}

CZQWave* CZQWave::ConvertTo(DWORD dwCode, DWORD dwSizeMask, IZQProgress* pProgress) const
{
    // The scratch wave only carries the target format, and must live until Resample returns.
    std::unique_ptr<CZQWave> scratch(new (std::nothrow) CZQWave(0));
    if (!scratch || !scratch->SetStandardFormat(dwCode))
        return nullptr;
    return Resample(scratch->m_pFormat, dwSizeMask, pProgress);
}
