#include "content/temp_folder.h"

#include "platform/file.h"
#include "platform/temp_files.h"
#include "platform/tick.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{

constexpr char kParentFolder[] = "ZQTMP/";
constexpr char kSpillFolder[] = "VX/";
constexpr char kReservedExtension[] = ".tmp";

[[noreturn]] void ThrowDoesNotFit(const std::string& path)
{
    throw CFileException(CFileException::badPath, ENAMETOOLONG, path);
}

// Copies text with its terminator into a buffer of capacity characters, or
// throws when it does not fit.
void CopyOrThrow(const std::string& text, char* out, size_t capacity)
{
    if (text.size() + 1 > capacity)
        ThrowDoesNotFit(text);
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

// The owner's folder below the temporary path; its parent folder is made on
// the way, once the whole name is known to fit.
void BuildFolder(TempFolderKind kind, char* folder, size_t folderCapacity)
{
    char path[MAX_PATH];
    if (GetTempPathA(sizeof path, path) == 0)
        throw CFileException(CFileException::badPath, 0, "temporary path");
    const std::string parent = std::string(path) + kParentFolder;
    std::string own = parent;
    if (kind == TempFolderKind::Spill)
    {
        own += kSpillFolder;
    }
    else
    {
        char run[32];
        std::snprintf(run, sizeof run, "VX_%x/", static_cast<unsigned>(GetTickCount()));
        own += run;
    }
    if (own.size() + 1 > folderCapacity)
        ThrowDoesNotFit(own);
    CreateDirectoryA(parent.c_str(), nullptr);
    CopyOrThrow(own, folder, folderCapacity);
}

} // namespace

void MakeTempFile(char* folder, size_t folderCapacity, TempFolderKind kind, char* name, const char* prefix,
                  const char* extension)
{
    if (!folder[0])
        BuildFolder(kind, folder, folderCapacity);
    CreateDirectoryA(folder, nullptr);

    name[0] = '\0';
    char reserved[MAX_PATH];
    if (GetTempFileNameA(folder, prefix, 0, reserved) == 0)
        throw CFileException(CFileException::genericException, errno, folder);
    try
    {
        CFile file(reserved, CFile::modeCreate | CFile::modeWrite);
        file.Close();
        if (extension)
        {
            const SplitName parts = Split(reserved);
            CopyOrThrow(parts.folder + parts.title + extension, name, MAX_PATH);
        }
        else
        {
            CopyOrThrow(reserved, name, MAX_PATH);
        }
    }
    catch (const CFileException&)
    {
        // The reserved name is of no use to anyone once the call failed.
        DeleteFileA(reserved);
        name[0] = '\0';
        throw;
    }
}

void DeleteTempFile(const char* name)
{
    if (!name || !*name)
        return;
    DeleteFileA(name);
    const SplitName parts = Split(name);
    if (::strcasecmp(parts.extension.c_str(), kReservedExtension) != 0)
        DeleteFileA((parts.folder + parts.title + kReservedExtension).c_str());
}

void RemoveTempFolder(const char* folder)
{
    if (folder && *folder)
        RemoveDirectoryA(folder);
}
