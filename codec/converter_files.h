// What the AMR and music converters share: the files of one conversion (the
// coded source, read with the run-time library's buffered functions, and the
// WAV destination, created empty for the WAV writer, which then writes it by
// name) and the end of their decode loop.
#pragma once

#include "common/win_types.h"

#include <cstddef>
#include <cstdio>
#include <memory>

class WaveFileWriter;

// Closes a run-time library file handle.
struct StdioFileCloser
{
    void operator()(FILE* pFile) const { std::fclose(pFile); }
};
using UniqueStdioFile = std::unique_ptr<FILE, StdioFileCloser>;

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

// Length of the destination name the WAV writer is given, terminator
// included.
inline constexpr size_t kConverterNameChars = 256;

// Creates (or truncates) pszPath for binary writing without following a
// symbolic link. Null on failure.
UniqueStdioFile CreateFileForWriting(const char* pszPath);

// Copies pszPath into a path field of cchField characters. A path that does
// not fit leaves the field empty rather than naming another file.
void CopyPathField(char* pszField, size_t cchField, const char* pszPath);

// Opens the source for reading and creates the destination, keeping its name
// in szDestinationName. 0 on success; 1 with the error text set otherwise
// ("no source file", "no target file", pszSourceError when the source does
// not open, "Failed to open <destination> file"). Nothing stays open after
// a failure.
int OpenConverterFiles(const char* pszSource, const char* pszDestination, const char* pszSourceError,
                       UniqueStdioFile& source, UniqueStdioFile& destination,
                       char (&szDestinationName)[kConverterNameChars], char* pszError, size_t cchError);
