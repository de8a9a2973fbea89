// Temporary path, unique temporary file names, folders and file deletion,
// with the calling shapes of the Windows services they stand in for.
#pragma once

#include "common/win_types.h"

// Writes the per-user temporary folder, ending in '/', into buffer:
// $TMPDIR (else /tmp) followed by "cameo-<uid>/". The folder is created
// with mode 0700 and accepted only when it is a real directory owned by
// this user. Returns the length written, or 0 on failure (also when the
// path does not fit bufferLength characters with its terminator).
DWORD GetTempPathA(DWORD bufferLength, char* buffer);

// Makes a new empty file "<folder>/<prefix, at most 3 chars><hex>.tmp",
// created exclusively and without following links, and writes its full name
// into out (MAX_PATH characters). Returns the number used, 0 on failure.
// A non-zero unique number only formats the name, as on Windows.
UINT GetTempFileNameA(const char* folder, const char* prefix, UINT unique, char* out);

// mkdir with mode 0700; FALSE when the folder could not be made (also when
// it already exists).
BOOL CreateDirectoryA(const char* path, void* securityAttributes);

// Removes an empty folder only.
BOOL RemoveDirectoryA(const char* path);

BOOL DeleteFileA(const char* path);
