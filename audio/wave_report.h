// Where CZQWave sends its diagnostic texts. The product installs no sink, so
// the texts are discarded; tests install one to read them.
#pragma once

#include <functional>

using WaveReportSink = std::function<void(const char* pszText)>;

// Installs a process-wide sink (an empty one discards) and returns the one it
// replaces.
WaveReportSink SetWaveReportSink(WaveReportSink sink);

void WaveReport(const char* pszText);
