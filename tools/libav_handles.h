// Owners of FFmpeg library objects, so every path out of a decode or encode
// frees what it made.
#pragma once

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <string>

struct AVFormatInputCloser
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct AVFormatOutputFreer
{
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
struct AVCodecContextFreer
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct AVPacketFreer
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct AVFrameFreer
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct SwrContextFreer
{
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct AVAudioFifoFreer
{
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
// An I/O context made with avio_alloc_context, and its buffer.
struct AVIOContextFreer
{
    void operator()(AVIOContext* io) const
    {
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

using AVFormatInputPtr = std::unique_ptr<AVFormatContext, AVFormatInputCloser>;
using AVFormatOutputPtr = std::unique_ptr<AVFormatContext, AVFormatOutputFreer>;
using AVCodecContextPtr = std::unique_ptr<AVCodecContext, AVCodecContextFreer>;
using AVPacketPtr = std::unique_ptr<AVPacket, AVPacketFreer>;
using AVFramePtr = std::unique_ptr<AVFrame, AVFrameFreer>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextFreer>;
using AVAudioFifoPtr = std::unique_ptr<AVAudioFifo, AVAudioFifoFreer>;
using AVIOContextPtr = std::unique_ptr<AVIOContext, AVIOContextFreer>;

// The library's text for an error code.
std::string AVErrorText(int error);

// The libraries print nothing: the tool says in one line what failed.
void SilenceFFmpegLog();
