// Memory-mapped files: an owned descriptor, a file of fixed size opened
// through a name that GetTempFileNameA reserved, and views of that file.
// Every owner releases what it holds when it goes away.
#pragma once

#include "platform/file_descriptor.h"

#include <cstddef>
#include <cstdint>

// Views start at whole multiples of this many bytes: the granularity the
// callers are written for, and a multiple of every page size Linux uses.
inline constexpr uint64_t kMapViewGranularity = 0x10000;

// Owns one mapped view; unmapped when reset or destroyed.
class CMappedView
{
public:
    CMappedView() = default;
    CMappedView(void* address, size_t length) : m_pAddress(address), m_nLength(length) {}
    ~CMappedView() { Reset(); }

    CMappedView(CMappedView&& other) noexcept;
    CMappedView& operator=(CMappedView&& other) noexcept;
    CMappedView(const CMappedView&) = delete;
    CMappedView& operator=(const CMappedView&) = delete;

    void* Get() const { return m_pAddress; }
    size_t Length() const { return m_nLength; }
    explicit operator bool() const { return m_pAddress != nullptr; }

    void Reset();

private:
    void* m_pAddress = nullptr;
    size_t m_nLength = 0;
};

// A file of fixed size that views are mapped from. The descriptor stays open
// while the mapping exists, so views can be made at any time.
class CFileMapping
{
public:
    // Opens the existing file at path (a name reserved by GetTempFileNameA)
    // for reading and writing without following a link, empties it and
    // gives it size bytes of zeros with its disk space allocated, so that a
    // full disk shows here and not as a fault when a view is written. False
    // when the file is missing, is not a regular file of this user, or the
    // space cannot be had; the file is left as it was found or emptied.
    bool Create(const char* path, uint64_t size);

    void Close();

    bool IsOpen() const { return m_fd.IsOpen(); }
    uint64_t Size() const { return m_qwSize; }

    // Maps length bytes from offset, readable and writable and shared with
    // the file. An empty view when offset is not a multiple of
    // kMapViewGranularity, the range is empty or passes the end of the file,
    // or the system refuses.
    CMappedView MapView(uint64_t offset, size_t length) const;

private:
    CFileDescriptor m_fd;
    uint64_t m_qwSize = 0;
};
