#include "engine/zq_music_decore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace
{
constexpr char kNotAacText[] = "Not an AAC stream (ADTS header expected)";
constexpr char kAdifText[] = "ADIF AAC streams are not decoded; an ADTS stream is expected";

// ADTS frame header: syncword 0xFFF and layer 0 in the first 16 bits, then
// the sampling frequency index and the channel configuration.
constexpr size_t kAdtsHeaderBytes = 7;
constexpr DWORD kAdtsSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                      22050, 16000, 12000, 11025, 8000,  7350};
// Channel configurations 1 to 7; 0 leaves the layout to an element of the
// stream, which is not read before decoding.
constexpr DWORD kAdtsChannels[] = {0, 1, 2, 3, 4, 5, 6, 8};
// An ADTS frame is never longer than its 13-bit length field says.
constexpr DWORD kMaxAdtsFrameBytes = 8191;

// What one open stream holds: the parser that cuts the stream into frames,
// the decoder, and the format the open operation reported, which every
// decoded frame must keep.
struct MusicStream
{
    AVCodecParserContext* pParser = nullptr;
    AVCodecContext* pContext = nullptr;
    AVPacket* pPacket = nullptr;
    AVFrame* pFrame = nullptr;
    DWORD dwSampleRate = 0;
    DWORD dwChannels = 0;

    ~MusicStream()
    {
        av_frame_free(&pFrame);
        av_packet_free(&pPacket);
        avcodec_free_context(&pContext);
        if (pParser != nullptr)
            av_parser_close(pParser);
    }
};

void SetError(char* pszError, const char* pszText)
{
    if (pszError != nullptr)
    {
        std::snprintf(pszError, kMusicErrorTextChars, "%s", pszText);
    }
}

void SetAvError(char* pszError, const char* pszWhat, int nError)
{
    if (pszError == nullptr)
        return;
    char szCause[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(nError, szCause, sizeof(szCause));
    std::snprintf(pszError, kMusicErrorTextChars, "%s: %s", pszWhat, szCause);
}

bool StartsAsAdts(const BYTE* pbHeader, DWORD cbHeader)
{
    return cbHeader >= kAdtsHeaderBytes && pbHeader[0] == 0xFF && (pbHeader[1] & 0xF6) == 0xF0;
}

bool StartsAsAdif(const BYTE* pbHeader, DWORD cbHeader)
{
    return cbHeader >= 4 && std::memcmp(pbHeader, "ADIF", 4) == 0;
}

// A float sample of the decoder as a 16-bit one, clipped; NaN is silence.
int16_t ToPcm16(float fSample)
{
    if (!(fSample == fSample))
        return 0;
    const float fScaled = std::clamp(fSample * 32768.0f, -32768.0f, 32767.0f);
    return static_cast<int16_t>(std::lrintf(fScaled));
}

// Interleaves the decoder's planar float channels into 16-bit PCM.
void WritePcm16(const AVFrame& frame, int nChannels, int16_t* pOut)
{
    const int nSamples = frame.nb_samples;
    for (int c = 0; c < nChannels; ++c)
    {
        const auto* pIn = reinterpret_cast<const float*>(frame.extended_data[c]);
        for (int i = 0; i < nSamples; ++i)
            pOut[static_cast<size_t>(i) * nChannels + c] = ToPcm16(pIn[i]);
    }
}

void CloseStream(void** ppHandle)
{
    delete static_cast<MusicStream*>(*ppHandle);
    *ppHandle = nullptr;
}

int OpenStream(void** ppHandle, MusicStreamInfo* pInfo, char* pszError)
{
    CloseStream(ppHandle);
    const BYTE* pbHeader = pInfo->pHeaderBuffer;
    if (pbHeader != nullptr && StartsAsAdif(pbHeader, pInfo->dwHeaderLength))
    {
        SetError(pszError, kAdifText);
        return 1;
    }
    if (pbHeader == nullptr || !StartsAsAdts(pbHeader, pInfo->dwHeaderLength))
    {
        SetError(pszError, kNotAacText);
        return 1;
    }
    const DWORD dwRateIndex = (pbHeader[2] >> 2) & 0x0F;
    const DWORD dwChannelConfig = ((pbHeader[2] & 0x01) << 2) | (pbHeader[3] >> 6);
    if (dwRateIndex >= std::size(kAdtsSampleRates) || dwChannelConfig == 0)
    {
        SetError(pszError, "Unsupported AAC stream format (sample rate or channel layout)");
        return 1;
    }

    // Only FFmpeg's native AAC decoder: its output is planar float, which
    // the decode operation turns into 16-bit samples.
    const AVCodec* pCodec = avcodec_find_decoder_by_name("aac");
    auto* pStream = new (std::nothrow) MusicStream;
    if (pCodec == nullptr || pStream == nullptr)
    {
        delete pStream;
        SetError(pszError, "Failed to create the AAC decoder");
        return 1;
    }
    av_log_set_level(AV_LOG_QUIET);
    pStream->pParser = av_parser_init(AV_CODEC_ID_AAC);
    pStream->pContext = avcodec_alloc_context3(pCodec);
    pStream->pPacket = av_packet_alloc();
    pStream->pFrame = av_frame_alloc();
    if (pStream->pParser == nullptr || pStream->pContext == nullptr || pStream->pPacket == nullptr ||
        pStream->pFrame == nullptr || avcodec_open2(pStream->pContext, pCodec, nullptr) < 0)
    {
        delete pStream;
        SetError(pszError, "Failed to create the AAC decoder");
        return 1;
    }
    pStream->dwSampleRate = kAdtsSampleRates[dwRateIndex];
    pStream->dwChannels = kAdtsChannels[dwChannelConfig];
    *ppHandle = pStream;

    pInfo->dwSampleRate = pStream->dwSampleRate;
    pInfo->dwChannels = pStream->dwChannels;
    // The parser reads the headers itself, frame by frame.
    pInfo->dwHeaderConsumed = 0;
    // A block that holds the longest frame lets every call give one.
    pInfo->dwBlockSize = std::max<DWORD>(pInfo->dwBlockSize, kMaxAdtsFrameBytes);
    return 0;
}

// Decodes one parsed frame into the caller's output buffer.
int DecodePacket(MusicStream& stream, const uint8_t* pbFrame, int cbFrame, MusicBlockBuffers* pBlocks,
                 char* pszError)
{
    AVPacket& packet = *stream.pPacket;
    packet.data = const_cast<uint8_t*>(pbFrame);
    packet.size = cbFrame;
    int nResult = avcodec_send_packet(stream.pContext, &packet);
    av_packet_unref(&packet);
    if (nResult < 0)
    {
        SetAvError(pszError, "The AAC frame could not be decoded", nResult);
        return 1;
    }
    nResult = avcodec_receive_frame(stream.pContext, stream.pFrame);
    if (nResult == AVERROR(EAGAIN))
        return 0;
    if (nResult < 0)
    {
        SetAvError(pszError, "The AAC frame could not be decoded", nResult);
        return 1;
    }
    const AVFrame& frame = *stream.pFrame;
    const int nChannels = frame.ch_layout.nb_channels;
    if (static_cast<DWORD>(nChannels) != stream.dwChannels ||
        static_cast<DWORD>(frame.sample_rate) != stream.dwSampleRate)
    {
        av_frame_unref(stream.pFrame);
        SetError(pszError, "The AAC stream changed its channel count or sample rate");
        return 1;
    }
    // The decoder refuses a frame that does not fit the caller's output
    // buffer, so nothing is written past it.
    const uint64_t cbOutput = static_cast<uint64_t>(frame.nb_samples) * nChannels * sizeof(int16_t);
    if (frame.format != AV_SAMPLE_FMT_FLTP || frame.nb_samples < 0 ||
        cbOutput > static_cast<uint64_t>(stream.dwChannels) * kMusicOutputBytesPerChannel)
    {
        av_frame_unref(stream.pFrame);
        SetError(pszError, "The AAC frame does not fit the output buffer");
        return 1;
    }
    WritePcm16(frame, nChannels, reinterpret_cast<int16_t*>(pBlocks->pOutput));
    pBlocks->dwOutputLength = static_cast<DWORD>(cbOutput);
    av_frame_unref(stream.pFrame);
    return 0;
}

int DecodeFrame(void* pHandle, MusicBlockBuffers* pBlocks, char* pszError)
{
    auto* pStream = static_cast<MusicStream*>(pHandle);
    if (pStream == nullptr)
    {
        SetError(pszError, "The AAC stream is not open");
        return 1;
    }
    pBlocks->dwOutputLength = 0;
    pBlocks->dwConsumed = 0;
    if (pBlocks->pInput == nullptr || pBlocks->pOutput == nullptr || pBlocks->dwInputSize == 0)
    {
        SetError(pszError, "No AAC data to decode");
        return 1;
    }

    // The parser takes input until it has a whole frame; bytes of a frame
    // that does not end in this block stay with it for the next call. At
    // most one frame is decoded per call.
    DWORD cbUsed = 0;
    while (cbUsed < pBlocks->dwInputSize)
    {
        uint8_t* pbFrame = nullptr;
        int cbFrame = 0;
        const int cbTaken = av_parser_parse2(
            pStream->pParser, pStream->pContext, &pbFrame, &cbFrame, pBlocks->pInput + cbUsed,
            static_cast<int>(pBlocks->dwInputSize - cbUsed), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (cbTaken < 0 || static_cast<DWORD>(cbTaken) > pBlocks->dwInputSize - cbUsed)
        {
            SetError(pszError, "No AAC frame found");
            return 1;
        }
        cbUsed += static_cast<DWORD>(cbTaken);
        if (cbFrame > 0)
        {
            pBlocks->dwConsumed = cbUsed;
            return DecodePacket(*pStream, pbFrame, cbFrame, pBlocks, pszError);
        }
        if (cbTaken == 0)
            break;
    }
    // A block holds at least the longest frame, so one without a whole
    // frame is no AAC stream (or the cut end of one).
    SetError(pszError, "No AAC frame found");
    return 1;
}
} // namespace

int ZQMusicDecore(void** ppHandle, int nOperation, void* pRecord, char* pszError)
{
    if (ppHandle == nullptr)
    {
        SetError(pszError, "No stream handle");
        return 1;
    }
    switch (nOperation)
    {
    case kMusicOpen:
        if (pRecord == nullptr)
        {
            SetError(pszError, "No stream record");
            return 1;
        }
        return OpenStream(ppHandle, static_cast<MusicStreamInfo*>(pRecord), pszError);
    case kMusicDecode:
        if (pRecord == nullptr)
        {
            SetError(pszError, "No block record");
            return 1;
        }
        return DecodeFrame(*ppHandle, static_cast<MusicBlockBuffers*>(pRecord), pszError);
    case kMusicClose:
        CloseStream(ppHandle);
        return 0;
    default:
        SetError(pszError, "Unknown operation");
        return 1;
    }
}
