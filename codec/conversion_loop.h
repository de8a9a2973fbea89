// The end of the AMR and music converters' decode loops: stopping a loop
// that runs, and the length at which a voice track is cut.
#pragma once

#include "codec/voice_budget.h"
#include "common/win_types.h"

#include <cstdint>

class WaveFileWriter;

// Clears a conversion loop's process-wide running flag. A Close that finds
// the loop still running (reached from a handler the loop dispatched) waits
// 200 ms for it to wind down; the loop's own Close comes after it has
// finished and does not wait.
void StopConversionLoop(bool& bLoopRunning);

// Where a converter's output ends: the room a voice budget leaves for a
// voice of the stream's format (a fresh budget's when none is given), and
// whether the stream held more than that. Without a bound, a few bytes of
// AMR or AAC, each standing for a frame of samples, could fill the disk and
// the memory of the wave the output is loaded into.
class CVoiceOutputCap
{
public:
    void SetBudget(const CVoiceBudget* pBudget) { m_pBudget = pBudget; }
    // Called once the stream's format is known, before the first Write.
    void Start(DWORD dwSampleRate, WORD wChannels);
    // Appends what of the block fits under the cap. False, with a note on
    // the debugger output, when some of it did not fit: the voice is cut
    // there and the conversion ends.
    bool Write(WaveFileWriter& writer, DWORD cbBlock, const BYTE* pbBlock);
    bool Truncated() const { return m_bTruncated; }

private:
    const CVoiceBudget* m_pBudget = nullptr;
    uint64_t m_cbCap = 0;
    WORD m_wBlockAlign = 2;
    bool m_bTruncated = false;
};
