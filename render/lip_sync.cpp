/*
 * Makes a mouth curve from a voice and reads it back at any time. Both AnalyseLipSync forms feed
 * mono samples to a CLipSyncAnalyser, then call Finish and TakeCurve; the wave form mixes to mono
 * block by block while the wave is locked.
 */
#include "render/lip_sync.h"

#include "audio/sample_layout.h"
#include "audio/zq_wave.h"
#include "render/lip_sync_analyser.h"
#include "render/lip_sync_mix.h"

#include <algorithm>
#include <vector>

namespace
{

// Frames mixed and fed to the analysis at a time.
constexpr size_t kBlockFrames = 4096;

} // namespace

LipSyncCurve AnalyseLipSync(const CZQWave& wave)
{
    // Checked before the frame size is used as a divisor.
    if (!wave.m_pFormat || !IsLipSyncLayout(*wave.m_pFormat))
        return {};
    const WAVEFORMATEX& format = *wave.m_pFormat;
    const DWORD dwFrameBytes = FrameBytes(format);
    // Whole frames only: bytes of a cut-off last frame are dropped.
    const size_t nFrames = wave.m_dwSize / dwFrameBytes;
    if (nFrames == 0)
        return {};
    void* locked = wave.Lock();
    if (!locked)
        return {};
    CLipSyncAnalyser analyser(format.nSamplesPerSec);
    std::vector<float> mono(std::min(nFrames, kBlockFrames));
    const auto* bytes = static_cast<const BYTE*>(locked);
    for (size_t done = 0; done < nFrames;)
    {
        const size_t n = std::min(kBlockFrames, nFrames - done);
        MixToMono(bytes + done * dwFrameBytes, n, format, mono.data());
        analyser.Feed(mono.data(), n);
        done += n;
    }
    wave.Unlock(locked);
    analyser.Finish();
    return analyser.TakeCurve();
}

LipSyncCurve AnalyseLipSync(const float* pSamples, size_t nSamples, uint32_t nRate)
{
    CLipSyncAnalyser analyser(nRate);
    analyser.Feed(pSamples, nSamples);
    analyser.Finish();
    return analyser.TakeCurve();
}

MouthShape SampleLipSync(const LipSyncCurve& curve, uint32_t nTimeMs)
{
    const uint32_t nIndex = nTimeMs / kLipSyncHopMs;
    if (nIndex >= curve.shapes.size())
        return {0, 0};
    const MouthShape& a = curve.shapes[nIndex];
    // The last shape has no successor, so it holds for its full 10 ms.
    if (nIndex + 1 == curve.shapes.size())
        return a;
    const MouthShape& b = curve.shapes[nIndex + 1];
    // At 25 ms the index is 2 and the fraction 5, so jaw values 100 and 200 give 150.
    const int nFraction = static_cast<int>(nTimeMs % kLipSyncHopMs);
    const auto mix = [nFraction](int from, int to)
    { return static_cast<int16_t>(from + (to - from) * nFraction / static_cast<int>(kLipSyncHopMs)); };
    return {mix(a.nJawOpen, b.nJawOpen), mix(a.nWidth, b.nWidth)};
}
