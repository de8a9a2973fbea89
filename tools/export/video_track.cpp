#include "tools/export/video_track.h"

#include <cstring>
#include <string>

namespace
{

// x264's presets, fastest first, with libvpx's "good" speeds beside them
// (cpu-used 0 is its slowest and best, 5 its fastest at that deadline).
struct PresetSpeed
{
    const char* szName;
    int nVp9Speed;
};
constexpr PresetSpeed kPresets[] = {
    {"ultrafast", 5}, {"superfast", 5}, {"veryfast", 5}, {"faster", 4},   {"fast", 3},
    {"medium", 2},    {"slow", 1},      {"slower", 0},   {"veryslow", 0}, {"placebo", 0},
};

const PresetSpeed* FindPreset(const std::string& name)
{
    for (const PresetSpeed& preset : kPresets)
    {
        if (name == preset.szName)
            return &preset;
    }
    return nullptr;
}

} // namespace

bool IsVideoPreset(const std::string& name)
{
    return FindPreset(name) != nullptr;
}

int Vp9SpeedForPreset(const std::string& name)
{
    const PresetSpeed* preset = FindPreset(name);
    // An unknown name gets the speed of the third row, veryfast. The row is picked by position, so
    // reordering the table changes this fallback.
    return preset ? preset->nVp9Speed : kPresets[2].nVp9Speed;
}

CVideoTrack::CVideoTrack(AVFormatContext* pMuxer, const char* szEncoder, const VideoSettings& settings)
    : CEncodedTrack(pMuxer, szEncoder)
{
    AVCodecContext* encoder = Encoder();
    encoder->width = settings.nWidth;
    encoder->height = settings.nHeight;
    encoder->time_base = AVRational{1, settings.nFps};
    encoder->framerate = AVRational{settings.nFps, 1};
    encoder->pix_fmt = kPixelFormat;
    encoder->sample_aspect_ratio = AVRational{1, 1};
    encoder->color_range = AVCOL_RANGE_MPEG;
    encoder->colorspace = AVCOL_SPC_SMPTE170M;
    encoder->color_primaries = AVCOL_PRI_SMPTE170M;
    encoder->color_trc = AVCOL_TRC_SMPTE170M;

    // The encoder's own threads, sized by the encoder to the cores it may
    // run on, beside the frame workers.
    encoder->thread_count = 0;
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "crf", settings.nCrf, 0);
    if (std::strcmp(m_pCodec->name, "libx264") == 0)
    {
        av_dict_set(&options, "preset", settings.strPreset.c_str(), 0);
    }
    else
    {
        // libvpx: constant quality needs the bit-rate cap off; rows in
        // parallel so it keeps up with the renderer.
        encoder->bit_rate = 0;
        av_dict_set(&options, "deadline", "good", 0);
        av_dict_set_int(&options, "cpu-used", Vp9SpeedForPreset(settings.strPreset), 0);
        av_dict_set_int(&options, "row-mt", 1, 0);
    }
    Open(options);
    Stream()->avg_frame_rate = encoder->framerate;
}

void CVideoTrack::Write(AVFrame* pFrame)
{
    // The stamp goes into the caller's frame, which must not be null. The first frame gets 0.
    pFrame->pts = m_nFrames++;
    Encode(pFrame);
}

AvFramePtr NewVideoFrame(int width, int height)
{
    AvFramePtr frame(av_frame_alloc());
    if (!frame)
        throw std::bad_alloc();
    frame->format = CVideoTrack::kPixelFormat;
    frame->width = width;
    frame->height = height;
    // The buffer is sized from the format, width and height, so they are set first; 0 lets FFmpeg
    // choose the alignment.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        throw std::bad_alloc();
    return frame;
}
