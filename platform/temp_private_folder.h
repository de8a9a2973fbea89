// The per-user temporary folder and the folders below it, walked one level
// at a time: each level is opened relative to the one above with
// O_DIRECTORY | O_NOFOLLOW (made first with mkdirat, mode 0700, where asked)
// and accepted only when it is a directory of this user that nobody else may
// enter. A link at any level below the per-user folder is refused, never
// followed, so nothing the program makes or deletes there can be redirected.
#pragma once

#include "platform/file_descriptor.h"

#include <optional>
#include <string>
#include <vector>

// "$TMPDIR (else /tmp)/cameo-<uid>/". When that name is taken by something
// this user cannot trust (a folder of another user or open to others, a
// link, a file), the process uses a private "cameo-<uid>-XXXXXX" beside it
// instead (an existing one, else one made with mkdtemp) and says so on
// standard error once.
std::string PerUserTempPath();

// The names of every private per-user folder of this user in the temporary
// base: "cameo-<uid>" and the "cameo-<uid>-XXXXXX" beside it, for sweeps of
// leftovers.
std::vector<std::string> UserTempFolderNames();

// The part of path below the per-user temporary folder, when path lies
// inside it ("" for the folder itself); nothing for any other path.
std::optional<std::string> PathBelowPerUserTemp(const std::string& path);

class CPrivateFolder
{
public:
    // Opens the folder at relative below the per-user temporary folder
    // (levels separated by '/', a trailing '/' allowed, "" for the per-user
    // folder itself). With bMake, missing levels are made.
    static CPrivateFolder Open(const std::string& relative, bool bMake);
    // The same below the per-user folder named userFolder (one of
    // UserTempFolderNames), whichever this process uses.
    static CPrivateFolder OpenIn(const std::string& userFolder, const std::string& relative, bool bMake);

    bool IsOpen() const { return m_fd.IsOpen(); }
    int Get() const { return m_fd.Get(); }
    // The folder's full path, ending in '/'.
    const std::string& Path() const { return m_strPath; }
    // When refused: the level that was refused, why, for messages ("refused
    // as a temporary folder: it is a symbolic link"), and an errno value
    // that fits (ELOOP, ENOTDIR, EPERM, or the system's own).
    const std::string& RefusedLevel() const { return m_strRefusedLevel; }
    const std::string& Reason() const { return m_strReason; }
    int Error() const { return m_nError; }

private:
    void Refuse(const std::string& level, int error, const std::string& reason);

    CFileDescriptor m_fd;
    std::string m_strPath;
    std::string m_strRefusedLevel;
    std::string m_strReason;
    int m_nError = 0;
};
