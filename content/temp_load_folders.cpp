#include "content/temp_load_folders.h"

#include "content/temp_run_lock.h"
#include "platform/file.h"
#include "platform/temp_file_calls.h"
#include "platform/temp_made_record.h"
#include "platform/temp_private_folder.h"
#include "platform/tick.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

namespace
{

constexpr char kParentFolder[] = "ZQTMP/";
constexpr char kSpillFolder[] = "VX/";
constexpr char kReservedExtension[] = ".tmp";
constexpr mode_t kRunFolderMode = 0700;
// Run folders are named after the tick count; a name taken by another run
// started in the same millisecond moves on to the next number.
constexpr unsigned kRunFolderAttempts = 64;
// Names tried for a file with an extension whose name is taken.
constexpr int kExtensionAttempts = 16;

[[noreturn]] void ThrowDoesNotFit(const std::string& path, size_t capacity)
{
    throw CFileException(CFileException::badPath, ENAMETOOLONG, path,
                         "the temporary path is too long (" + std::to_string(path.size()) +
                             " characters, at most " + std::to_string(capacity - 1) + ")");
}

[[noreturn]] void ThrowRefused(const CPrivateFolder& folder)
{
    throw CFileException(CFileException::CauseFromErrno(folder.Error()), folder.Error(),
                         folder.RefusedLevel(), folder.Reason());
}

// Copies text with its terminator into a buffer of capacity characters, or
// throws when it does not fit.
void CopyOrThrow(const std::string& text, char* out, size_t capacity)
{
    if (text.size() + 1 > capacity)
        ThrowDoesNotFit(text, capacity);
    std::memcpy(out, text.c_str(), text.size() + 1);
}

// A full name split after its folder and before its extension: the folder
// keeps its final '/', the extension its '.'; the extension is empty when
// the file part has no '.'.
struct SplitName
{
    std::string folder;
    std::string title;
    std::string extension;
};

SplitName Split(const std::string& name)
{
    const size_t slash = name.rfind('/');
    const size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < fileStart)
        dot = name.size();
    return {name.substr(0, fileStart), name.substr(fileStart, dot - fileStart), name.substr(dot)};
}

// A run folder of its own below ZQTMP, made exclusively and locked as in
// use before its name goes to the owner.
std::string RunFolderName(unsigned number)
{
    char name[32];
    std::snprintf(name, sizeof name, "VX_%x", number);
    return name;
}

std::string MakeRunFolder(const CPrivateFolder& parent, unsigned tick, size_t folderCapacity)
{
    for (unsigned attempt = 0; attempt < kRunFolderAttempts; ++attempt)
    {
        const std::string nameText = RunFolderName(tick + attempt);
        const char* name = nameText.c_str();
        const std::string own = parent.Path() + name + "/";
        if (own.size() + 1 > folderCapacity)
            ThrowDoesNotFit(own, folderCapacity);
        {
            const CMadeFilesLock made;
            if (::mkdirat(parent.Get(), name, kRunFolderMode) != 0)
            {
                if (errno == EEXIST)
                    continue;
                throw CFileException(CFileException::CauseFromErrno(errno), errno, own);
            }
            RecordMade(made, own, MadeKind::Folder);
        }
        const CPrivateFolder folder = CPrivateFolder::Open(std::string(kParentFolder) + name, false);
        if (!folder.IsOpen())
            ThrowRefused(folder);
        if (const int error = HoldRunFolder(folder.Get(), own))
            throw CFileException(CFileException::CauseFromErrno(error), error, own + kRunLockName);
        return own;
    }
    throw CFileException(CFileException::genericException, EEXIST, parent.Path() + "VX_*",
                         "no free run folder name");
}

// The owner's folder below the temporary path; its parent folder is made on
// the way, once the whole name is known to fit.
void BuildFolder(TempFolderKind kind, char* folder, size_t folderCapacity)
{
    const unsigned tick = static_cast<unsigned>(GetTickCount());
    const std::string expected = PerUserTempPath() + kParentFolder +
                                 (kind == TempFolderKind::Spill ? kSpillFolder : RunFolderName(tick) + "/");
    if (expected.size() + 1 > folderCapacity)
        ThrowDoesNotFit(expected, folderCapacity);

    const CPrivateFolder parent = CPrivateFolder::Open(kParentFolder, true);
    if (!parent.IsOpen())
        ThrowRefused(parent);
    const std::string own = kind == TempFolderKind::Spill ? parent.Path() + kSpillFolder
                                                          : MakeRunFolder(parent, tick, folderCapacity);
    CopyOrThrow(own, folder, folderCapacity);
}

// Throws when a level of the owner's folder is not what it should be: a
// link or a folder of someone else is never written into.
void CheckFolder(const char* folder)
{
    const std::optional<std::string> below = PathBelowPerUserTemp(folder);
    if (!below)
        throw CFileException(CFileException::badPath, EPERM, folder,
                             "refused as a temporary folder: it is outside the temporary path");
    const CPrivateFolder checked = CPrivateFolder::Open(*below, false);
    if (!checked.IsOpen())
        ThrowRefused(checked);
}

// A run folder removed meanwhile is made again, and held again as in use.
void RenewFolder(TempFolderKind kind, const char* folder)
{
    if (!CreateDirectoryA(folder, nullptr) || kind != TempFolderKind::Run)
        return;
    CheckFolder(folder);
    const CPrivateFolder renewed = CPrivateFolder::Open(*PathBelowPerUserTemp(folder), false);
    if (const int error = HoldRunFolder(renewed.Get(), folder))
        throw CFileException(CFileException::CauseFromErrno(error), error,
                             std::string(folder) + kRunLockName);
}

// Replaces the reserved name's ".tmp" with extension and creates that file,
// new and empty, so that only a file of this run is ever written and later
// deleted under the name. False when the name is taken.
bool CreateWithExtension(const char* reserved, const char* extension, char* name)
{
    const SplitName parts = Split(reserved);
    CopyOrThrow(parts.folder + parts.title + extension, name, MAX_PATH);
    if (CreateNewFileA(name))
        return true;
    if (errno != EEXIST)
        throw CFileException(CFileException::CauseFromErrno(errno), errno, name);
    return false;
}

} // namespace

void MakeTempFile(char* folder, size_t folderCapacity, TempFolderKind kind, char* name, const char* prefix,
                  const char* extension)
{
    name[0] = '\0';
    if (!folder[0])
        BuildFolder(kind, folder, folderCapacity);
    RenewFolder(kind, folder);
    CheckFolder(folder);

    for (int attempt = 0; attempt < kExtensionAttempts; ++attempt)
    {
        char reserved[MAX_PATH];
        if (GetTempFileNameA(folder, prefix, 0, reserved) == 0)
        {
            const int error = errno;
            if (error == ENAMETOOLONG)
                ThrowDoesNotFit(std::string(folder) + prefix + "XXXX.tmp", MAX_PATH);
            throw CFileException(CFileException::CauseFromErrno(error), error, folder);
        }
        try
        {
            CFile file(reserved, CFile::modeCreate | CFile::modeWrite);
            file.Close();
            if (!extension)
            {
                CopyOrThrow(reserved, name, MAX_PATH);
                return;
            }
            if (CreateWithExtension(reserved, extension, name))
                return;
        }
        catch (const CFileException&)
        {
            // The reserved name is of no use to anyone once the call failed.
            DeleteMadeFileA(reserved);
            name[0] = '\0';
            throw;
        }
        // The name with the extension belongs to a file this run did not
        // make: leave it, and try another number.
        DeleteMadeFileA(reserved);
        name[0] = '\0';
    }
    throw CFileException(CFileException::genericException, EEXIST, folder, "no free temporary file name");
}

void DeleteTempFile(const char* name)
{
    if (!name || !*name)
        return;
    DeleteMadeFileA(name);
    const SplitName parts = Split(name);
    if (::strcasecmp(parts.extension.c_str(), kReservedExtension) != 0)
        DeleteMadeFileA((parts.folder + parts.title + kReservedExtension).c_str());
}

void RemoveTempFolder(const char* folder)
{
    if (folder && *folder)
        ReleaseRunFolder(folder);
}
