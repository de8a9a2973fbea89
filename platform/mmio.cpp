/*
 * Gives files buffered reading, writing and seeking with 32-bit positions, and builds RIFF chunk
 * navigation on top. One buffer serves both directions: Flush writes it out when dirty, Refill
 * loads it at the current position, and ResetBuffer moves it elsewhere. Callers can also work in
 * the buffer directly by taking the state with mmioGetInfo and handing it back through mmioAdvance
 * or mmioSetInfo. To write a chunk, call mmioCreateChunk, write the data and then call mmioAscend,
 * which fills in the size; nested chunks are closed from the innermost outwards. Buffered writes
 * may reach the file only at a flush or at mmioClose, so the results of those calls matter.
 */
#include "platform/mmio.h"

#include "common/little_endian.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

// The buffer holds the file bytes [lBufOffset, lBufOffset + (pchEndRead -
// pchBuffer)); the position is lBufOffset + (pchNext - pchBuffer). Bytes
// written into the buffer move pchEndRead up with them, so a flush writes
// [pchBuffer, max(pchNext, pchEndRead)). An unbuffered file has a null buffer
// of size 0 and keeps its position in lBufOffset.
struct MMIOHandle
{
    int fd = -1;
    // Tells mmioClose whether to free the buffer; one supplied by the caller stays the caller's.
    bool bOwnBuffer = false;
    // The live state. Callers get copies of it, whose pointers still refer to the same buffer.
    MMIOINFO info{};
};

namespace
{

// Marks a chunk without a type field and, as a search value in mmioDescend, accepts any type.
constexpr FOURCC kNoType = 0;

// File positions are 32-bit LONG values; nothing is read, written, sought
// or walked past the largest one, so no position is ever cut short.
constexpr int64_t kMaxPosition = std::numeric_limits<LONG>::max();

// Computed in 64 bits so that callers can add a length and compare with kMaxPosition without
// overflow. For an unbuffered file the pointer difference is 0.
int64_t Position(const MMIOHandle* h)
{
    return static_cast<int64_t>(h->info.lBufOffset) + (h->info.pchNext - h->info.pchBuffer);
}

// Goes by the mode given at open, not by the descriptor: MMIO_CREATE opens the descriptor for
// reading and writing, yet mmioWrite still needs a write mode.
bool Writable(const MMIOHandle* h)
{
    const DWORD mode = h->info.dwFlags & MMIO_RWMODE;
    return mode == MMIO_WRITE || mode == MMIO_READWRITE;
}

// Reaching the end of the file is a success with *done below size: asked for 100 bytes with 60
// left, it sets *done to 60 and returns true. The offset is passed explicitly, so the descriptor's
// own position plays no part.
bool ReadAll(int fd, char* dst, size_t size, int64_t offset, size_t* done)
{
    *done = 0;
    while (*done < size)
    {
        const ssize_t n = pread(fd, dst + *done, size - *done, offset + static_cast<int64_t>(*done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        *done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const char* src, size_t size, int64_t offset)
{
    size_t done = 0;
    while (done < size)
    {
        const ssize_t n = pwrite(fd, src + done, size - done, offset + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        // Treating 0 as failure keeps the loop from running forever without progress. Part of the
        // data may already be in the file by then.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// End of the bytes in the buffer that are part of the file.
char* BufferedEnd(const MMIOHandle* h)
{
    // pchNext can be ahead when a caller has written into the buffer directly: with pchEndRead at
    // byte 100 and pchNext at 120, the first 120 bytes count.
    return std::max(h->info.pchNext, h->info.pchEndRead);
}

// Writes from the start of the buffer, including bytes that were only read, and leaves the
// position unchanged. If writing fails the dirty flag stays set, so a later flush tries the same
// bytes again.
MMRESULT Flush(MMIOHandle* h)
{
    MMIOINFO& info = h->info;
    if (!(info.dwFlags & MMIO_DIRTY))
        return MMSYSERR_NOERROR;
    const size_t size = static_cast<size_t>(BufferedEnd(h) - info.pchBuffer);
    if (!WriteAll(h->fd, info.pchBuffer, size, info.lBufOffset))
        return MMIOERR_CANNOTWRITE;
    // Records the end while pchNext still marks it; a later move backwards would otherwise hide
    // the bytes just written from reads.
    info.pchEndRead = BufferedEnd(h);
    info.lDiskOffset = static_cast<LONG>(info.lBufOffset + static_cast<int64_t>(size));
    info.dwFlags &= ~MMIO_DIRTY;
    return MMSYSERR_NOERROR;
}

// Starts an empty buffer at a position (after any flush).
void ResetBuffer(MMIOHandle* h, int64_t position)
{
    // Whatever the buffer held is forgotten, so dirty data must have been flushed first. The
    // position must not exceed kMaxPosition, or the cast would cut it.
    h->info.lBufOffset = static_cast<LONG>(position);
    h->info.pchNext = h->info.pchBuffer;
    h->info.pchEndRead = h->info.pchBuffer;
}

// Fills the buffer from the file at the current position.
MMRESULT Refill(MMIOHandle* h)
{
    const MMRESULT flushed = Flush(h);
    if (flushed != MMSYSERR_NOERROR)
        return flushed;
    // Position is evaluated before the reset moves the pointers, so the buffer now starts exactly
    // where the caller stood.
    ResetBuffer(h, Position(h));
    size_t got = 0;
    if (!ReadAll(h->fd, h->info.pchBuffer, static_cast<size_t>(h->info.cchBuffer), h->info.lBufOffset, &got))
        return MMIOERR_CANNOTREAD;
    // At the end of the file got is 0 and pchEndRead equals pchNext. That still counts as success;
    // mmioRead uses the equality to stop.
    h->info.pchEndRead = h->info.pchBuffer + got;
    h->info.lDiskOffset = static_cast<LONG>(h->info.lBufOffset + static_cast<int64_t>(got));
    return MMSYSERR_NOERROR;
}

// Takes pchNext and the dirty flag from a caller's copy of the state.
MMRESULT TakeCallerState(MMIOHandle* h, const MMIOINFO* pInfo)
{
    MMIOINFO& info = h->info;
    // The copy must describe the same buffer. Its pointers are used for arithmetic against this
    // one, and a foreign buffer would give a meaningless position.
    if (pInfo->pchBuffer != info.pchBuffer || pInfo->cchBuffer != info.cchBuffer)
        return MMSYSERR_INVALPARAM;
    // The end itself is allowed: it means that the caller has used up the whole buffer.
    if (pInfo->pchNext < info.pchBuffer || pInfo->pchNext > info.pchBuffer + info.cchBuffer)
        return MMSYSERR_INVALPARAM;
    info.pchNext = pInfo->pchNext;
    // The flag is only ever added. Clearing it because an older copy lacks it would lose writes
    // still waiting in the buffer.
    if (pInfo->dwFlags & MMIO_DIRTY)
    {
        info.dwFlags |= MMIO_DIRTY;
        info.pchEndRead = BufferedEnd(h);
    }
    return MMSYSERR_NOERROR;
}

// Unflushed data may reach past the end on disk: with 100 bytes on disk, a dirty buffer at offset
// 90 holding 30 bytes makes the size 120. Returns -1 when fstat fails.
int64_t FileSize(const MMIOHandle* h)
{
    struct stat st
    {
    };
    if (fstat(h->fd, &st) != 0)
        return -1;
    int64_t size = st.st_size;
    if (h->info.dwFlags & MMIO_DIRTY)
        size = std::max(size, h->info.lBufOffset + static_cast<int64_t>(BufferedEnd(h) - h->info.pchBuffer));
    return size;
}

// Returns the number of bytes read, which is smaller near the end of the file, so the caller must
// compare it with the size it asked for.
LONG ReadHeader(HMMIO hmmio, int64_t offset, char* bytes, LONG size)
{
    if (mmioSeek(hmmio, static_cast<LONG>(offset), MMIO_SEEK_SET) < 0)
        return -1;
    return mmioRead(hmmio, bytes, size);
}

} // namespace

HMMIO mmioOpenA(const char* pszFileName, MMIOINFO* pInfo, DWORD dwOpenFlags)
{
    // The handle can only say that opening failed; the reason goes to wErrorRet when the caller
    // passed a structure.
    auto fail = [pInfo](MMRESULT code) -> HMMIO
    {
        if (pInfo)
            pInfo->wErrorRet = code;
        return nullptr;
    };
    if (!pszFileName || !*pszFileName)
        return fail(MMIOERR_FILENOTFOUND);

    const DWORD mode = dwOpenFlags & MMIO_RWMODE;
    // The mask covers the access bits, and having all of them set is not an access mode.
    if (mode == MMIO_RWMODE)
        return fail(MMSYSERR_INVALPARAM);
    const LONG cchWanted = pInfo ? pInfo->cchBuffer : 0;
    if (cchWanted < 0)
        return fail(MMSYSERR_INVALPARAM);

    int oflags = O_CLOEXEC;
    // Creating empties an existing file and opens it for both directions whatever the mode.
    // O_NOFOLLOW makes open fail if the last part of the path is a symbolic link.
    if (dwOpenFlags & MMIO_CREATE)
        oflags |= O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
    else if (mode == MMIO_WRITE)
        oflags |= O_WRONLY;
    else if (mode == MMIO_READWRITE)
        oflags |= O_RDWR;
    else
        oflags |= O_RDONLY;

    // Handle and buffer are allocated before open, so running out of memory neither creates nor
    // truncates a file.
    auto* h = new (std::nothrow) MMIOHandle;
    if (!h)
        return fail(MMIOERR_OUTOFMEMORY);
    MMIOINFO& info = h->info;
    // Three outcomes: a buffer of our own, one lent by the caller, or none. MMIO_ALLOCBUF wins
    // even if the caller also passed a buffer.
    if (dwOpenFlags & MMIO_ALLOCBUF)
    {
        info.cchBuffer = cchWanted ? cchWanted : MMIO_DEFAULTBUFFER;
        info.pchBuffer = new (std::nothrow) char[static_cast<size_t>(info.cchBuffer)];
        if (!info.pchBuffer)
        {
            delete h;
            return fail(MMIOERR_OUTOFMEMORY);
        }
        h->bOwnBuffer = true;
    }
    else if (pInfo && pInfo->pchBuffer && cchWanted > 0)
    {
        // A lent buffer must outlive the handle, because mmioClose may still flush from it.
        info.cchBuffer = cchWanted;
        info.pchBuffer = pInfo->pchBuffer;
    }

    do
        h->fd = open(pszFileName, oflags, 0666);
    while (h->fd < 0 && errno == EINTR);
    if (h->fd < 0)
    {
        // errno is read before the deletes, which might change it.
        const MMRESULT code = errno == ENOENT ? MMIOERR_FILENOTFOUND : MMIOERR_CANNOTOPEN;
        if (h->bOwnBuffer)
            delete[] info.pchBuffer;
        delete h;
        return fail(code);
    }

    // Creation happens once, so its flag is not kept; the access mode stays for Writable.
    info.dwFlags = dwOpenFlags & ~MMIO_CREATE;
    info.pchNext = info.pchBuffer;
    info.pchEndRead = info.pchBuffer;
    info.pchEndWrite = info.pchBuffer + info.cchBuffer;
    info.hmmio = h;
    if (pInfo)
        pInfo->wErrorRet = MMSYSERR_NOERROR;
    return h;
}

MMRESULT mmioClose(HMMIO hmmio, UINT)
{
    if (!hmmio)
        return MMSYSERR_INVALHANDLE;
    // The handle is released whatever happens, so it must not be used again even after an error. A
    // flush error takes precedence over one from close.
    MMRESULT result = Flush(hmmio);
    // On Linux the descriptor is already gone when close reports EINTR, so this is neither retried
    // nor reported.
    if (close(hmmio->fd) != 0 && result == MMSYSERR_NOERROR && errno != EINTR)
        result = MMIOERR_CANNOTCLOSE;
    if (hmmio->bOwnBuffer)
        delete[] hmmio->info.pchBuffer;
    delete hmmio;
    return result;
}

// Returns fewer bytes than asked at the end of the file, 0 when already there, and -1 on error.
LONG mmioRead(HMMIO hmmio, HPSTR pch, LONG cch)
{
    if (!hmmio || cch < 0 || (cch > 0 && !pch))
        return -1;
    MMIOINFO& info = hmmio->info;
    // Positions are 32-bit; nothing is read past the largest one.
    cch = static_cast<LONG>(std::min<int64_t>(cch, kMaxPosition - Position(hmmio)));
    LONG total = 0;
    while (cch > 0)
    {
        const LONG avail = static_cast<LONG>(info.pchEndRead - info.pchNext);
        if (avail > 0)
        {
            const LONG n = std::min(avail, cch);
            std::memcpy(pch, info.pchNext, static_cast<size_t>(n));
            info.pchNext += n;
            pch += n;
            cch -= n;
            total += n;
            continue;
        }
        // With a buffer of 8192 bytes and 100 left in it, a read of 10000 copies the 100 and
        // fetches the other 9900 directly. An unbuffered file has size 0 and so comes here every
        // time.
        if (cch >= info.cchBuffer)
        {
            // Large reads go straight to the caller's memory; the buffer
            // restarts empty after them.
            if (Flush(hmmio) != MMSYSERR_NOERROR)
                return -1;
            const int64_t at = Position(hmmio);
            size_t got = 0;
            if (!ReadAll(hmmio->fd, pch, static_cast<size_t>(cch), at, &got))
                return -1;
            ResetBuffer(hmmio, at + static_cast<int64_t>(got));
            info.lDiskOffset = info.lBufOffset;
            return total + static_cast<LONG>(got);
        }
        if (Refill(hmmio) != MMSYSERR_NOERROR)
            return -1;
        // Still empty after a refill means the end of the file.
        if (info.pchEndRead == info.pchNext)
            break;
    }
    return total;
}

LONG mmioWrite(HMMIO hmmio, const char* pch, LONG cch)
{
    if (!hmmio || cch < 0 || (cch > 0 && !pch) || !Writable(hmmio))
        return -1;
    MMIOINFO& info = hmmio->info;
    // A write that would pass the limit is refused whole, whereas mmioRead shortens its count.
    if (Position(hmmio) + cch > kMaxPosition)
        return -1;
    if (!info.pchBuffer)
    {
        const int64_t at = Position(hmmio);
        if (!WriteAll(hmmio->fd, pch, static_cast<size_t>(cch), at))
            return -1;
        ResetBuffer(hmmio, at + cch);
        info.lDiskOffset = info.lBufOffset;
        return cch;
    }
    LONG total = 0;
    while (cch > 0)
    {
        // Measured to the end of the buffer, not to the end of its data. Writing 20 bytes through
        // an empty 8-byte buffer copies 8, flushes, copies 8, flushes, and leaves the last 4
        // dirty.
        const LONG space = static_cast<LONG>(info.pchEndWrite - info.pchNext);
        if (space == 0)
        {
            // Bytes already copied are reported as a short count; -1 means that none were taken.
            if (Flush(hmmio) != MMSYSERR_NOERROR)
                return total ? total : -1;
            ResetBuffer(hmmio, Position(hmmio));
            continue;
        }
        const LONG n = std::min(space, cch);
        std::memcpy(info.pchNext, pch, static_cast<size_t>(n));
        info.pchNext += n;
        // Grows the valid range when writing past it; overwriting in the middle leaves the end
        // alone.
        info.pchEndRead = BufferedEnd(hmmio);
        info.dwFlags |= MMIO_DIRTY;
        pch += n;
        cch -= n;
        total += n;
    }
    return total;
}

LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin)
{
    if (!hmmio)
        return -1;
    int64_t base = 0;
    switch (iOrigin)
    {
    case MMIO_SEEK_SET:
        break;
    case MMIO_SEEK_CUR:
        base = Position(hmmio);
        break;
    case MMIO_SEEK_END:
        // Includes data that is still only in the buffer.
        base = FileSize(hmmio);
        if (base < 0)
            return -1;
        break;
    default:
        return -1;
    }
    // Positions past the end of the file are accepted; only negative ones and those beyond
    // kMaxPosition fail.
    const int64_t target = base + lOffset;
    if (target < 0 || target > kMaxPosition)
        return -1;
    MMIOINFO& info = hmmio->info;
    const int64_t bufferedEnd = info.lBufOffset + static_cast<int64_t>(BufferedEnd(hmmio) - info.pchBuffer);
    // Inside the buffered range only pchNext moves, with no flush: with the buffer at 4096 and
    // data up to 6000, seeking to 5000 sets it 904 bytes in. The end is included, so appending can
    // continue in the same buffer.
    if (info.pchBuffer && target >= info.lBufOffset && target <= bufferedEnd)
    {
        // Must come before pchNext moves back, or bytes known only through pchNext would drop out
        // of the file.
        info.pchEndRead = BufferedEnd(hmmio);
        info.pchNext = info.pchBuffer + (target - info.lBufOffset);
        return static_cast<LONG>(target);
    }
    if (Flush(hmmio) != MMSYSERR_NOERROR)
        return -1;
    ResetBuffer(hmmio, target);
    return static_cast<LONG>(target);
}

MMRESULT mmioFlush(HMMIO hmmio, UINT uFlags)
{
    if (!hmmio)
        return MMSYSERR_INVALHANDLE;
    const MMRESULT result = Flush(hmmio);
    // Dropping the buffered bytes makes the next read fetch them from the file again. After a
    // failed flush they are kept.
    if (result == MMSYSERR_NOERROR && (uFlags & MMIO_EMPTYBUF))
        ResetBuffer(hmmio, Position(hmmio));
    return result;
}

MMRESULT mmioGetInfo(HMMIO hmmio, MMIOINFO* pInfo, UINT)
{
    if (!hmmio)
        return MMSYSERR_INVALHANDLE;
    if (!pInfo)
        return MMSYSERR_INVALPARAM;
    *pInfo = hmmio->info;
    return MMSYSERR_NOERROR;
}

MMRESULT mmioSetInfo(HMMIO hmmio, const MMIOINFO* pInfo, UINT)
{
    if (!hmmio)
        return MMSYSERR_INVALHANDLE;
    if (!pInfo)
        return MMSYSERR_INVALPARAM;
    // Takes over just pchNext and the dirty flag; changes to other fields of the copy have no
    // effect.
    return TakeCallerState(hmmio, pInfo);
}

MMRESULT mmioAdvance(HMMIO hmmio, MMIOINFO* pInfo, UINT uFlags)
{
    if (!hmmio)
        return MMSYSERR_INVALHANDLE;
    if (!hmmio->info.pchBuffer)
        return MMIOERR_UNBUFFERED;
    if (uFlags != MMIO_READ && uFlags != MMIO_WRITE)
        return MMSYSERR_INVALPARAM;
    if (pInfo)
    {
        // The caller's position and dirty flag come first, since the flush or refill below works
        // from them.
        const MMRESULT taken = TakeCallerState(hmmio, pInfo);
        if (taken != MMSYSERR_NOERROR)
            return taken;
    }
    MMRESULT result = MMSYSERR_NOERROR;
    if (uFlags == MMIO_READ)
    {
        result = Refill(hmmio);
    }
    else
    {
        result = Flush(hmmio);
        if (result == MMSYSERR_NOERROR)
            ResetBuffer(hmmio, Position(hmmio));
    }
    // The copy is refreshed even after a failure. After a read, pchNext equal to pchEndRead tells
    // the caller that the file has ended.
    if (pInfo)
        *pInfo = hmmio->info;
    return result;
}

// Searches forward from the current position among chunks of one level; a list that does not match
// is skipped whole, not searched inside. If nothing matches, *pck is unchanged and the old
// position is restored.
MMRESULT mmioDescend(HMMIO hmmio, MMCKINFO* pck, const MMCKINFO* pParent, UINT uFlags)
{
    if (!hmmio)
        return MMSYSERR_INVALHANDLE;
    if (!pck)
        return MMSYSERR_INVALPARAM;

    FOURCC wantId = 0;
    FOURCC wantType = kNoType;
    if (uFlags & MMIO_FINDCHUNK)
        wantId = pck->ckid;
    else if (uFlags & MMIO_FINDRIFF)
    {
        wantId = FOURCC_RIFF;
        wantType = pck->fccType;
    }
    else if (uFlags & MMIO_FINDLIST)
    {
        wantId = FOURCC_LIST;
        wantType = pck->fccType;
    }
    const bool anyChunk = !(uFlags & (MMIO_FINDCHUNK | MMIO_FINDRIFF | MMIO_FINDLIST));

    const int64_t start = Position(hmmio);
    // With a parent the search stops at the end of its data; without one it runs until a header
    // can no longer be read.
    const int64_t limit = pParent ? static_cast<int64_t>(pParent->dwDataOffset) + pParent->cksize : INT64_MAX;
    int64_t at = start;
    while (at + 8 <= limit && at + 8 <= kMaxPosition)
    {
        char header[12];
        if (ReadHeader(hmmio, at, header, 8) != 8)
            break;
        const FOURCC ckid = LoadLE32(header);
        const DWORD cksize = LoadLE32(header + 4);
        const bool isList = ckid == FOURCC_RIFF || ckid == FOURCC_LIST;
        FOURCC fccType = kNoType;
        if (isList)
        {
            // Continues right behind the 8 bytes just read, where a RIFF or LIST chunk keeps its
            // type.
            if (mmioRead(hmmio, header + 8, 4) != 4)
                break;
            fccType = LoadLE32(header + 8);
        }
        const bool match = anyChunk || (ckid == wantId && (wantType == kNoType || fccType == wantType));
        if (match)
        {
            pck->ckid = ckid;
            pck->cksize = cksize;
            pck->fccType = fccType;
            // Points just behind the size field for lists too, because their cksize counts the 4
            // type bytes. mmioAscend relies on this.
            pck->dwDataOffset = static_cast<DWORD>(at + 8);
            pck->dwFlags = 0;
            // Leaves the position at the contents: for a RIFF chunk at 0 the data offset is 8, but
            // reading goes on at 12.
            if (mmioSeek(hmmio, static_cast<LONG>(at + 8 + (isList ? 4 : 0)), MMIO_SEEK_SET) < 0)
                return MMIOERR_CANNOTSEEK;
            return MMSYSERR_NOERROR;
        }
        // Odd sizes are followed by a pad byte: a chunk at 12 with size 5 puts the next one at 12
        // + 8 + 5 + 1 = 26.
        at += 8 + static_cast<int64_t>(cksize) + (cksize & 1);
    }
    mmioSeek(hmmio, static_cast<LONG>(start), MMIO_SEEK_SET);
    return MMIOERR_CHUNKNOTFOUND;
}

MMRESULT mmioAscend(HMMIO hmmio, MMCKINFO* pck, UINT)
{
    if (!hmmio)
        return MMSYSERR_INVALHANDLE;
    if (!pck)
        return MMSYSERR_INVALPARAM;
    // The flag in the chunk record, set by mmioCreateChunk, means that the size in the file is
    // still to be written. It is separate from the buffer's dirty flag.
    if (pck->dwFlags & MMIO_DIRTY)
    {
        // The size is measured from the current position, so the caller must stand at the end of
        // the chunk's data.
        const int64_t end = Position(hmmio);
        if (end < pck->dwDataOffset || pck->dwDataOffset < 4)
            return MMSYSERR_INVALPARAM;
        const auto size = static_cast<DWORD>(end - pck->dwDataOffset);
        // The pad byte is written but not counted. With data from 20 to 25 the size is 5, the pad
        // goes to 25, the size field at 16 is filled in, and the position ends at 26.
        if (size & 1)
        {
            const char pad = 0;
            if (mmioWrite(hmmio, &pad, 1) != 1)
                return MMIOERR_CANNOTWRITE;
        }
        char bytes[4];
        StoreLE32(bytes, size);
        if (mmioSeek(hmmio, static_cast<LONG>(pck->dwDataOffset - 4), MMIO_SEEK_SET) < 0)
            return MMIOERR_CANNOTSEEK;
        if (mmioWrite(hmmio, bytes, 4) != 4)
            return MMIOERR_CANNOTWRITE;
        pck->cksize = size;
        pck->dwFlags &= ~MMIO_DIRTY;
    }
    const int64_t next = static_cast<int64_t>(pck->dwDataOffset) + pck->cksize + (pck->cksize & 1);
    if (next > kMaxPosition || mmioSeek(hmmio, static_cast<LONG>(next), MMIO_SEEK_SET) < 0)
        return MMIOERR_CANNOTSEEK;
    return MMSYSERR_NOERROR;
}

MMRESULT mmioCreateChunk(HMMIO hmmio, MMCKINFO* pck, UINT uFlags)
{
    if (!hmmio)
        return MMSYSERR_INVALHANDLE;
    if (!pck)
        return MMSYSERR_INVALPARAM;
    // These flags override the ckid passed in; for a plain chunk the caller's is used.
    if (uFlags & MMIO_CREATERIFF)
        pck->ckid = FOURCC_RIFF;
    else if (uFlags & MMIO_CREATELIST)
        pck->ckid = FOURCC_LIST;
    const bool isList = uFlags & (MMIO_CREATERIFF | MMIO_CREATELIST);

    const int64_t at = Position(hmmio);
    if (at + 12 > kMaxPosition)
        return MMIOERR_CANNOTSEEK;
    char header[12];
    StoreLE32(header, pck->ckid);
    // Written as given for now; mmioAscend later puts the measured size over it.
    StoreLE32(header + 4, pck->cksize);
    StoreLE32(header + 8, pck->fccType);
    const LONG size = isList ? 12 : 8;
    if (mmioWrite(hmmio, header, size) != size)
        return MMIOERR_CANNOTWRITE;
    // Same meaning as in mmioDescend, so a list's type field becomes part of its measured size.
    pck->dwDataOffset = static_cast<DWORD>(at + 8);
    pck->dwFlags = MMIO_DIRTY;
    return MMSYSERR_NOERROR;
}
