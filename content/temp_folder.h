// Temporary folders for files that decoders need by name: the run folder of
// a script load ("ZQTMP/VX_<tick hex>/") and the shared picture spill folder
// ("ZQTMP/VX/"), both below the per-user temporary path.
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
// With an extension, the name returned carries it instead of ".tmp"; the
// reserving ".tmp" file stays on disk. Throws CFileException when the file
// cannot be made (also when a path does not fit its buffer).
void MakeTempFile(char* folder, size_t folderCapacity, TempFolderKind kind, char* name, const char* prefix,
                  const char* extension);

// Deletes name and, unless it ends in ".tmp", its reserving ".tmp" twin.
void DeleteTempFile(const char* name);

// Removes the owner's folder when it is set and empty.
void RemoveTempFolder(const char* folder);
