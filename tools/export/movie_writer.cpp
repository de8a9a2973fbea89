/*
 * Puts encoded video, and sound when there is a voice, into one container over the caller's
 * descriptor. The constructor sets up the muxer, joins it to the output channel, adds the tracks
 * and writes the header; WriteFrame then feeds one picture and its share of sound, and Finish
 * drains the tracks before the trailer. Steps that write run inside Guarded, which turns a
 * CMovieError into the output's errno text when one was recorded.
 */
#include "tools/export/movie_writer.h"

#include "tools/export/movie_error.h"

#include <cstring>
#include <new>

namespace
{

// The name the muxer asks to open again when it moves the MP4 index to the
// front; OpenForReading gives it the writer's own file.
constexpr char kOwnFileName[] = "cameo-movie";

} // namespace

CMovieWriter::CMovieWriter(const MovieSettings& settings, int fd) : m_settings(settings), m_output(fd)
{
    // Every failure comes back as a status and is said once.
    SilenceFFmpegLog();
    if (!m_output.Context())
        throw std::bad_alloc();
    AVFormatContext* muxer = nullptr;
    CheckAv(avformat_alloc_output_context2(&muxer, nullptr, settings.pFormat->szMuxer, kOwnFileName),
            std::string("no ") + settings.pFormat->szMuxer + " container in this FFmpeg");
    m_muxer.reset(muxer);
    muxer->pb = m_output.Context();
    // Marks pb as the caller's own, so libavformat does not close it; m_output keeps it. The
    // opaque pointer is how the static open callback finds this writer again.
    muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    muxer->opaque = this;
    muxer->io_open = OpenForReading;
    muxer->io_close2 = CloseReading;

    // The tracks come before the header, because the header describes the streams that exist when
    // it is written.
    m_video.emplace(muxer, settings.pFormat->szVideoEncoder, settings.video);
    if (settings.voice.pFormat)
        m_audio.emplace(muxer, settings.pFormat->szAudioEncoder, settings.voice);

    AVDictionary* options = nullptr;
    // Moving the index to the front means seeking back and rereading the file, so output to a pipe
    // goes without it.
    if (settings.pFormat->bFastStart && m_output.Seekable())
        av_dict_set(&options, "movflags", "+faststart", 0);
    Guarded(
        [&]
        {
            const int status = avformat_write_header(muxer, &options);
            // Freed before the status is checked, since CheckAv may throw and the entries the
            // muxer left in the dictionary would leak.
            av_dict_free(&options);
            CheckAv(status, "cannot write");
        });
}

CMovieWriter::~CMovieWriter() = default;

template <typename Step> void CMovieWriter::Guarded(Step step)
{
    try
    {
        step();
    }
    catch (const CMovieError&)
    {
        if (m_output.Error() != 0)
            throw CMovieError(std::string("cannot write: ") + std::strerror(m_output.Error()));
        throw;
    }
}

void CMovieWriter::WriteFrame(AVFrame* pFrame)
{
    Guarded(
        [&]
        {
            m_video->Write(pFrame);
            // FramesWritten already counts the picture just written: at 25 fps the 50th frame asks
            // for sound up to 2.0 seconds.
            if (m_audio)
                m_audio->WriteUntil(double(m_video->FramesWritten()) / m_settings.video.nFps);
        });
}

void CMovieWriter::Finish()
{
    Guarded(
        [&]
        {
            m_video->Finish();
            if (m_audio)
                m_audio->Finish();
            CheckAv(av_write_trailer(m_muxer.get()), "cannot write");
            // avio_flush returns nothing, so a failure on the last buffered bytes shows only in
            // the context's error field.
            avio_flush(m_output.Context());
            if (m_output.Context()->error < 0)
                CheckAv(m_output.Context()->error, "cannot write");
        });
}

int CMovieWriter::OpenForReading(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                                 AVDictionary** /*options*/)
{
    auto* self = static_cast<CMovieWriter*>(s->opaque);
    if (!(flags & AVIO_FLAG_READ) || (flags & AVIO_FLAG_WRITE) || std::strcmp(url, kOwnFileName) != 0)
        return AVERROR(EPERM);
    *pb = self->m_output.OpenReader();
    return *pb ? 0 : AVERROR(ENOMEM);
}

int CMovieWriter::CloseReading(AVFormatContext* /*s*/, AVIOContext* pb)
{
    CMovieOutput::CloseReader(pb);
    return 0;
}
