/*
 * Encodes a voice as AAC-LC with ADTS headers, entirely in memory. A format is chosen first; then
 * the source decoder delivers planar float audio in chunks of its own size, a FIFO regroups them
 * into the encoder's frames, and the packets pass through FFmpeg's ADTS muxer into a growing
 * buffer. Finishing encodes the remainder, drains the encoder, ends the stream and hands over the
 * bytes, so it comes once, after the last audio. Failures are thrown with the source's path.
 */
#include "tools/author/aac_voice_encoder.h"

#include "tools/common/tool_error.h"

#include <algorithm>
#include <iterator>

// FFmpeg's headers are plain C without linkage guards of their own.
extern "C"
{
#include <libavutil/channel_layout.h>
}

namespace
{

// MPEG-4 sampling frequencies from 8000 to 48000 Hz: AAC's own (ISO/IEC
// 14496-3, table 1.18) within the range the player's wave reader takes.
constexpr int kAacRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr int64_t kDefaultMonoBitRate = 48000;
constexpr int64_t kDefaultStereoBitRate = 96000;

// Muxes packets into a memory buffer. The constructor writes the header, Write takes packets in
// encoding order, and Finish ends the stream and closes the buffer, after which no more may be
// written.
class CAdtsWriter
{
public:
    CAdtsWriter(const AVCodecContext& encoder, const std::string& path) : m_strPath(path)
    {
        AVFormatContext* output = nullptr;
        if (avformat_alloc_output_context2(&output, nullptr, "adts", nullptr) < 0 || !output)
            throw CToolError(path, "FFmpeg's libraries have no ADTS writer");
        // The member owns the context from here on, so a throw further down still releases it.
        m_output.reset(output);
        m_pStream = avformat_new_stream(output, nullptr);
        if (!m_pStream || avcodec_parameters_from_context(m_pStream->codecpar, &encoder) < 0)
            throw std::bad_alloc();
        m_pStream->time_base = encoder.time_base;
        // The buffer must be open before avformat_write_header, which may already write to it.
        if (avio_open_dyn_buf(&output->pb) < 0)
            throw std::bad_alloc();
        if (avformat_write_header(output, nullptr) < 0)
            throw CToolError(path, "cannot start the ADTS stream");
        // The stream's time base is just a proposal that avformat_write_header may change. The
        // encoder's own is kept so that Write can convert from it.
        m_timeBase = encoder.time_base;
    }
    ~CAdtsWriter()
    {
        // Applies when Finish was not reached, for example after an encoding error. Finish clears
        // pb, so the buffer is not closed twice.
        if (m_output && m_output->pb)
        {
            uint8_t* bytes = nullptr;
            avio_close_dyn_buf(m_output->pb, &bytes);
            av_free(bytes);
        }
    }
    CAdtsWriter(const CAdtsWriter&) = delete;
    CAdtsWriter& operator=(const CAdtsWriter&) = delete;

    void Write(AVPacket* packet)
    {
        av_packet_rescale_ts(packet, m_timeBase, m_pStream->time_base);
        packet->stream_index = m_pStream->index;
        // av_write_frame leaves the packet with the caller, which is why Send unreferences it
        // afterwards.
        if (av_write_frame(m_output.get(), packet) < 0)
            throw CToolError(m_strPath, "cannot write the ADTS stream");
    }

    std::vector<uint8_t> Finish()
    {
        // Has to precede closing the buffer, as the muxer may still write.
        if (av_write_trailer(m_output.get()) < 0)
            throw CToolError(m_strPath, "cannot end the ADTS stream");
        uint8_t* bytes = nullptr;
        const int size = avio_close_dyn_buf(m_output->pb, &bytes);
        // Tells the destructor that the buffer is gone.
        m_output->pb = nullptr;
        std::vector<uint8_t> stream(bytes, bytes + std::max(size, 0));
        av_free(bytes);
        return stream;
    }

private:
    std::string m_strPath;
    AvFormatOutputPtr m_output;
    AVStream* m_pStream = nullptr;
    AVRational m_timeBase{};
};

// Turns chunks of any length into encoder frames and passes the packets to the writer. Use is Add
// any number of times, then Finish once.
class CAacEncoder
{
public:
    CAacEncoder(const AacVoiceFormat& format, const std::string& path) : m_strPath(path)
    {
        SilenceFFmpegLog();
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            throw CToolError(path, "FFmpeg's libraries have no AAC encoder");
        m_encoder.reset(avcodec_alloc_context3(codec));
        m_frame.reset(av_frame_alloc());
        m_packet.reset(av_packet_alloc());
        if (!m_encoder || !m_frame || !m_packet)
            throw std::bad_alloc();
        // Planar float, the layout in which Add receives the audio, so no sample conversion is
        // needed.
        m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_encoder->sample_rate = format.nSampleRate;
        av_channel_layout_default(&m_encoder->ch_layout, format.nChannels);
        m_encoder->bit_rate = format.nBitRate;
        m_encoder->profile = FF_PROFILE_AAC_LOW;
        // One tick is one sample, which lets timestamps be plain sample counts.
        m_encoder->time_base = AVRational{1, format.nSampleRate};
        if (avcodec_open2(m_encoder.get(), codec, nullptr) < 0)
            throw CToolError(path, "cannot open the AAC encoder at " + std::to_string(format.nSampleRate) +
                                       " Hz and " + std::to_string(format.nBitRate) + " bit/s");
        // Comes after avcodec_open2, which sets frame_size. The size given here is just a start,
        // as the FIFO grows when written to.
        m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, format.nChannels, m_encoder->frame_size));
        if (!m_fifo)
            throw std::bad_alloc();
        // Created last, because it copies the stream parameters that opening the encoder filled
        // in.
        m_writer = std::make_unique<CAdtsWriter>(*m_encoder, path);
    }

    void Add(const float* const* planes, int frames)
    {
        // The FIFO only reads the planes, though its interface is not const.
        void** data = reinterpret_cast<void**>(const_cast<float**>(planes));
        // The FIFO grows as needed, so a short write means that memory ran out.
        if (av_audio_fifo_write(m_fifo.get(), data, frames) < frames)
            throw std::bad_alloc();
        // With a frame size of 1024, a chunk of 2500 samples gives two frames and leaves 452 for
        // the next call.
        while (av_audio_fifo_size(m_fifo.get()) >= m_encoder->frame_size)
            EncodeFrom(m_encoder->frame_size);
    }

    std::vector<uint8_t> Finish()
    {
        // The encoder takes a short last frame.
        if (const int left = av_audio_fifo_size(m_fifo.get()); left > 0)
            EncodeFrom(left);
        // A null frame tells the encoder that the input has ended; Send then collects the packets
        // it was still holding. The encoder takes no audio after this.
        Send(nullptr);
        return m_writer->Finish();
    }

private:
    void EncodeFrom(int frames)
    {
        // Each frame gets a new buffer, since the encoder may still hold a reference to the
        // previous one. Size, format and layout must be set before av_frame_get_buffer, which
        // allocates by them.
        av_frame_unref(m_frame.get());
        m_frame->nb_samples = frames;
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        m_frame->sample_rate = m_encoder->sample_rate;
        if (av_channel_layout_copy(&m_frame->ch_layout, &m_encoder->ch_layout) < 0 ||
            av_frame_get_buffer(m_frame.get(), 0) < 0)
            throw std::bad_alloc();
        if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_frame->data), frames) < frames)
            throw CToolError(m_strPath, "cannot buffer the audio");
        // Counts samples per channel from 0: with 1024 per frame, 0, 1024, 2048.
        m_frame->pts = m_nNextPts;
        m_nNextPts += frames;
        Send(m_frame.get());
    }

    void Send(const AVFrame* frame)
    {
        if (avcodec_send_frame(m_encoder.get(), frame) < 0)
            throw CToolError(m_strPath, "the AAC encoder refused the audio");
        // One frame may yield no packet or several. EAGAIN means the encoder wants more input, EOF
        // that it is drained. Emptying it each time keeps the next send from being refused because
        // output is waiting.
        for (;;)
        {
            const int got = avcodec_receive_packet(m_encoder.get(), m_packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            if (got < 0)
                throw CToolError(m_strPath, "AAC encoding failed: " + AvErrorText(got));
            m_writer->Write(m_packet.get());
            av_packet_unref(m_packet.get());
        }
    }

    std::string m_strPath;
    AvCodecContextPtr m_encoder;
    AvFramePtr m_frame;
    AvPacketPtr m_packet;
    AudioFifoPtr m_fifo;
    std::unique_ptr<CAdtsWriter> m_writer;
    int64_t m_nNextPts = 0;
};

} // namespace

// Picks the lowest listed rate that is not below the source's, so no bandwidth is lost: 9600
// becomes 11025. Above the table the highest is used, so 96000 becomes 48000. The table must stay
// in ascending order.
int AacVoiceRate(int sourceRate)
{
    for (int rate : kAacRates)
    {
        if (rate >= sourceRate)
            return rate;
    }
    return kAacRates[std::size(kAacRates) - 1];
}

AacVoiceFormat ChooseAacVoiceFormat(int sourceRate, int sourceChannels, int64_t bitRate)
{
    // Mono stays mono; other channel counts become stereo, so six channels are mixed down to two.
    const int channels = sourceChannels == 1 ? 1 : 2;
    // A bit rate of 0 asks for the default, which depends on the channel count just settled.
    if (bitRate == 0)
        bitRate = channels == 1 ? kDefaultMonoBitRate : kDefaultStereoBitRate;
    return {AacVoiceRate(sourceRate), channels, bitRate};
}

std::vector<uint8_t> EncodeAacVoice(CAudioFileDecoder& source, const AacVoiceFormat& format)
{
    CAacEncoder encoder(format, source.Path());
    // The player holds the decoded voice, 16-bit, in one 32-bit sized buffer.
    const uint64_t maxFrames = UINT32_MAX / (sizeof(int16_t) * static_cast<uint64_t>(format.nChannels));
    uint64_t frames = 0;
    source.Run(format.nSampleRate, format.nChannels,
               [&](const float* const* planes, int count)
               {
                   frames += static_cast<uint64_t>(count);
                   // Checked before the chunk is encoded, so an overlong voice stops the decoding
                   // at once; the exception leaves through source.Run.
                   if (frames > maxFrames)
                       throw CToolError(source.Path(),
                                        "voice too long for the player (over " +
                                            std::to_string(maxFrames / format.nSampleRate / 60) +
                                            " minutes at this rate)");
                   encoder.Add(planes, count);
               });
    // Known only after decoding has run. Without this check, a source with no samples would go on
    // to Finish and return a stream with no voice in it.
    if (frames == 0)
        throw CToolError(source.Path(), "no audio in the file");
    return encoder.Finish();
}
