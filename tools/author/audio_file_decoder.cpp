/*
 * Decodes an audio file held in memory and hands it on as planar float samples. The constructor
 * builds the chain from the byte buffer through the custom I/O callbacks to the demuxer and an
 * opened decoder, and throws if a link fails. Run then pulls packets through that chain: decoded
 * frames go to Convert, which makes the resampler from the first of them, and on to Push, which
 * calls the sink. At the end of the file the decoder is flushed before the resampler, because the
 * decoder's last frames still have to pass through the resampler.
 */
#include "tools/author/audio_file_decoder.h"

#include "tools/common/tool_error.h"

#include <algorithm>
#include <cstring>

extern "C"
{
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace
{

// Bytes of the I/O context's read buffer.
constexpr int kIoBufferBytes = 1 << 16;

// The demuxers of recordings: a playlist (HLS), a concatenation list or
// any other format that names further files is never probed. Names as the
// demuxers give them, so "mov,mp4,m4a" matches the one MP4 demuxer.
constexpr char kRecordingFormats[] = "wav,w64,aiff,caf,au,mp3,flac,ogg,aac,mov,mp4,m4a,matroska,webm,amr,"
                                     "amrnb,amrwb,wv,ape,asf";
// No protocol at all: the file comes through the decoder's own I/O, and a
// context a demuxer makes for another file inherits this list.
constexpr char kNoProtocols[] = "none";

// Formats that would open other files (a playlist, a reference movie) get
// no way to do so.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

// A demuxer's name can itself be a comma-separated list, and av_match_list is positive as soon as
// one entry is in both lists. A null format counts as no match.
bool IsRecordingFormat(const AVInputFormat* format)
{
    return format && av_match_list(format->name, kRecordingFormats, ',') > 0;
}

AVChannelLayout LayoutOf(int channels)
{
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    return layout;
}

} // namespace

// Copies what is left when less than size remains: with 1000 bytes and nAt at 900, a request for
// 4096 returns 100 and the next one AVERROR_EOF. FFmpeg expects that code at the end, not a count
// of 0.
int CAudioFileDecoder::ReadMemory(void* opaque, uint8_t* buffer, int size)
{
    auto* input = static_cast<MemoryInput*>(opaque);
    const auto total = static_cast<int64_t>(input->pBytes->size());
    const int64_t count = std::min<int64_t>(size, total - input->nAt);
    if (count <= 0)
        return AVERROR_EOF;
    std::memcpy(buffer, input->pBytes->data() + input->nAt, static_cast<size_t>(count));
    input->nAt += count;
    return static_cast<int>(count);
}

int64_t CAudioFileDecoder::SeekMemory(void* opaque, int64_t offset, int whence)
{
    auto* input = static_cast<MemoryInput*>(opaque);
    const auto total = static_cast<int64_t>(input->pBytes->size());
    // FFmpeg asks for the stream's size through the seek callback; the position must not move for
    // it.
    if (whence == AVSEEK_SIZE)
        return total;
    int64_t base = 0;
    // AVSEEK_FORCE is a flag that may be or'ed into whence, so it is masked off before the
    // comparison.
    switch (whence & ~AVSEEK_FORCE)
    {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        base = input->nAt;
        break;
    case SEEK_END:
        base = total;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // Keeps nAt within 0 to total, which ReadMemory relies on, and compares without adding first
    // so a huge offset cannot overflow. With 1000 bytes, SEEK_END and -44 give 956, while SEEK_END
    // and 1 are refused; a refused seek leaves the position as it was.
    if (offset > total - base || offset < -base)
        return AVERROR(EINVAL);
    input->nAt = base + offset;
    return input->nAt;
}

CAudioFileDecoder::CAudioFileDecoder(const std::vector<uint8_t>& bytes, std::string path)
    : m_strPath(std::move(path)), m_input{&bytes, 0}
{
    SilenceFFmpegLog();
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!buffer)
        throw std::bad_alloc();
    // The context keeps the address of m_input, so this object must stay where it was built; the
    // deleted copy operations see to that. The 0 makes the context read-only, hence no write
    // callback.
    m_io.reset(avio_alloc_context(buffer, kIoBufferBytes, 0, &m_input, ReadMemory, nullptr, SeekMemory));
    if (!m_io)
    {
        // The buffer passes to the I/O context only when that was made, so here it is still ours
        // to free.
        av_free(buffer);
        throw std::bad_alloc();
    }
    AVFormatContext* format = avformat_alloc_context();
    if (!format)
        throw std::bad_alloc();
    format->pb = m_io.get();
    // Tells the library that pb belongs to the caller, so closing the input leaves the I/O context
    // to m_io.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = RefuseNestedOpen;
    // The library frees both lists together with the format context, so they have to be
    // av_malloc'ed copies and not the constants themselves.
    format->format_whitelist = av_strdup(kRecordingFormats);
    format->protocol_whitelist = av_strdup(kNoProtocols);
    if (!format->format_whitelist || !format->protocol_whitelist)
    {
        avformat_free_context(format);
        throw std::bad_alloc();
    }
    // On failure the library frees the context itself.
    if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0)
        throw CToolError(m_strPath, "not an audio file FFmpeg's libraries can read");
    // Owned from here on, so the throws below close the input as the members are destroyed. The
    // raw pointer stays usable as a shorthand.
    m_format.reset(format);
    if (!IsRecordingFormat(format->iformat))
        throw CToolError(m_strPath, std::string("a ") + format->iformat->name +
                                        " file is not a recording; playlists and lists of files are refused");
    if (avformat_find_stream_info(format, nullptr) < 0)
        throw CToolError(m_strPath, "cannot find the streams of the audio file");
    const AVCodec* codec = nullptr;
    // A negative result is an error code instead of an index; AVERROR_DECODER_NOT_FOUND means
    // there is audio but nothing to decode it with, which gets its own message.
    m_nStream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (m_nStream < 0 || !codec)
        throw CToolError(m_strPath, m_nStream == AVERROR_DECODER_NOT_FOUND ? "no decoder for its audio"
                                                                           : "no audio stream in the file");
    m_decoder.reset(avcodec_alloc_context3(codec));
    if (!m_decoder)
        throw std::bad_alloc();
    if (avcodec_parameters_to_context(m_decoder.get(), format->streams[m_nStream]->codecpar) < 0 ||
        avcodec_open2(m_decoder.get(), codec, nullptr) < 0)
        throw CToolError(m_strPath, std::string("cannot open the ") + codec->name + " decoder");
    // SourceRate and SourceChannels read these two fields, so a constructed decoder starts with
    // both positive.
    if (m_decoder->sample_rate <= 0 || m_decoder->ch_layout.nb_channels <= 0)
        throw CToolError(m_strPath, "the audio stream has no sample rate or channels");
}

// Members go in reverse order of declaration: the demuxer before the I/O context it reads through,
// and that before m_input.
CAudioFileDecoder::~CAudioFileDecoder() = default;

void CAudioFileDecoder::Run(int rate, int channels, const Sink& sink)
{
    m_nOutRate = rate;
    m_nOutChannels = channels;
    // The number of planes fixes how many channel pointers Push gives the resampler and the sink.
    m_planes.assign(static_cast<size_t>(channels), {});
    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        throw std::bad_alloc();

    // Takes out all frames the decoder has ready. EAGAIN means it wants another packet and EOF
    // that it is flushed; both end the loop normally. Emptying it after each packet is what lets
    // the next avcodec_send_packet accept its input.
    const auto receive = [&]
    {
        for (;;)
        {
            const int got = avcodec_receive_frame(m_decoder.get(), frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            if (got < 0)
                throw CToolError(m_strPath, "cannot decode the audio: " + AvErrorText(got));
            Convert(frame.get(), sink);
            av_frame_unref(frame.get());
        }
    };
    for (;;)
    {
        const int read = av_read_frame(m_format.get(), packet.get());
        if (read == AVERROR_EOF)
            break;
        if (read < 0)
            throw CToolError(m_strPath, "cannot read the audio file: " + AvErrorText(read));
        if (packet->stream_index == m_nStream)
        {
            const int sent = avcodec_send_packet(m_decoder.get(), packet.get());
            av_packet_unref(packet.get());
            // A damaged packet is skipped, as players do.
            if (sent < 0 && sent != AVERROR_INVALIDDATA)
                throw CToolError(m_strPath, "cannot decode the audio: " + AvErrorText(sent));
            receive();
        }
        else
        {
            av_packet_unref(packet.get());
        }
    }
    // A null packet puts the decoder in draining mode, so the receive that follows gets the frames
    // it was still holding back.
    avcodec_send_packet(m_decoder.get(), nullptr);
    receive();
    Drain(sink);
}

// The resampler is made from the first frame and not from the stream's header, so it matches what
// the decoder really delivers. Later frames must have the same rate, channel count and sample
// format, since the resampler would misread their data otherwise.
void CAudioFileDecoder::Convert(const AVFrame* frame, const Sink& sink)
{
    if (!m_resampler)
    {
        // Streams that do not name their channels get the usual layout for
        // their count.
        AVChannelLayout in = LayoutOf(frame->ch_layout.nb_channels);
        if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_copy(&in, &frame->ch_layout);
        AVChannelLayout out = LayoutOf(m_nOutChannels);
        SwrContext* resampler = nullptr;
        const int made =
            swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_FLTP, m_nOutRate, &in,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        // A copied layout may own a channel map on the heap; the resampler has taken its own copy
        // by now.
        av_channel_layout_uninit(&in);
        m_resampler.reset(resampler);
        m_nInRate = frame->sample_rate;
        m_nInChannels = frame->ch_layout.nb_channels;
        m_nInFormat = frame->format;
        // When making the resampler failed there is nothing to initialise, so made has to be
        // tested first.
        if (made < 0 || swr_init(resampler) < 0)
            throw CToolError(m_strPath, "cannot convert the audio to " + std::to_string(m_nOutRate) + " Hz");
    }
    else if (frame->sample_rate != m_nInRate || frame->ch_layout.nb_channels != m_nInChannels ||
             frame->format != m_nInFormat)
    {
        throw CToolError(m_strPath, "the audio format changes inside the file");
    }
    // extended_data has a pointer for each plane even when there are more channels than the
    // frame's fixed data array holds.
    Push(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples, sink);
}

int CAudioFileDecoder::Push(const uint8_t** in, int frames, const Sink& sink)
{
    // An upper bound that counts samples still buffered in the resampler, so the planes are sized
    // for it and the true count comes from swr_convert.
    const int room = swr_get_out_samples(m_resampler.get(), frames);
    if (room < 0)
        throw CToolError(m_strPath, "cannot convert the audio");
    if (room == 0)
        return 0;
    std::vector<uint8_t*> out(m_planes.size());
    std::vector<const float*> planes(m_planes.size());
    for (size_t c = 0; c < m_planes.size(); ++c)
    {
        m_planes[c].resize(static_cast<size_t>(room));
        out[c] = reinterpret_cast<uint8_t*>(m_planes[c].data());
        planes[c] = m_planes[c].data();
    }
    const int made = swr_convert(m_resampler.get(), out.data(), room, in, frames);
    if (made < 0)
        throw CToolError(m_strPath, "cannot convert the audio: " + AvErrorText(made));
    // The sink is not called for an empty result, which is normal while the resampler fills its
    // filter. The pointers lead into m_planes, which the next Push overwrites, so a sink has to
    // copy what it keeps.
    if (made > 0)
        sink(planes.data(), made);
    return made;
}

// The resampler's last samples, held back for its filter.
void CAudioFileDecoder::Drain(const Sink& sink)
{
    // Without a single decoded frame no resampler exists, and the sink is never called.
    if (m_resampler)
    {
        while (Push(nullptr, 0, sink) > 0)
        {
        }
    }
}
