// Format conversion in two stages. Stage 1 raises the source rate by a power
// of two to at least the target rate, converting channels and bit depth
// into the target layout, and fills the new frames by repeated halving.
// Stage 2 steps through that buffer at the target rate in quarter frames
// and interpolates between neighbours. The loops below are specialised per
// sample layout; each frame is stored in, and read back from, the target
// layout exactly as single-frame access would, so the samples are the same.
#include "audio/sample_layout.h"
#include "audio/zq_wave.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace
{

// Stage 2 works in runs of this many output frames; each run's base
// position is truncated on its own, which the output samples depend on.
constexpr uint64_t kRunFrames = 8192;

template <int Bits, int Channels> struct FixedLayout
{
    static constexpr DWORD kFrameBytes = Channels * Bits / 8;

    StereoSample Read(const BYTE* base, uint64_t index) const
    {
        return DecodeFrame(base + index * kFrameBytes, Bits, Channels);
    }

    void Write(BYTE* base, uint64_t index, int nLeft, int nRight) const
    {
        EncodeFrame(base + index * kFrameBytes, Bits, Channels, nLeft, nRight);
    }
};

struct AnyLayout
{
    WORD wBits;
    WORD nChannels;
    DWORD dwFrameBytes;

    StereoSample Read(const BYTE* base, uint64_t index) const
    {
        return DecodeFrame(base + index * dwFrameBytes, wBits, nChannels);
    }

    void Write(BYTE* base, uint64_t index, int nLeft, int nRight) const
    {
        EncodeFrame(base + index * dwFrameBytes, wBits, nChannels, nLeft, nRight);
    }
};

template <class Fn> void WithLayout(const WAVEFORMATEX& format, Fn&& fn)
{
    const WORD bits = format.wBitsPerSample;
    const WORD channels = format.nChannels;
    if (bits == 16 && channels == 2)
        fn(FixedLayout<16, 2>{});
    else if (bits == 16 && channels == 1)
        fn(FixedLayout<16, 1>{});
    else if (bits == 8 && channels == 2)
        fn(FixedLayout<8, 2>{});
    else if (bits == 8 && channels == 1)
        fn(FixedLayout<8, 1>{});
    else
        fn(AnyLayout{bits, channels, FrameBytes(format)});
}

void Step(IZQProgress* pProgress, uint64_t percent)
{
    if (pProgress)
    {
        pProgress->SetPercent(static_cast<int>(percent));
        pProgress->GetState();
    }
}

// Source frame i goes to up-sampled frame i x factor.
template <class From, class To>
void Spread(From from, To to, const BYTE* source, uint64_t frames, BYTE* up, uint64_t factor)
{
    for (uint64_t i = 0; i < frames; ++i)
    {
        const StereoSample s = from.Read(source, i);
        to.Write(up, i * factor, s.nLeft, s.nRight);
    }
}

// Frame m + step/2 becomes the mean of frames m and m + step (silence past
// the end), truncated toward zero.
template <class Layout> void Halve(Layout layout, BYTE* up, uint64_t upFrames, uint64_t step)
{
    for (uint64_t m = 0; m < upFrames; m += step)
    {
        const StereoSample a = layout.Read(up, m);
        const StereoSample b = m + step < upFrames ? layout.Read(up, m + step) : StereoSample{};
        layout.Write(up, m + step / 2, (a.nLeft + b.nLeft) / 2, (a.nRight + b.nRight) / 2);
    }
}

// Output frames first .. first + count - 1. Position p (quarter frames of
// the up-sampled buffer) is base + (quarterStep x i) / targetRate, stepped
// exactly with a quotient and a remainder. The four taps at p, p+1, p+2,
// p+3 weigh frame p/4 by 4 - p%4 and the next frame by p%4.
template <class Layout>
void InterpolateRun(Layout layout, const BYTE* up, uint64_t upFrames, BYTE* out, uint64_t first,
                    uint64_t count, uint64_t base, uint64_t quarterStep, uint64_t targetRate)
{
    const uint64_t whole = quarterStep / targetRate;
    const uint64_t part = quarterStep % targetRate;
    uint64_t offset = 0;
    uint64_t remainder = 0;
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint64_t p = base + offset;
        const uint64_t at = p >> 2;
        int left = 0;
        int right = 0;
        if (at + 1 < upFrames)
        {
            const int q = static_cast<int>(p & 3);
            const StereoSample a = layout.Read(up, at);
            const StereoSample b = layout.Read(up, at + 1);
            left = ((4 - q) * a.nLeft + q * b.nLeft) >> 2;
            right = ((4 - q) * a.nRight + q * b.nRight) >> 2;
        }
        layout.Write(out, first + i, left, right);
        offset += whole;
        remainder += part;
        if (remainder >= targetRate)
        {
            remainder -= targetRate;
            ++offset;
        }
    }
}

} // namespace

CZQWave* CZQWave::Resample(const WAVEFORMATEX* pTarget, DWORD dwSizeMask, IZQProgress* pProgress) const
{
    if (!HasData() || !pTarget)
        return nullptr;
    const WAVEFORMATEX& source = *m_pFormat;
    const WAVEFORMATEX& target = *pTarget;
    const DWORD sourceFrameBytes = FrameBytes(source);
    const DWORD targetFrameBytes = FrameBytes(target);
    if (!source.nSamplesPerSec || !sourceFrameBytes || !source.nAvgBytesPerSec || !target.nSamplesPerSec ||
        !targetFrameBytes || !target.nBlockAlign)
        return nullptr;

    // Stage 1: the up-sampled buffer, in the target layout.
    std::unique_ptr<CZQWave> up(new (std::nothrow) CZQWave(m_nStorage));
    if (!up || !up->SetFormat(pTarget))
    {
        Report("Failed in creating up sampling buffer !");
        return nullptr;
    }
    const uint64_t frames = m_dwSize / sourceFrameBytes;
    uint64_t rate = source.nSamplesPerSec;
    while (rate < target.nSamplesPerSec)
        rate *= 2;
    const uint64_t factor = rate / source.nSamplesPerSec;
    const uint64_t upBytes = targetFrameBytes * factor * frames;
    // A buffer past 4 GiB cannot be addressed by the 32-bit size.
    if (rate > UINT32_MAX || upBytes > UINT32_MAX)
    {
        Report("Insufficient memory when creating up-sampling buffer !");
        return nullptr;
    }
    up->SetRate(static_cast<DWORD>(rate));
    up->m_dwSize = static_cast<DWORD>(upBytes);
    up->CreateBuffer(up->m_dwSize);
    void* upAddress = up->Lock();
    if (!upAddress)
    {
        Report("Insufficient memory when creating up-sampling buffer !");
        return nullptr;
    }
    auto* upBytesPtr = static_cast<BYTE*>(upAddress);
    void* sourceAddress = Lock();
    if (!sourceAddress)
    {
        up->Unlock(upAddress);
        return nullptr;
    }
    const auto* sourceBytes = static_cast<const BYTE*>(sourceAddress);
    const uint64_t upFrames = factor * frames;

    if (SameFormat(up.get()))
    {
        Step(pProgress, 20);
        std::memcpy(upBytesPtr, sourceBytes, std::min<uint64_t>(up->m_dwSize, m_dwSize));
    }
    else
    {
        Step(pProgress, 10);
        WithLayout(source,
                   [&](auto from) {
                       WithLayout(target, [&](auto to)
                                  { Spread(from, to, sourceBytes, frames, upBytesPtr, factor); });
                   });
        for (uint64_t step = factor; step > 1; step /= 2)
        {
            if (pProgress)
                pProgress->SetPercent(static_cast<int>(step * 40 / factor + 10));
            WithLayout(target, [&](auto layout) { Halve(layout, upBytesPtr, upFrames, step); });
        }
    }
    Unlock(sourceAddress);
    Step(pProgress, 50);
    Report("Up sampling ok !");

    // Stage 2: the result at the target rate.
    std::unique_ptr<CZQWave> out(new (std::nothrow) CZQWave(m_nStorage));
    if (!out || !out->SetFormat(pTarget))
    {
        up->Unlock(upAddress);
        Report("Failed in creating resampling buffer !");
        return nullptr;
    }
    const uint64_t sourceAvg = source.nAvgBytesPerSec;
    uint64_t outBytes =
        (static_cast<uint64_t>(out->m_pFormat->nAvgBytesPerSec) * m_dwSize + sourceAvg / 2) / sourceAvg;
    const uint64_t align = out->m_pFormat->nBlockAlign;
    outBytes = (outBytes + align - 1) / align * align;
    void* outAddress = nullptr;
    if (outBytes <= UINT32_MAX)
    {
        out->m_dwSize = static_cast<DWORD>(outBytes) & dwSizeMask;
        out->CreateBuffer(out->m_dwSize);
        outAddress = out->Lock();
    }
    if (!outAddress)
    {
        up->Unlock(upAddress);
        Report("Insufficient memory in allocating resampling buffer !");
        return nullptr;
    }

    const uint64_t outFrames = out->m_dwSize / targetFrameBytes;
    const uint64_t targetRate = target.nSamplesPerSec;
    auto* outBytesPtr = static_cast<BYTE*>(outAddress);
    for (uint64_t first = 0; first < outFrames; first += kRunFrames)
    {
        const uint64_t count = std::min(kRunFrames, outFrames - first);
        Step(pProgress, (first + count) * 50 / outFrames + 50);
        const auto base =
            static_cast<uint64_t>(static_cast<unsigned __int128>(rate) * first * 4 / targetRate);
        WithLayout(target,
                   [&](auto layout) {
                       InterpolateRun(layout, upBytesPtr, upFrames, outBytesPtr, first, count, base, rate * 4,
                                      targetRate);
                   });
    }
    out->Unlock(outAddress);
    Step(pProgress, 100);
    up->Unlock(upAddress);
    return out.release();
}
