// Temporary path, unique temporary file names, folders and file deletion,
// with the calling shapes of the Windows services they stand in for. Below
// the per-user temporary folder every folder level is checked on the way
// (see temp_private_folder.h); every file and folder made is recorded as this
// run's (see temp_made_record.h). On failure errno says why.
#pragma once

#include "common/win_types.h"

// Writes the per-user temporary folder, ending in '/', into buffer:
// $TMPDIR (else /tmp) followed by "cameo-<uid>/". The folder is created
// with mode 0700 and accepted only when it is a real directory owned by
// this user that nobody else may enter. Returns the length written, or 0 on
// failure (ENAMETOOLONG when the path does not fit bufferLength characters
// with its terminator).
DWORD GetTempPathA(DWORD bufferLength, char* buffer);

// Makes a new empty file "<folder>/<prefix, at most 3 chars><hex>.tmp",
// created exclusively and without following links, and writes its full name
// into out (MAX_PATH characters). Returns the number used, 0 on failure.
// A non-zero unique number only formats the name, as on Windows.
UINT GetTempFileNameA(const char* folder, const char* prefix, UINT unique, char* out);

// Creates path as a new empty file, exclusively and without following
// links; FALSE when it exists or cannot be made.
BOOL CreateNewFileA(const char* path);

// mkdir with mode 0700; FALSE when the folder could not be made (also when
// it already exists).
BOOL CreateDirectoryA(const char* path, void* securityAttributes);

// Removes an empty folder only.
BOOL RemoveDirectoryA(const char* path);

BOOL DeleteFileA(const char* path);

// Deletes path only when this run made it and the name still leads to the
// file made then (device and inode); FALSE otherwise.
BOOL DeleteMadeFileA(const char* path);
