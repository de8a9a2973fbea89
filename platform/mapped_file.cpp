/*
 * Prepares a file of fixed size and maps shared, writable parts of it into memory. Create checks,
 * empties and allocates the file before the object takes the descriptor; MapView then hands out
 * CMappedView objects that unmap themselves. A view outlives Close, since a mapping does not need
 * its descriptor to stay open.
 */
#include "platform/mapped_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

CMappedView::CMappedView(CMappedView&& other) noexcept
    : m_pAddress(std::exchange(other.m_pAddress, nullptr)), m_nLength(std::exchange(other.m_nLength, 0))
{
}

CMappedView& CMappedView::operator=(CMappedView&& other) noexcept
{
    if (this != &other)
    {
        // Unmaps the old view while its address and length are still known.
        Reset();
        m_pAddress = std::exchange(other.m_pAddress, nullptr);
        m_nLength = std::exchange(other.m_nLength, 0);
    }
    return *this;
}

void CMappedView::Reset()
{
    if (m_pAddress)
        ::munmap(m_pAddress, m_nLength);
    m_pAddress = nullptr;
    m_nLength = 0;
}

bool CFileMapping::Create(const char* path, uint64_t size)
{
    Close();
    if (!path || !*path || size == 0 || size > static_cast<uint64_t>(INT64_MAX))
        return false;

    // No O_CREAT: the name must be the one reserved beforehand, and a link
    // put in its place is refused.
    CFileDescriptor fd(::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.IsOpen())
        return false;
    struct stat st = {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;

    const auto length = static_cast<off_t>(size);
    // Cutting to 0 first drops the old content, so the regrown file reads as zeros.
    if (::ftruncate(fd.Get(), 0) != 0 || ::ftruncate(fd.Get(), length) != 0)
        return false;
    // posix_fallocate returns its error number and does not set errno.
    int error;
    do
        error = ::posix_fallocate(fd.Get(), 0, length);
    while (error == EINTR);
    if (error != 0)
    {
        // Give back what the first truncation reserved; failing is no worse.
        const int nUndone = ::ftruncate(fd.Get(), 0);
        (void)nUndone;
        return false;
    }

    // Until here the local fd owns the descriptor, so an early return closes it and leaves this
    // object closed.
    m_fd = std::move(fd);
    m_qwSize = size;
    return true;
}

void CFileMapping::Close()
{
    m_fd.Reset();
    m_qwSize = 0;
}

CMappedView CFileMapping::MapView(uint64_t offset, size_t length) const
{
    // The offset is compared with the size first, so the subtraction cannot wrap. With size
    // 0x30000 and offset 0x20000, at most 0x10000 bytes can be mapped.
    if (!m_fd.IsOpen() || length == 0 || offset % kMapViewGranularity != 0 || offset > m_qwSize ||
        length > m_qwSize - offset)
        return {};
    void* address =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd.Get(), static_cast<off_t>(offset));
    if (address == MAP_FAILED)
        return {};
    return CMappedView(address, length);
}
