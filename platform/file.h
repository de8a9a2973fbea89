// CFile over a POSIX descriptor, with the open flags, seek origins and the
// exception type the content readers expect. Input/output errors throw
// CFileException carrying the cause and the path.
#pragma once

#include "common/win_types.h"

#include <cstdint>
#include <string>

class CFileException
{
public:
    enum Cause
    {
        none = 0,
        genericException,
        fileNotFound,
        badPath,
        accessDenied,
        endOfFile,
        diskFull,
        hardIO,
        notRegularFile, // a folder, FIFO, device or socket where a file's content is read
    };

    CFileException() = default;
    CFileException(int cause, int osError, std::string fileName);
    // With a reason that says what is wrong better than the errno text.
    CFileException(int cause, int osError, std::string fileName, std::string reason);

    // Maps an errno value to the cause it stands for.
    static int CauseFromErrno(int osError);

    // One line such as "No such file or directory" for messages: the
    // reason when there is one, else the errno text.
    std::string Describe() const;

    int m_cause = none;
    int m_lOsError = 0;
    std::string m_strFileName;
    std::string m_strReason;
};

class CFile
{
public:
    enum OpenFlags : UINT
    {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyWrite = 0x0020,
        modeCreate = 0x1000,
        // Only a regular file opens. The open never blocks, as it would on a
        // FIFO without a writer; anything else fails with notRegularFile.
        typeRegular = 0x4000,
    };

    enum SeekPosition
    {
        begin = 0,
        current = 1,
        end = 2,
    };

    CFile() = default;
    CFile(const char* path, UINT flags); // throws CFileException
    virtual ~CFile();

    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Returns FALSE on failure; fills *error when given instead of throwing.
    virtual BOOL Open(const char* path, UINT flags, CFileException* error = nullptr);
    virtual void Close();
    virtual void SetFilePath(const char* path);

    // Reads up to count bytes; returns how many arrived (0 at end of file).
    virtual UINT Read(void* buffer, UINT count);
    // Writes all count bytes or throws.
    virtual void Write(const void* buffer, UINT count);
    virtual uint64_t Seek(int64_t offset, UINT from);
    virtual uint64_t GetLength() const;
    virtual uint64_t GetPosition() const;

    const std::string& GetFilePath() const { return m_strFileName; }
    bool IsOpen() const { return m_fd >= 0; }

protected:
    [[noreturn]] void ThrowErrno(int osError) const;

    int m_fd = -1;
    std::string m_strFileName;
};
