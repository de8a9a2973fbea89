// One stream of a movie: its encoder and the muxer's stream it feeds. The
// video and audio tracks build on it.
#pragma once

#include "tools/common/av_handles.h"

#include <string>

class CEncodedTrack
{
public:
    CEncodedTrack(const CEncodedTrack&) = delete;
    CEncodedTrack& operator=(const CEncodedTrack&) = delete;

    AVCodecContext* Encoder() const { return m_encoder.get(); }
    AVStream* Stream() const { return m_pStream; }

protected:
    // Finds the encoder by name and gives it a context; throws CMovieError
    // when this FFmpeg has no such encoder.
    CEncodedTrack(AVFormatContext* pMuxer, const char* szEncoder);
    ~CEncodedTrack() = default;

    // Opens the encoder with its options (consumed) and makes the stream.
    void Open(AVDictionary* pOptions);
    // Sends a frame (null to flush) and writes every packet that comes out.
    void Encode(const AVFrame* pFrame);

    const AVCodec* m_pCodec = nullptr;

private:
    AVFormatContext* m_pMuxer;
    std::string m_strName;
    AvCodecContextPtr m_encoder;
    AvPacketPtr m_packet;
    AVStream* m_pStream = nullptr;
};

// Throws CMovieError "what: FFmpeg's reason" when status is an error.
void CheckAv(int status, const std::string& what);
