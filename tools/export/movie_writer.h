// A movie file being written: the container of a MovieFormat over a file
// descriptor, its video track and, when there is a voice, its audio track.
// Frames go in in order; Finish writes what the encoders still hold and
// the container's index. Every failure throws CMovieError; a writer
// destroyed unfinished leaves the descriptor's file incomplete, for the
// caller to discard.
#pragma once

#include "tools/export/audio_track.h"
#include "tools/export/movie_format.h"
#include "tools/export/movie_output.h"
#include "tools/export/video_track.h"

#include <memory>
#include <optional>

struct MovieSettings
{
    const MovieFormat* pFormat = nullptr;
    VideoSettings video{};
    VoiceSamples voice; // no voice when pFormat is null
};

class CMovieWriter
{
public:
    CMovieWriter(const MovieSettings& settings, int fd);
    ~CMovieWriter();

    CMovieWriter(const CMovieWriter&) = delete;
    CMovieWriter& operator=(const CMovieWriter&) = delete;

    // Encodes the next picture (a frame from NewVideoFrame) and the sound
    // up to the end of its display time.
    void WriteFrame(AVFrame* pFrame);
    void Finish();

private:
    // Runs step; a failure of the output itself is said as its errno.
    template <typename Step> void Guarded(Step step);
    static int OpenForReading(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                              AVDictionary** options);
    static int CloseReading(AVFormatContext* s, AVIOContext* pb);

    struct CMuxerFree
    {
        void operator()(AVFormatContext* p) const { avformat_free_context(p); }
    };

    MovieSettings m_settings;
    CMovieOutput m_output;
    std::unique_ptr<AVFormatContext, CMuxerFree> m_muxer;
    std::optional<CVideoTrack> m_video;
    std::optional<CAudioTrack> m_audio;
};
