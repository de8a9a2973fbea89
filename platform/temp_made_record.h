// The temporary files and folders this run made. The run's own clean-up
// deletes only these, and an interrupting signal removes all of them on the
// way out (see stop_interrupted_run.h). Making a file and recording it happen under one
// lock, so an interruption sees both or neither.
#pragma once

#include <mutex>
#include <string>

enum class MadeKind
{
    File,
    Folder,
};

// Holds the record while it lives; every operation below takes it.
class CMadeFilesLock
{
public:
    CMadeFilesLock();

private:
    std::unique_lock<std::mutex> m_lock;
};

void RecordMade(const CMadeFilesLock& lock, const std::string& path, MadeKind kind);
// Forgets path; nothing when it was not recorded.
void ForgetMade(const CMadeFilesLock& lock, const std::string& path);
// Whether path was made by this run and still names the file made then
// (device and inode, links not followed): before anything deletes by name.
bool StillMade(const CMadeFilesLock& lock, const std::string& path);

// Removes every recorded file that its name still leads to and then every
// recorded folder that is empty, newest first, and forgets them all. Safe to call from a thread that
// ends the process afterwards while others still run.
void RemoveMadeFiles(const CMadeFilesLock& lock);
