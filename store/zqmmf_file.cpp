/*
 * Creates and removes the temporary file behind a mapping, and supplies default allocation methods
 * that grant no room until a derived kind overrides them. Create reserves a unique name, maps the
 * file at its full size and takes a shared lock on it. Close releases all of this and also runs
 * from the destructor, so destroying the object is enough. Both hold m_lock throughout.
 */
#include "store/zqmmf_file.h"

#include "platform/temp_file_calls.h"

#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

CZQMMFile::~CZQMMFile()
{
    Close();
}

bool CZQMMFile::Alloc(DWORD, int* block)
{
    *block = 0;
    return false;
}

void CZQMMFile::Free(int, bool* empty)
{
    *empty = true;
}

void* CZQMMFile::Map(int)
{
    return nullptr;
}

void CZQMMFile::Unmap(int)
{
}

bool CZQMMFile::Create(const char* prefix, const char* folder, DWORD size)
{
    CCriticalSectionLock hold(m_lock);
    if (!prefix || !*prefix || !folder || !*folder)
        return false;
    CreateDirectoryA(folder, nullptr);

    char reserved[MAX_PATH];
    if (GetTempFileNameA(folder, prefix, 0, reserved) == 0)
        return false;
    const size_t length = std::strlen(reserved);
    if (length >= sizeof m_szPath)
    {
        DeleteFileA(reserved);
        return false;
    }
    std::memcpy(m_szPath, reserved, length + 1);

    m_dwSize = size;
    if (!m_mapping.Create(m_szPath, size))
    {
        // m_szPath stays set here, so Close, at the latest from the destructor, still deletes the
        // reserved file.
        m_dwSize = 0;
        return false;
    }
    m_nInUseFd = ::open(m_szPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (m_nInUseFd >= 0)
        ::flock(m_nInUseFd, LOCK_SH | LOCK_NB);
    return true;
}

void CZQMMFile::Close()
{
    CCriticalSectionLock hold(m_lock);
    m_mapping.Close();
    if (m_szPath[0])
    {
        // Only the file this store made: a sweep may have removed it and
        // another run taken the name since.
        DeleteMadeFileA(m_szPath);
        m_szPath[0] = '\0';
    }
    if (m_nInUseFd >= 0)
    {
        ::close(m_nInUseFd);
        m_nInUseFd = -1;
    }
    m_dwSize = 0;
}
