// Owners of FFmpeg's objects: each frees its object with the library's own
// call when it goes out of scope.
#pragma once

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

struct CAvFormatInputClose
{
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CAvFormatOutputFree
{
    void operator()(AVFormatContext* p) const { avformat_free_context(p); }
};
// An I/O context made with avio_alloc_context, and its buffer.
struct CAvIoContextFree
{
    void operator()(AVIOContext* p) const
    {
        if (p)
            av_freep(&p->buffer);
        avio_context_free(&p);
    }
};
struct CAvCodecContextFree
{
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct CAvFrameFree
{
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct CAvPacketFree
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CSwsFree
{
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct CSwrFree
{
    void operator()(SwrContext* p) const { swr_free(&p); }
};
struct CAudioFifoFree
{
    void operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }
};
struct CAvDictionaryFree
{
    void operator()(AVDictionary* p) const { av_dict_free(&p); }
};

using AvFormatInputPtr = std::unique_ptr<AVFormatContext, CAvFormatInputClose>;
using AvFormatOutputPtr = std::unique_ptr<AVFormatContext, CAvFormatOutputFree>;
using AvIoContextPtr = std::unique_ptr<AVIOContext, CAvIoContextFree>;
using AvCodecContextPtr = std::unique_ptr<AVCodecContext, CAvCodecContextFree>;
using AvFramePtr = std::unique_ptr<AVFrame, CAvFrameFree>;
using AvPacketPtr = std::unique_ptr<AVPacket, CAvPacketFree>;
using SwsContextPtr = std::unique_ptr<SwsContext, CSwsFree>;
using SwrContextPtr = std::unique_ptr<SwrContext, CSwrFree>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, CAudioFifoFree>;

// FFmpeg's text for an error code.
inline std::string AvErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// The libraries print nothing: the tool says in one line what failed.
inline void SilenceFFmpegLog()
{
    av_log_set_level(AV_LOG_QUIET);
}
