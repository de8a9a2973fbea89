/*
 * Lets libavformat write a movie to a descriptor that is already open, through callbacks on an
 * AVIOContext. Writes use the descriptor's own offset, and seeking is offered only for regular
 * files. OpenReader gives a second channel over the same file with its own position, so finished
 * data can be read back while writing goes on. The descriptor is not closed here; the first write
 * or seek error is kept in m_nError.
 */
#include "tools/export/movie_output.h"

extern "C"
{
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Bytes the channels buffer between calls into the descriptor.
constexpr int kChannelBufferBytes = 1 << 16;

// Gives a negative AVERROR on failure, which the seek callbacks can return as it is.
int64_t FileSize(int fd)
{
    struct stat info = {};
    return ::fstat(fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
}

// The reading side: positioned reads, so the writer's offset is untouched.
struct CFileReader
{
    int fd;
    int64_t nPosition;
};

int ReadPacket(void* opaque, uint8_t* data, int size)
{
    auto* reader = static_cast<CFileReader*>(opaque);
    for (;;)
    {
        const ssize_t got = ::pread(reader->fd, data, size_t(size), reader->nPosition);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return AVERROR(errno);
        // The end of the file must be reported as AVERROR_EOF; a plain 0 is not an end marker for
        // libavformat.
        if (got == 0)
            return AVERROR_EOF;
        reader->nPosition += got;
        return int(got);
    }
}

int64_t SeekReader(void* opaque, int64_t offset, int whence)
{
    auto* reader = static_cast<CFileReader*>(opaque);
    // AVSEEK_FORCE is a flag added to whence and would keep the cases from matching.
    switch (whence & ~AVSEEK_FORCE)
    {
    // A question about the size, which must not move the position.
    case AVSEEK_SIZE:
        return FileSize(reader->fd);
    case SEEK_SET:
        reader->nPosition = offset;
        return offset;
    case SEEK_CUR:
        reader->nPosition += offset;
        return reader->nPosition;
    case SEEK_END:
    {
        const int64_t size = FileSize(reader->fd);
        if (size < 0)
            return size;
        // The offset counts from the end: in a file of 1000 bytes, -8 gives 992.
        reader->nPosition = size + offset;
        return reader->nPosition;
    }
    default:
        return AVERROR(EINVAL);
    }
}

AVIOContext* NewChannel(void* opaque, bool write, int (*read)(void*, uint8_t*, int),
                        int (*writePacket)(void*, uint8_t*, int), int64_t (*seek)(void*, int64_t, int))
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(kChannelBufferBytes));
    if (!buffer)
        return nullptr;
    // Once this succeeds the buffer belongs to the context; on failure it is still ours to free.
    AVIOContext* context =
        avio_alloc_context(buffer, kChannelBufferBytes, write ? 1 : 0, opaque, read, writePacket, seek);
    if (!context)
        av_free(buffer);
    return context;
}

void FreeChannel(AVIOContext* context)
{
    if (!context)
        return;
    // libavformat may have replaced the buffer, so the context's current one is freed, not the one
    // first allocated. avio_context_free leaves it alone.
    av_freep(&context->buffer);
    avio_context_free(&context);
}

} // namespace

// The context keeps this as its opaque pointer, so the object must stay at its address. If memory
// runs out, m_pContext is left null and nothing is thrown.
CMovieOutput::CMovieOutput(int fd) : m_fd(fd)
{
    struct stat info = {};
    m_bSeekable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    m_pContext = NewChannel(this, true, nullptr, WritePacket, m_bSeekable ? Seek : nullptr);
    if (m_pContext && !m_bSeekable)
        m_pContext->seekable = 0;
}

// Does not flush: bytes still in the channel's buffer are lost unless flushed before.
CMovieOutput::~CMovieOutput()
{
    FreeChannel(m_pContext);
}

// write may take only part of the data: if 4096 of 65536 bytes go out, the next round sends the
// other 61440 from data + 4096.
int CMovieOutput::WritePacket(void* opaque, uint8_t* data, int size)
{
    auto* self = static_cast<CMovieOutput*>(opaque);
    int done = 0;
    while (done < size)
    {
        const ssize_t put = ::write(self->m_fd, data + done, size_t(size - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
        {
            // The first error is kept as the cause. A write of 0 bytes sets no errno and counts as
            // EIO, which also keeps the loop from spinning.
            if (self->m_nError == 0)
                self->m_nError = put < 0 ? errno : EIO;
            return AVERROR(self->m_nError);
        }
        done += int(put);
    }
    return size;
}

int64_t CMovieOutput::Seek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<CMovieOutput*>(opaque);
    if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE)
        return FileSize(self->m_fd);
    const off_t at = ::lseek(self->m_fd, offset, whence & ~AVSEEK_FORCE);
    if (at < 0)
    {
        if (self->m_nError == 0)
            self->m_nError = errno;
        return AVERROR(self->m_nError);
    }
    return at;
}

// The reader sees only bytes that have reached the file, so the writer must be flushed first. The
// descriptor must be open for reading as well, and stay open while the reader is in use.
AVIOContext* CMovieOutput::OpenReader() const
{
    if (!m_bSeekable)
        return nullptr;
    auto* reader = new CFileReader{m_fd, 0};
    AVIOContext* context = NewChannel(reader, false, ReadPacket, nullptr, SeekReader);
    if (!context)
        delete reader;
    return context;
}

// Only for channels from OpenReader, whose opaque pointer is a CFileReader. That is deleted first,
// since FreeChannel frees the context holding the pointer.
void CMovieOutput::CloseReader(AVIOContext* pReader)
{
    if (!pReader)
        return;
    delete static_cast<CFileReader*>(pReader->opaque);
    FreeChannel(pReader);
}
