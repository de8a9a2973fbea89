// WAV files written by the tool, replaced as COutputFile does.
#pragma once

#include "audio/zq_wave.h"

#include <string>

// Writes dwBytes sample bytes of pFormat as a WAV file. Throws CToolError.
void WriteWaveBytes(const std::string& path, const WAVEFORMATEX* pFormat, const BYTE* pBytes, DWORD dwBytes);

// Writes the whole wave. Throws CToolError.
void WriteWave(const std::string& path, const CZQWave& wave);
