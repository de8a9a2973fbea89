/*
 * Prepares the two ends of a conversion, checking both names before touching the disk. The source
 * is opened first, so a missing source never creates or empties a destination. Each handle lands
 * in an owner that closes it, and names are copied whole or not at all.
 */
#include "codec/converter_files.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

UniqueStdioFile CreateFileForWriting(const char* pszPath)
{
    // O_NOFOLLOW makes the call fail when the last path component is a symbolic link; mode 0600
    // gives a newly created file to its owner alone.
    const int fd = open(pszPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        return nullptr;
    }
    FILE* pFile = fdopen(fd, "wb");
    if (pFile == nullptr)
    {
        // The stream takes over the descriptor only when fdopen succeeds; until then it must be
        // closed by hand.
        close(fd);
    }
    return UniqueStdioFile(pFile);
}

void CopyPathField(char* pszField, size_t cchField, const char* pszPath)
{
    const size_t cchPath = pszPath != nullptr ? std::strlen(pszPath) : 0;
    // Equality is refused too, as the terminator needs a place: a field of 256 holds 255
    // characters.
    if (cchPath >= cchField)
    {
        pszField[0] = '\0';
        return;
    }
    std::memcpy(pszField, pszPath, cchPath);
    pszField[cchPath] = '\0';
}

int OpenConverterFiles(const char* pszSource, const char* pszDestination, const char* pszSourceError,
                       UniqueStdioFile& source, UniqueStdioFile& destination,
                       char (&szDestinationName)[kConverterNameChars], char* pszError, size_t cchError)
{
    if (pszSource == nullptr || pszSource[0] == '\0')
    {
        std::snprintf(pszError, cchError, "no source file");
        return 1;
    }
    if (pszDestination == nullptr || pszDestination[0] == '\0')
    {
        std::snprintf(pszError, cchError, "no target file");
        return 1;
    }
    source.reset(std::fopen(pszSource, "rb"));
    if (!source)
    {
        std::snprintf(pszError, cchError, "%s", pszSourceError);
        return 1;
    }
    // The writer gets the name from a 256-character field; a longer name
    // would name another file.
    const size_t cchDestination = std::strlen(pszDestination);
    // The length is tested first, so a name that is too long creates no file.
    if (cchDestination >= kConverterNameChars || !(destination = CreateFileForWriting(pszDestination)))
    {
        source.reset();
        std::snprintf(pszError, cchError, "Failed to open %s file", pszDestination);
        return 1;
    }
    std::memcpy(szDestinationName, pszDestination, cchDestination + 1);
    return 0;
}
