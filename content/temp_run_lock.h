// The lock that marks a run folder as in use: a file "run.lock" inside it,
// held with flock for as long as the folder's owner lives. The system drops
// the lock when the process ends in any way, so a folder whose lock can be
// taken belongs to a run that is gone.
#pragma once

#include <string>

inline constexpr char kRunLockName[] = "run.lock";

// Makes the lock file in the open folder folderFd (full path folder) and
// holds its lock until ReleaseRunFolder. The file is locked before it
// appears under its name wherever the file system allows, so a run looking
// for leftovers never finds it unlocked. An errno value, or 0.
int HoldRunFolder(int folderFd, const std::string& folder);

// Removes the lock file and the folder, and drops the lock, when nothing
// else is left in it; a folder that gains a file while it is being removed
// is locked again and stays held. A folder that still holds files stays held, to be
// released by a later call or, when the process ends, found and removed by
// the next run. Nothing for a folder not held.
void ReleaseRunFolder(const std::string& folder);
