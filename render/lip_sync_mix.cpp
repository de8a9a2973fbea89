/*
 * Checks that a wave format suits the analysis and turns its interleaved frames into mono floats,
 * sending widths other than 16 bits through DecodeFrame.
 */
#include "render/lip_sync_mix.h"

#include "audio/sample_layout.h"
#include "render/lip_sync.h"

#include <cstring>

namespace
{

constexpr float kSixteenBitScale = 1.0f / 32768.0f;

} // namespace

bool IsLipSyncLayout(const WAVEFORMATEX& format)
{
    const WORD wBits = format.wBitsPerSample;
    return format.wFormatTag == WAVE_FORMAT_PCM && (wBits == 8 || wBits == 16 || wBits == 32) &&
           format.nChannels != 0 && format.nSamplesPerSec >= kLipSyncMinRate &&
           format.nSamplesPerSec <= kLipSyncMaxRate;
}

void MixToMono(const BYTE* pFrames, size_t nFrames, const WAVEFORMATEX& format, float* pMono)
{
    const WORD wBits = format.wBitsPerSample;
    const size_t nFrameBytes = FrameBytes(format);
    const bool stereo = format.nChannels != 1;
    // 16-bit voices, the common case, are read directly.
    if (wBits == 16)
    {
        for (size_t i = 0; i < nFrames; ++i)
        {
            int16_t v[2];
            // Copied because a byte pointer need not be aligned for int16_t; a mono frame gives
            // only its two bytes, so the last one is not read past.
            std::memcpy(v, pFrames + i * nFrameBytes, sizeof v[0] * (stereo ? 2 : 1));
            // The sum is an int and cannot overflow: 32767 + 32767 gives 65534, scaled to just
            // under 1.
            pMono[i] = stereo ? (v[0] + v[1]) * (0.5f * kSixteenBitScale) : v[0] * kSixteenBitScale;
        }
        return;
    }
    for (size_t i = 0; i < nFrames; ++i)
    {
        const StereoSample s = DecodeFrame(pFrames + i * nFrameBytes, wBits, format.nChannels);
        pMono[i] = static_cast<float>(s.nLeft + s.nRight) * (0.5f * kSixteenBitScale);
    }
}
