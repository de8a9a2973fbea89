/*
 * Passes texts to one process-wide sink, held in a function-local static so that it exists before
 * its first use.
 */
#include "audio/wave_report.h"

#include <utility>

namespace
{

WaveReportSink& Sink()
{
    static WaveReportSink sink;
    return sink;
}

} // namespace

WaveReportSink SetWaveReportSink(WaveReportSink sink)
{
    return std::exchange(Sink(), std::move(sink));
}

void WaveReport(const char* pszText)
{
    if (const WaveReportSink& sink = Sink())
        sink(pszText);
}
