// libavformat's output channel over a file descriptor the caller owns: the
// muxer's writes and seeks go to the descriptor, the first failure's errno
// is kept so the caller can say what went wrong ("No space left on
// device"), and the finished file can be opened again for reading, as the
// MP4 muxer does when it moves its index to the front.
#pragma once

extern "C"
{
#include <libavformat/avio.h>
}

class CMovieOutput
{
public:
    // A regular file is seekable; a pipe or terminal is written straight on.
    explicit CMovieOutput(int fd);
    ~CMovieOutput();

    CMovieOutput(const CMovieOutput&) = delete;
    CMovieOutput& operator=(const CMovieOutput&) = delete;

    // Null when the channel's buffer could not be allocated.
    AVIOContext* Context() const { return m_pContext; }
    bool Seekable() const { return m_bSeekable; }
    // The errno of the first failed write or seek; 0 when none failed.
    int Error() const { return m_nError; }

    // A reading channel over the same file from its start, freed with
    // CloseReader; null when the file is not seekable.
    AVIOContext* OpenReader() const;
    static void CloseReader(AVIOContext* pReader);

private:
    // Not const: libavformat 5 declares the callback so.
    static int WritePacket(void* opaque, uint8_t* data, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);

    int m_fd;
    bool m_bSeekable = false;
    int m_nError = 0;
    AVIOContext* m_pContext = nullptr;
};
