// The end of the AMR and music converters' decode loops: stopping a loop
// that runs, and the length at which a voice track is cut.
#pragma once

#include "common/win_types.h"

class WaveFileWriter;

// Clears a conversion loop's process-wide running flag. A Close that finds
// the loop still running (reached from a handler the loop dispatched) waits
// 200 ms for it to wind down; the loop's own Close comes after it has
// finished and does not wait.
void StopConversionLoop(bool& bLoopRunning);

// The longest voice a converter writes: 64 MiB of samples, over half an hour
// of 8000 Hz mono and six minutes of 44100 Hz stereo. A few bytes of AMR or
// AAC can stand for a frame of samples each, so without a bound a small file
// could fill the disk and the memory of the wave it is loaded into.
inline constexpr DWORD kMaxVoiceTrackBytes = DWORD{64} << 20;

// True, with a note on the debugger output, once writer holds
// kMaxVoiceTrackBytes or more: the conversion ends there.
bool VoiceTrackIsFull(const WaveFileWriter& writer);
