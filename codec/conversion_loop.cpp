#include "codec/conversion_loop.h"

#include "codec/wave_file_writer.h"
#include "platform/debug_output.h"
#include "platform/tick.h"

namespace
{
constexpr DWORD kCloseWaitMs = 200;
} // namespace

void StopConversionLoop(bool& bLoopRunning)
{
    const bool bWasRunning = bLoopRunning;
    bLoopRunning = false;
    if (bWasRunning)
    {
        Sleep(kCloseWaitMs);
    }
}

bool VoiceTrackIsFull(const WaveFileWriter& writer)
{
    if (writer.GetDataBytes() < kMaxVoiceTrackBytes)
    {
        return false;
    }
    OutputDebugStringA("The voice track is too long; decoding stopped at 64 MiB of samples");
    return true;
}
