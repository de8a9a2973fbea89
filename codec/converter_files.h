// The files of one AMR or music conversion: the coded source, read with the
// run-time library's buffered functions, and the WAV destination, created
// empty for the WAV writer, which then writes it by name.
#pragma once

#include "common/win_types.h"

#include <cstddef>
#include <cstdio>
#include <memory>

// Closes a run-time library file handle.
struct StdioFileCloser
{
    void operator()(FILE* pFile) const { std::fclose(pFile); }
};
using UniqueStdioFile = std::unique_ptr<FILE, StdioFileCloser>;

// Length of the destination name the WAV writer is given, terminator
// included.
inline constexpr size_t kConverterNameChars = 256;
// Capacity of the error text a converter's Open and Run fill in.
inline constexpr size_t kConverterErrorChars = 1024;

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
