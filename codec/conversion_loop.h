// The skeleton the AMR and music decoders share: their files, the decode
// loop that steps until the stream ends or a stop is requested, closing a
// loop that runs, and the length at which a voice track is cut.
#pragma once

#include "codec/converter_files.h"
#include "codec/voice_budget.h"
#include "codec/wave_file_writer.h"
#include "common/win_types.h"
#include "platform/stop_request.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Decoded bytes one byte of a coded voice may stand for, averaged over the
// voice: real AAC decodes to about 12 times its size, AMR of silence
// frames to about 320 times.
inline constexpr uint64_t kMaxDecodedBytesPerCodedByte = 1000;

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
    // The coded voice's size, from its open file: the output may not pass
    // kMaxDecodedBytesPerCodedByte times it.
    void SetCodedFile(std::FILE* pCoded);
    // Called once the stream's format is known, before the first Write.
    void Start(DWORD dwSampleRate, WORD wChannels);
    // Appends what of the block fits under the cap. False, with a note on
    // the debugger output, when some of it did not fit: the voice is cut
    // there and the conversion ends. Past the coded size's bound nothing of
    // the block is written and the conversion is to fail (OverCodedBound).
    bool Write(WaveFileWriter& writer, DWORD cbBlock, const BYTE* pbBlock);
    bool Truncated() const { return m_bTruncated; }
    // Whether the output passed kMaxDecodedBytesPerCodedByte times the coded
    // size; then the error text says so and true comes back.
    bool OverCodedBound(char* pszError, size_t cchError) const;

private:
    const CVoiceBudget* m_pBudget = nullptr;
    uint64_t m_cbCoded = 0; // 0: not known, no bound
    bool m_bOverCoded = false;
    uint64_t m_cbCap = 0;
    WORD m_wBlockAlign = 2;
    bool m_bTruncated = false;
};

// The state of one conversion besides the codec's own: the source and
// destination files, the WAV writer and the output cap. bLoopRunning is the
// decoder's process-wide running flag (one conversion of a kind runs at a
// time).
class CConversionLoop
{
public:
    explicit CConversionLoop(bool& bLoopRunning) : m_bLoopRunning(bLoopRunning) {}

    // The budget the output must fit (a fresh one's when none is given);
    // the caller keeps it alive through Run.
    void SetBudget(const CVoiceBudget* pBudget) { m_cap.SetBudget(pBudget); }
    // Whether the last Run cut the voice at the budget.
    bool Truncated() const { return m_cap.Truncated(); }

protected:
    // Opens the files as OpenConverterFiles does (pszSourceError when the
    // source does not open). 0 on success; 1 with pszError set.
    int OpenFiles(const char* pszSource, const char* pszDestination, const char* pszSourceError,
                  char* pszError);
    bool IsOpen() const { return m_bOpen; }
    // Opens the WAV writer on the destination and starts the cap.
    void StartOutput(WORD wChannels, DWORD dwSampleRate, WORD wBitsPerSample);
    // Calls step while the loop runs and no stop is requested, and after each
    // step that went on, afterStep; step returns false at the end.
    template <typename Step, typename AfterStep> void RunLoop(Step step, AfterStep afterStep)
    {
        m_bLoopRunning = true;
        while (m_bLoopRunning && !StopRequested())
        {
            if (!step())
                break;
            afterStep();
        }
        m_bLoopRunning = false;
    }
    // Ends a running loop; true when files are open and the decoder's own
    // state is to be released before CloseFiles.
    bool BeginClose();
    // Finishes the WAV file and closes both files.
    void CloseFiles();

    UniqueStdioFile m_source;
    UniqueStdioFile m_destination;
    WaveFileWriter m_writer;
    CVoiceOutputCap m_cap;
    bool& m_bLoopRunning;

private:
    bool m_bOpen = false;
    char m_szDestinationName[kConverterNameChars] = {};
};
