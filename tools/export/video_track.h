// The movie's picture stream: H.264 or VP9 at a constant quality, 4:2:0,
// one frame every 1/fps seconds, tagged as BT.601 video range, which is
// what the BGRA to YUV conversion produces.
#pragma once

#include "tools/export/encoded_track.h"

#include <cstdint>
#include <string>

struct VideoSettings
{
    int nWidth;
    int nHeight;
    int nFps;
    int nCrf;
    std::string strPreset; // x264's speed preset name
};

class CVideoTrack : public CEncodedTrack
{
public:
    CVideoTrack(AVFormatContext* pMuxer, const char* szEncoder, const VideoSettings& settings);

    // The encoder's pixel format, for the frames handed to Write.
    static constexpr AVPixelFormat kPixelFormat = AV_PIX_FMT_YUV420P;

    // Encodes the next frame; its time is its index over the frame rate.
    void Write(AVFrame* pFrame);
    void Finish() { Encode(nullptr); }
    int64_t FramesWritten() const { return m_nFrames; }

private:
    int64_t m_nFrames = 0;
};

// A frame buffer of the encoder's size and pixel format; throws bad_alloc.
AvFramePtr NewVideoFrame(int width, int height);

// libvpx's speed for an x264 preset name: its nearest match of cpu-used.
int Vp9SpeedForPreset(const std::string& preset);

// Whether name is one of x264's speed presets.
bool IsVideoPreset(const std::string& name);
