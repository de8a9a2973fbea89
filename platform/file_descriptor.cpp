/*
 * Moves, hands over and closes a single descriptor, with -1 marking that none is held.
 */
#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>
#include <utility>

CFileDescriptor::CFileDescriptor(CFileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1))
{
}

CFileDescriptor& CFileDescriptor::operator=(CFileDescriptor&& other) noexcept
{
    if (this != &other)
        Reset(std::exchange(other.m_fd, -1));
    return *this;
}

int CFileDescriptor::Release()
{
    return std::exchange(m_fd, -1);
}

void CFileDescriptor::Reset(int fd)
{
    // Passing the number already held would close it and then store it, so fd must be a different
    // one.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

int DuplicateDescriptor(int fd)
{
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}
