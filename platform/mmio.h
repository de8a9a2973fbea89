// Buffered multimedia file I/O for RIFF files: open, read, write, seek,
// descend into and ascend out of chunks, create chunks (with the size
// fix-up on ascend), and direct access to the I/O buffer through
// mmioGetInfo / mmioAdvance / mmioSetInfo. Flag values and result codes are
// the Windows ones, so callers keep their usual calling shape.
#pragma once

#include "common/win_types.h"

using FOURCC = DWORD;
using MMRESULT = UINT;
using HPSTR = char*;

struct MMIOHandle;
using HMMIO = MMIOHandle*;

constexpr FOURCC mmioFOURCC(char c0, char c1, char c2, char c3)
{
    return static_cast<FOURCC>(static_cast<BYTE>(c0)) | (static_cast<FOURCC>(static_cast<BYTE>(c1)) << 8) |
           (static_cast<FOURCC>(static_cast<BYTE>(c2)) << 16) |
           (static_cast<FOURCC>(static_cast<BYTE>(c3)) << 24);
}

inline constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
inline constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');

// mmioOpenA flags.
inline constexpr DWORD MMIO_READ = 0x00000000;
inline constexpr DWORD MMIO_WRITE = 0x00000001;
inline constexpr DWORD MMIO_READWRITE = 0x00000002;
inline constexpr DWORD MMIO_CREATE = 0x00001000;
inline constexpr DWORD MMIO_ALLOCBUF = 0x00010000;
inline constexpr DWORD MMIO_RWMODE = 0x00000003;

// MMIOINFO.dwFlags / MMCKINFO.dwFlags: the buffer (or the chunk) was written.
inline constexpr DWORD MMIO_DIRTY = 0x10000000;

// mmioDescend flags.
inline constexpr UINT MMIO_FINDCHUNK = 0x0010;
inline constexpr UINT MMIO_FINDRIFF = 0x0020;
inline constexpr UINT MMIO_FINDLIST = 0x0040;

// mmioCreateChunk flags.
inline constexpr UINT MMIO_CREATERIFF = 0x0020;
inline constexpr UINT MMIO_CREATELIST = 0x0040;

// mmioFlush flag: also empty the buffer.
inline constexpr UINT MMIO_EMPTYBUF = 0x0010;

// Buffer size used by MMIO_ALLOCBUF when the caller gives none.
inline constexpr LONG MMIO_DEFAULTBUFFER = 8192;

// mmioSeek origins.
inline constexpr int MMIO_SEEK_SET = 0;
inline constexpr int MMIO_SEEK_CUR = 1;
inline constexpr int MMIO_SEEK_END = 2;

// Result codes.
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MMIOERR_BASE = 256;
inline constexpr MMRESULT MMIOERR_FILENOTFOUND = MMIOERR_BASE + 1;
inline constexpr MMRESULT MMIOERR_OUTOFMEMORY = MMIOERR_BASE + 2;
inline constexpr MMRESULT MMIOERR_CANNOTOPEN = MMIOERR_BASE + 3;
inline constexpr MMRESULT MMIOERR_CANNOTCLOSE = MMIOERR_BASE + 4;
inline constexpr MMRESULT MMIOERR_CANNOTREAD = MMIOERR_BASE + 5;
inline constexpr MMRESULT MMIOERR_CANNOTWRITE = MMIOERR_BASE + 6;
inline constexpr MMRESULT MMIOERR_CANNOTSEEK = MMIOERR_BASE + 7;
inline constexpr MMRESULT MMIOERR_CANNOTEXPAND = MMIOERR_BASE + 8;
inline constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = MMIOERR_BASE + 9;
inline constexpr MMRESULT MMIOERR_UNBUFFERED = MMIOERR_BASE + 10;

// One chunk: id, data size, form/list type, file offset of its data.
struct MMCKINFO
{
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
};

// The state of an open file and its I/O buffer. With mmioGetInfo a caller
// reads or writes the buffer directly between pchNext and pchEndRead (read)
// or pchEndWrite (write), refills or flushes it with mmioAdvance and gives
// the state back with mmioSetInfo (setting MMIO_DIRTY after writing).
// lBufOffset is the file offset of pchBuffer[0]; lDiskOffset the offset the
// descriptor is at.
struct MMIOINFO
{
    DWORD dwFlags;
    FOURCC fccIOProc;
    void* pIOProc;
    UINT wErrorRet;
    void* htask;
    LONG cchBuffer;
    HPSTR pchBuffer;
    HPSTR pchNext;
    HPSTR pchEndRead;
    HPSTR pchEndWrite;
    LONG lBufOffset;
    LONG lDiskOffset;
    DWORD adwInfo[3];
    DWORD dwReserved1;
    DWORD dwReserved2;
    HMMIO hmmio;
};

// Opens a file. With pInfo, cchBuffer/pchBuffer choose the buffer (a caller
// buffer, or an allocated one of cchBuffer bytes with MMIO_ALLOCBUF) and
// wErrorRet receives the failure code. MMIO_CREATE truncates or creates the
// file and never follows a symbolic link. Returns null on failure.
HMMIO mmioOpenA(const char* pszFileName, MMIOINFO* pInfo, DWORD dwOpenFlags);
MMRESULT mmioClose(HMMIO hmmio, UINT uFlags);

// Return the number of bytes moved (0 at end of file), or -1 on error.
LONG mmioRead(HMMIO hmmio, HPSTR pch, LONG cch);
LONG mmioWrite(HMMIO hmmio, const char* pch, LONG cch);
// Returns the new position, or -1.
LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin);
MMRESULT mmioFlush(HMMIO hmmio, UINT uFlags);

MMRESULT mmioGetInfo(HMMIO hmmio, MMIOINFO* pInfo, UINT uFlags);
MMRESULT mmioSetInfo(HMMIO hmmio, const MMIOINFO* pInfo, UINT uFlags);
// MMIO_WRITE: writes the buffer up to pInfo->pchNext when dirty, then
// refills; MMIO_READ: refills the buffer from the next unread byte.
MMRESULT mmioAdvance(HMMIO hmmio, MMIOINFO* pInfo, UINT uFlags);

// Finds a chunk from the current position (within pParent when given) and
// leaves the position at its data. MMIO_FINDRIFF / MMIO_FINDLIST match the
// chunk id and pck->fccType, MMIO_FINDCHUNK pck->ckid; no flag takes the
// next chunk.
MMRESULT mmioDescend(HMMIO hmmio, MMCKINFO* pck, const MMCKINFO* pParent, UINT uFlags);
// Moves past the end of the chunk (and its pad byte). A chunk made with
// mmioCreateChunk and still MMIO_DIRTY gets its size written back and the
// pad byte added when its size is odd.
MMRESULT mmioAscend(HMMIO hmmio, MMCKINFO* pck, UINT uFlags);
// Writes a chunk header at the current position (pck->cksize as given, the
// type after it for MMIO_CREATERIFF / MMIO_CREATELIST) and marks the chunk
// MMIO_DIRTY.
MMRESULT mmioCreateChunk(HMMIO hmmio, MMCKINFO* pck, UINT uFlags);
