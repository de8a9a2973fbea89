// Reads a movie file back with libavformat and libavcodec: its streams,
// how many video frames and audio samples they decode to, and chosen video
// frames as BGR pixels, for comparing with the tool's PNG frames.
#pragma once

#include "tools/common/av_handles.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// Opens a movie, gives each stream a decoder of its own, then sends the packets through them in
// file order. Each packet sent is followed by a drain of its decoder, which adds to the counts and
// keeps the wanted pictures, and a last flush brings out what the decoders still hold. Streams and
// decoders share one index, the packet's stream index. Failures to open or set up the file come
// back as text in the result, and Psnr then scores a kept picture against a reference.
struct ProbedStream
{
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    std::string codec;
    int64_t nPackets = 0;
    int64_t nSamples = 0; // decoded audio samples per channel
    int nSampleRate = 0;
    int nWidth = 0;
    int nHeight = 0;
};

struct ProbedMovie
{
    std::string error; // empty when the file was read to its end
    std::string container;
    std::vector<ProbedStream> streams;
    // Decoded video frames by index, BGR24 rows of width * 3 bytes.
    std::map<int64_t, std::vector<uint8_t>> frames;

    // Gives the first match in file order, or null when there is none. The pointer leads into the
    // streams vector, so it is valid only while this movie lives and its streams are not changed.
    const ProbedStream* Find(AVMediaType type) const
    {
        for (const ProbedStream& stream : streams)
            if (stream.type == type)
                return &stream;
        return nullptr;
    }
};

struct CInputFree
{
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};

// Decodes every packet of every stream; keeps the video frames in wanted.
inline ProbedMovie ProbeMovie(const std::string& path, const std::set<int64_t>& wanted = {})
{
    ProbedMovie movie;
    // The decoders' notes (Opus's trimmed samples) are not failures.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
    {
        movie.error = "cannot open";
        return movie;
    }
    // Ownership starts after the open has succeeded, because a failed avformat_open_input frees
    // the context itself. From here each return closes the file.
    std::unique_ptr<AVFormatContext, CInputFree> input(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
    {
        movie.error = "no stream info";
        return movie;
    }
    movie.container = raw->iformat->name;
    std::vector<AvCodecContextPtr> decoders;
    for (unsigned i = 0; i < raw->nb_streams; ++i)
    {
        const AVCodecParameters* par = raw->streams[i]->codecpar;
        ProbedStream stream;
        stream.type = par->codec_type;
        stream.codec = avcodec_get_name(par->codec_id);
        stream.nSampleRate = par->sample_rate;
        stream.nWidth = par->width;
        stream.nHeight = par->height;
        // Stored before the decoder is looked up, so a movie that fails for want of a decoder
        // still lists the stream at fault.
        movie.streams.push_back(stream);
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        AvCodecContextPtr decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!decoder || avcodec_parameters_to_context(decoder.get(), par) < 0 ||
            avcodec_open2(decoder.get(), codec, nullptr) < 0)
        {
            movie.error = "no decoder for " + stream.codec;
            return movie;
        }
        decoders.push_back(std::move(decoder));
    }
    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    int64_t videoFrame = 0;
    const auto drain = [&](size_t index)
    {
        ProbedStream& stream = movie.streams[index];
        // One packet may yield no frame, one or several, so frames are taken until the decoder
        // asks for more input or reports its end.
        while (avcodec_receive_frame(decoders[index].get(), frame.get()) == 0)
        {
            if (stream.type == AVMEDIA_TYPE_AUDIO)
            {
                stream.nSamples += frame->nb_samples;
                stream.nSampleRate = frame->sample_rate;
            }
            else if (stream.type == AVMEDIA_TYPE_VIDEO)
            {
                // Counts decoded frames from 0 in output order; a wanted index past the last frame
                // simply has no entry in the map.
                if (wanted.count(videoFrame))
                {
                    std::vector<uint8_t> bgr(size_t(frame->width) * frame->height * 3);
                    SwsContextPtr scaler(
                        sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                       frame->width, frame->height, AV_PIX_FMT_BGR24,
                                       SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
                    uint8_t* const out[] = {bgr.data()};
                    // Rows are packed without padding, unlike the decoder's own rows, whose
                    // linesize may be larger than the picture needs.
                    const int stride[] = {frame->width * 3};
                    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, out, stride);
                    movie.frames[videoFrame] = std::move(bgr);
                }
                ++videoFrame;
            }
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(raw, packet.get()) >= 0)
    {
        const auto index = size_t(packet->stream_index);
        ++movie.streams[index].nPackets;
        avcodec_send_packet(decoders[index].get(), packet.get());
        av_packet_unref(packet.get());
        drain(index);
    }
    for (size_t i = 0; i < decoders.size(); ++i)
    {
        // A null packet starts the flush. Without it, frames held back for reordering or delay
        // would be missing from the counts.
        avcodec_send_packet(decoders[i].get(), nullptr);
        drain(i);
    }
    return movie;
}

// Peak signal-to-noise ratio of two equal-sized byte pictures, in dB.
inline double Psnr(const std::vector<uint8_t>& a, const uint8_t* b, size_t count)
{
    double squares = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const double d = double(a[i]) - double(b[i]);
        squares += d * d;
    }
    // Equal pictures would divide by zero below, so they score infinity.
    if (squares == 0)
        return INFINITY;
    // If each byte is off by 1, squares equals count and the result is 10 * log10(65025), about
    // 48.1 dB.
    return 10.0 * std::log10(255.0 * 255.0 * double(count) / squares);
}
