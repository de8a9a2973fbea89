/*
 * Feeds the voice to the encoder in step with the pictures. WriteUntil and Finish turn a time or
 * the remaining length into a count of input frames, Convert passes these through the resampler
 * into a FIFO, and EncodeFifo cuts the FIFO into frames of the size the encoder wants. m_nConsumed
 * counts input frames at the voice's rate, while m_nPts counts output samples at the encoder's
 * rate, so the two must not be mixed.
 */
#include "tools/export/audio_track.h"

#include "tools/export/movie_error.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{

// Samples a frame holds when the encoder takes any count.
constexpr int kVariableFrameSamples = 1024;

// WAVE PCM is unsigned at 8 bits and signed at 16, hence U8 and S16. Both are interleaved formats,
// so Convert can pass a single input pointer even for stereo.
AVSampleFormat InputSampleFormat(const WAVEFORMATEX& format)
{
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.nChannels < 1 || format.nChannels > 2)
        return AV_SAMPLE_FMT_NONE;
    if (format.wBitsPerSample == 8)
        return AV_SAMPLE_FMT_U8;
    if (format.wBitsPerSample == 16)
        return AV_SAMPLE_FMT_S16;
    return AV_SAMPLE_FMT_NONE;
}

} // namespace

int EncoderSampleRate(const AVCodec* pCodec, int nRate)
{
    // The list ends with a zero; a null list means the encoder names no limits.
    const int* rates = pCodec->supported_samplerates;
    if (!rates)
        return nRate;
    int above = 0;
    int highest = 0;
    for (; *rates; ++rates)
    {
        if (*rates == nRate)
            return nRate;
        // Keeps the lowest rate above nRate whatever the list's order. With 48000, 24000 and 16000
        // listed, 22050 gives 24000, while 96000 has nothing above it and gives 48000.
        if (*rates > nRate && (above == 0 || *rates < above))
            above = *rates;
        highest = std::max(highest, *rates);
    }
    return above ? above : highest;
}

// m_voice copies only the pointers, so the format and the sample bytes must outlive the track.
CAudioTrack::CAudioTrack(AVFormatContext* pMuxer, const char* szEncoder, const VoiceSamples& voice)
    : CEncodedTrack(pMuxer, szEncoder), m_voice(voice), m_frame(av_frame_alloc())
{
    const AVSampleFormat inputFormat = InputSampleFormat(*voice.pFormat);
    if (inputFormat == AV_SAMPLE_FMT_NONE || voice.pFormat->nSamplesPerSec == 0)
        throw CMovieError("the voice's sample layout cannot be encoded");
    const int inputRate = int(voice.pFormat->nSamplesPerSec);

    AVCodecContext* encoder = Encoder();
    encoder->sample_fmt = m_pCodec->sample_fmts ? m_pCodec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = EncoderSampleRate(m_pCodec, inputRate);
    av_channel_layout_default(&encoder->ch_layout, voice.pFormat->nChannels);
    // One tick is one output sample, which lets EncodeFifo use a plain sample count as the
    // timestamp.
    encoder->time_base = AVRational{1, encoder->sample_rate};
    Open(nullptr);

    // frame_size is set by opening the encoder, so this must come after Open.
    m_nFrameSize = (m_pCodec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || encoder->frame_size <= 0
                       ? kVariableFrameSamples
                       : encoder->frame_size;
    SwrContext* resampler = nullptr;
    // Both sides have the same channel layout: only the sample format and the rate can change.
    CheckAv(swr_alloc_set_opts2(&resampler, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                                &encoder->ch_layout, inputFormat, inputRate, 0, nullptr),
            "cannot set up the sound conversion");
    m_resampler.reset(resampler);
    CheckAv(swr_init(resampler), "cannot set up the sound conversion");
    m_fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, m_nFrameSize));
    if (!m_fifo || !m_frame)
        throw std::bad_alloc();
}

void CAudioTrack::Convert(size_t nInputFrames)
{
    AVCodecContext* encoder = Encoder();
    const int inputCount = int(nInputFrames);
    // An upper bound that includes samples the resampler still holds from earlier calls, so the
    // scratch frame is large enough for whatever comes out.
    const int room = swr_get_out_samples(m_resampler.get(), inputCount);
    CheckAv(room, "sound conversion failed");
    if (room == 0)
        return;
    CheckAv(av_audio_fifo_realloc(m_fifo.get(), av_audio_fifo_size(m_fifo.get()) + room), "out of memory");
    // Converted straight into a frame-sized scratch buffer, then queued.
    AvFramePtr scratch(av_frame_alloc());
    if (!scratch)
        throw std::bad_alloc();
    scratch->format = encoder->sample_fmt;
    scratch->nb_samples = room;
    CheckAv(av_channel_layout_copy(&scratch->ch_layout, &encoder->ch_layout), "out of memory");
    CheckAv(av_frame_get_buffer(scratch.get(), 0), "out of memory");
    // An input frame spans nBlockAlign bytes: in 16-bit stereo, frame 1000 starts at byte 4000.
    // With no input the pointer stays null, which tells swr_convert to flush what it holds.
    const uint8_t* input =
        nInputFrames ? m_voice.pBytes + m_nConsumed * m_voice.pFormat->nBlockAlign : nullptr;
    const int converted =
        swr_convert(m_resampler.get(), scratch->data, room, input ? &input : nullptr, inputCount);
    CheckAv(converted, "sound conversion failed");
    m_nConsumed += nInputFrames;
    if (converted > 0)
        CheckAv(av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(scratch->data), converted),
                "out of memory");
}

// Leaves a remainder smaller than a frame queued unless bFinal is set. With a frame size of 1024
// and 2500 samples queued, a final call makes frames of 1024, 1024 and 452 with timestamps 0, 1024
// and 2048 when starting from zero.
void CAudioTrack::EncodeFifo(bool bFinal)
{
    AVCodecContext* encoder = Encoder();
    while (av_audio_fifo_size(m_fifo.get()) >= m_nFrameSize ||
           (bFinal && av_audio_fifo_size(m_fifo.get()) > 0))
    {
        const int count = std::min(m_nFrameSize, av_audio_fifo_size(m_fifo.get()));
        // The encoder may still hold a reference to the last buffer, so each round gets a new one.
        // Unref also resets the fields, which is why they are all set again.
        av_frame_unref(m_frame.get());
        m_frame->format = encoder->sample_fmt;
        m_frame->nb_samples = count;
        m_frame->sample_rate = encoder->sample_rate;
        CheckAv(av_channel_layout_copy(&m_frame->ch_layout, &encoder->ch_layout), "out of memory");
        CheckAv(av_frame_get_buffer(m_frame.get(), 0), "out of memory");
        CheckAv(av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_frame->data), count),
                "sound conversion failed");
        m_frame->pts = m_nPts;
        m_nPts += count;
        Encode(m_frame.get());
    }
}

void CAudioTrack::WriteUntil(double dSeconds)
{
    // Rounds up so the sound reaches at least dSeconds: 0.05 s at 22050 Hz is 1102.5, so 1103
    // frames. The time counts from the voice's start, so one already passed converts nothing more.
    const double wanted = std::ceil(std::max(dSeconds, 0.0) * m_voice.pFormat->nSamplesPerSec);
    // Compared as double before the cast, so a time far past the end becomes the voice's length
    // and not an overflowing size.
    const size_t target = wanted >= double(m_voice.nFrames) ? m_voice.nFrames : size_t(wanted);
    if (target > m_nConsumed)
        Convert(target - m_nConsumed);
    EncodeFifo(false);
}

// The order matters: the remaining input, then the resampler's tail, then the short last frame,
// then the null that drains the encoder. The encoder takes no frames after that, so this must be
// the last call on the track.
void CAudioTrack::Finish()
{
    if (m_voice.nFrames > m_nConsumed)
        Convert(m_voice.nFrames - m_nConsumed);
    // What the resampler still holds.
    Convert(0);
    EncodeFifo(true);
    Encode(nullptr);
}
