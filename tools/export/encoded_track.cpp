/*
 * Carries frames through one encoder into a muxer shared with other streams. A derived track sets
 * up the context from the constructor, calls Open once, then calls Encode for each frame and a
 * last time with null. The muxer's header has to be written between Open and the first Encode,
 * since packets go straight to the muxer.
 */
#include "tools/export/encoded_track.h"

#include "tools/export/movie_error.h"

CEncodedTrack::CEncodedTrack(AVFormatContext* pMuxer, const char* szEncoder)
    : m_pMuxer(pMuxer), m_strName(szEncoder), m_packet(av_packet_alloc())
{
    m_pCodec = avcodec_find_encoder_by_name(szEncoder);
    if (!m_pCodec)
        throw CMovieError("no " + m_strName + " encoder in this FFmpeg");
    m_encoder.reset(avcodec_alloc_context3(m_pCodec));
    if (!m_encoder || !m_packet)
        throw std::bad_alloc();
}

void CEncodedTrack::Open(AVDictionary* pOptions)
{
    AVCodecContext* encoder = m_encoder.get();
    // Such containers keep the codec's setup data in their header; the flag only works if set
    // before the encoder is opened.
    if (m_pMuxer->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(encoder, m_pCodec, &pOptions);
    // avcodec_open2 leaves the options it did not use in the dictionary. Freed before the check,
    // so a throw does not leak them.
    av_dict_free(&pOptions);
    CheckAv(opened, "cannot open the " + m_strName + " encoder");
    m_pStream = avformat_new_stream(m_pMuxer, nullptr);
    if (!m_pStream)
        throw std::bad_alloc();
    m_pStream->time_base = encoder->time_base;
    CheckAv(avcodec_parameters_from_context(m_pStream->codecpar, encoder),
            "cannot set up the " + m_strName + " stream");
}

void CEncodedTrack::Encode(const AVFrame* pFrame)
{
    AVCodecContext* encoder = m_encoder.get();
    CheckAv(avcodec_send_frame(encoder, pFrame), m_strName + " encoding failed");
    for (;;)
    {
        const int got = avcodec_receive_packet(encoder, m_packet.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return;
        CheckAv(got, m_strName + " encoding failed");
        // The muxer may replace the stream's time base when it writes the header, so it is read
        // anew for each packet. From 1/48000 to 1/1000, timestamp 1024 becomes 21.
        av_packet_rescale_ts(m_packet.get(), encoder->time_base, m_pStream->time_base);
        m_packet->stream_index = m_pStream->index;
        // Takes the packet's reference, whatever the result.
        CheckAv(av_interleaved_write_frame(m_pMuxer, m_packet.get()), "cannot write");
    }
}

void CheckAv(int status, const std::string& what)
{
    // Zero and positive results pass, so calls that return a count can be checked too.
    if (status < 0)
        throw CMovieError(what + ": " + AvErrorText(status));
}
