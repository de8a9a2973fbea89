// Temporary folders for files that decoders need by name: the run folder of
// a script load ("ZQTMP/VX_<tick hex>/", locked as in use while its owner
// lives, see temp_run_lock.h) and the shared picture spill folder
// ("ZQTMP/VX/"), both below the per-user temporary path. Every level is
// checked before anything is made in it, and only files this run made are
// deleted.
#pragma once

#include "common/win_types.h"

#include <cstddef>

enum class TempFolderKind
{
    Run,   // ZQTMP/VX_<hex tick count>/, one per script loader
    Spill, // ZQTMP/VX/, shared by every load and run
};

// Makes a uniquely named empty file in the owner's folder and writes its full
// name (MAX_PATH characters) into name. folder is the owner's folder buffer of
// folderCapacity characters: empty until the first call, which fills it.
// With an extension, the name returned carries it instead of ".tmp" and is
// made as a new empty file too; the reserving ".tmp" file stays on disk.
// Throws CFileException, saying why, when the file cannot be made: a folder
// refused, a path that does not fit its buffer, a system error.
void MakeTempFile(char* folder, size_t folderCapacity, TempFolderKind kind, char* name, const char* prefix,
                  const char* extension);

// Deletes name and, unless it ends in ".tmp", its reserving ".tmp" twin,
// each only when this run made it.
void DeleteTempFile(const char* name);

// Gives up a run folder when nothing but its lock is left in it: removes
// the lock file and the folder.
void RemoveTempFolder(const char* folder);
