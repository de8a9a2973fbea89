// How long a voice plays: the player's duration, and the seed its
// blinking and idle motion are drawn from.
#pragma once

#include "audio/zq_wave.h"

#include <algorithm>
#include <cstdint>

// Length of a PCM wave in milliseconds; 0 when it cannot be timed.
inline uint32_t WaveDurationMs(const CZQWave* pWave)
{
    constexpr uint64_t kMsPerSecond = 1000;
    if (pWave == nullptr || pWave->m_pFormat == nullptr || !pWave->HasData())
        return 0;
    const WAVEFORMATEX& format = *pWave->m_pFormat;
    if (format.nBlockAlign == 0 || format.nSamplesPerSec == 0)
        return 0;
    const uint64_t nMs =
        uint64_t{pWave->m_dwSize} / format.nBlockAlign * kMsPerSecond / format.nSamplesPerSec;
    return static_cast<uint32_t>(std::min<uint64_t>(nMs, UINT32_MAX));
}
