// The movie's sound stream: the voice as decoded, converted to the
// encoder's sample format, and resampled only when the encoder does not
// take the voice's own rate. Encoded a piece at a time as the pictures
// advance, so the muxer can interleave the two.
#pragma once

#include "audio/zq_wave.h"
#include "tools/export/encoded_track.h"

#include <cstddef>
#include <cstdint>

// Interleaved PCM frames of 8 or 16 bits, one or two channels.
struct VoiceSamples
{
    const WAVEFORMATEX* pFormat = nullptr;
    const uint8_t* pBytes = nullptr;
    size_t nFrames = 0;
};

class CAudioTrack : public CEncodedTrack
{
public:
    // Throws CMovieError for a voice layout the exporter does not take.
    CAudioTrack(AVFormatContext* pMuxer, const char* szEncoder, const VoiceSamples& voice);

    // Encodes the voice up to dSeconds from its start.
    void WriteUntil(double dSeconds);
    // Encodes the rest of the voice and drains the encoder.
    void Finish();

private:
    void Convert(size_t nInputFrames);
    void EncodeFifo(bool bFinal);

    VoiceSamples m_voice;
    size_t m_nConsumed = 0;
    int64_t m_nPts = 0;
    int m_nFrameSize = 0;
    SwrContextPtr m_resampler;
    AudioFifoPtr m_fifo;
    AvFramePtr m_frame;
};

// The rate the encoder takes closest to nRate: nRate itself when listed (or
// when the encoder lists none), else the lowest above it, else the highest.
int EncoderSampleRate(const AVCodec* pCodec, int nRate);
