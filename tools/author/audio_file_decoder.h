// Any common audio file (WAV, MP3, FLAC, Ogg, ...) held in memory, decoded
// with FFmpeg's libraries and handed on as planar float samples in the rate
// and channel count the caller asks for. The file is read from memory only:
// no protocol is allowed, every file a demuxer would open itself is refused,
// and only the demuxers of recordings are tried (WAV, W64, AIFF, CAF, AU,
// MP3, FLAC, Ogg, AAC, MP4/MOV/M4A, Matroska/WebM, AMR, WavPack, APE, ASF),
// so playlists and lists of files are never read as recordings.
#pragma once

#include "tools/common/av_handles.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CAudioFileDecoder
{
public:
    // planes[c] holds frames samples of channel c.
    using Sink = std::function<void(const float* const* planes, int frames)>;

    // Finds the file's audio stream and opens its decoder. Throws
    // CToolError naming path.
    CAudioFileDecoder(const std::vector<uint8_t>& bytes, std::string path);
    // The decoder reads the bytes it is given while it lives, so it never
    // takes a temporary.
    CAudioFileDecoder(std::vector<uint8_t>&& bytes, std::string path) = delete;
    ~CAudioFileDecoder();

    CAudioFileDecoder(const CAudioFileDecoder&) = delete;
    CAudioFileDecoder& operator=(const CAudioFileDecoder&) = delete;

    int SourceRate() const { return m_decoder->sample_rate; }
    int SourceChannels() const { return m_decoder->ch_layout.nb_channels; }
    const std::string& Path() const { return m_strPath; }

    // Decodes the whole stream, resampled and remixed to rate and channels,
    // into sink. Throws CToolError.
    void Run(int rate, int channels, const Sink& sink);

private:
    struct MemoryInput
    {
        const std::vector<uint8_t>* pBytes;
        int64_t nAt;
    };
    static int ReadMemory(void* opaque, uint8_t* buffer, int size);
    static int64_t SeekMemory(void* opaque, int64_t offset, int whence);

    void Convert(const AVFrame* frame, const Sink& sink);
    // Resamples frames samples (none to drain) into sink; the samples made.
    int Push(const uint8_t** in, int frames, const Sink& sink);
    void Drain(const Sink& sink);

    std::string m_strPath;
    MemoryInput m_input;
    AvIoContextPtr m_io;
    AvFormatInputPtr m_format;
    AvCodecContextPtr m_decoder;
    int m_nStream = -1;
    SwrContextPtr m_resampler;
    // The first frame's format, which the resampler was made for.
    int m_nInRate = 0;
    int m_nInChannels = 0;
    int m_nInFormat = 0;
    int m_nOutRate = 0;
    int m_nOutChannels = 0;
    std::vector<std::vector<float>> m_planes;
};
