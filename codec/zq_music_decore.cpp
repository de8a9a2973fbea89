#include "codec/zq_music_decore.h"

#include "codec/adif_header.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace
{
constexpr char kNotAacText[] = "Not an AAC stream (ADTS or ADIF header expected)";
constexpr char kDecoderText[] = "Failed to create the AAC decoder";

// ADTS frame header: syncword 0xFFF and layer 0 in the first 16 bits, then
// the sampling frequency index and the channel configuration.
constexpr size_t kAdtsHeaderBytes = 7;
// Channel configurations 1 to 7; 0 leaves the layout to an element of the
// stream, which is not read before decoding.
constexpr DWORD kAdtsChannels[] = {0, 1, 2, 3, 4, 5, 6, 8};
// An ADTS frame is never longer than its 13-bit length field says; a raw
// block of 8 channels takes at most 6144 bits per channel, less than that.
constexpr DWORD kMaxAdtsFrameBytes = 8191;

// What one open stream holds: the parser that cuts an ADTS stream into
// frames (none for the raw blocks of an ADIF stream), the decoder, and the
// format the open operation reported, which every decoded frame must keep.
struct MusicStream
{
    AVCodecParserContext* pParser = nullptr;
    bool bRawBlocks = false;
    // While set, the decoder's request for a frame buffer is refused and the
    // packet bytes left at that point are kept in nBytesLeft.
    bool bMeasuring = false;
    int nBytesLeft = -1;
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

// Hands the decoder its frame buffers; while measuring, notes the packet
// bytes left when the next raw block starts and stops it there, before it
// has read any of its bits.
int GetFrameBuffer(AVCodecContext* pContext, AVFrame* pFrame, int nFlags)
{
    auto* pStream = static_cast<MusicStream*>(pContext->opaque);
    if (!pStream->bMeasuring)
        return avcodec_default_get_buffer2(pContext, pFrame, nFlags);
    pStream->nBytesLeft = pFrame->pkt_size;
    return AVERROR_EXIT;
}

// Creates the decoder; an ADIF stream's raw blocks carry no format, so it
// is given the header's AudioSpecificConfig.
MusicStream* CreateStream(const std::vector<BYTE>& config)
{
    // Only FFmpeg's native AAC decoder: its output is planar float, which
    // the decode operation turns into 16-bit samples.
    const AVCodec* pCodec = avcodec_find_decoder_by_name("aac");
    auto* pStream = new (std::nothrow) MusicStream;
    if (pCodec == nullptr || pStream == nullptr)
    {
        delete pStream;
        return nullptr;
    }
    av_log_set_level(AV_LOG_QUIET);
    pStream->bRawBlocks = !config.empty();
    pStream->pParser = pStream->bRawBlocks ? nullptr : av_parser_init(AV_CODEC_ID_AAC);
    pStream->pContext = avcodec_alloc_context3(pCodec);
    pStream->pPacket = av_packet_alloc();
    pStream->pFrame = av_frame_alloc();
    if ((pStream->pParser == nullptr && !pStream->bRawBlocks) || pStream->pContext == nullptr ||
        pStream->pPacket == nullptr || pStream->pFrame == nullptr)
    {
        delete pStream;
        return nullptr;
    }
    AVCodecContext& context = *pStream->pContext;
    if (pStream->bRawBlocks)
    {
        context.extradata = static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (context.extradata == nullptr)
        {
            delete pStream;
            return nullptr;
        }
        std::memcpy(context.extradata, config.data(), config.size());
        context.extradata_size = static_cast<int>(config.size());
        context.opaque = pStream;
        context.get_buffer2 = GetFrameBuffer;
    }
    if (avcodec_open2(&context, pCodec, nullptr) < 0)
    {
        delete pStream;
        return nullptr;
    }
    return pStream;
}

int OpenStream(void** ppHandle, MusicStreamInfo* pInfo, char* pszError)
{
    CloseStream(ppHandle);
    const BYTE* pbHeader = pInfo->pHeaderBuffer;
    const DWORD cbHeader = pInfo->dwHeaderLength;
    MusicStream* pStream = nullptr;
    DWORD dwHeaderConsumed = 0;
    if (pbHeader != nullptr && StartsAsAdif(pbHeader, cbHeader))
    {
        AdifHeader header;
        if (const char* pszReason = ParseAdifHeader(pbHeader, cbHeader, header))
        {
            SetError(pszError, pszReason);
            return 1;
        }
        pStream = CreateStream(MakeAdifAudioSpecificConfig(pbHeader, header));
        if (pStream == nullptr)
        {
            SetError(pszError, kDecoderText);
            return 1;
        }
        pStream->dwSampleRate = header.dwSampleRate;
        pStream->dwChannels = header.dwChannels;
        // The raw blocks follow the header.
        dwHeaderConsumed = header.dwHeaderBytes;
    }
    else
    {
        if (pbHeader == nullptr || !StartsAsAdts(pbHeader, cbHeader))
        {
            SetError(pszError, kNotAacText);
            return 1;
        }
        const DWORD dwRateIndex = (pbHeader[2] >> 2) & 0x0F;
        const DWORD dwChannelConfig = ((pbHeader[2] & 0x01) << 2) | (pbHeader[3] >> 6);
        if (dwRateIndex >= std::size(kAacSampleRates) || dwChannelConfig == 0)
        {
            SetError(pszError, "Unsupported AAC stream format (sample rate or channel layout)");
            return 1;
        }
        pStream = CreateStream({});
        if (pStream == nullptr)
        {
            SetError(pszError, kDecoderText);
            return 1;
        }
        pStream->dwSampleRate = kAacSampleRates[dwRateIndex];
        pStream->dwChannels = kAdtsChannels[dwChannelConfig];
        // The parser reads the headers itself, frame by frame.
    }
    *ppHandle = pStream;
    pInfo->dwSampleRate = pStream->dwSampleRate;
    pInfo->dwChannels = pStream->dwChannels;
    pInfo->dwHeaderConsumed = dwHeaderConsumed;
    // A block that holds the longest frame lets every call give one.
    pInfo->dwBlockSize = std::max<DWORD>(pInfo->dwBlockSize, kMaxAdtsFrameBytes);
    return 0;
}

// Decodes the first frame of the packet into the caller's output buffer.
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

// libavcodec decodes a packet of several raw blocks one frame at a time and
// gives each frame the packet bytes left when its block starts. So the whole
// input goes in and the first block comes out; the second is stopped at its
// buffer request, before it reads a bit: the bytes left then tell what the
// first block used, and the stopped decode drops the rest of the packet,
// which the next call hands in again.
int DecodeRawBlock(MusicStream& stream, MusicBlockBuffers* pBlocks, char* pszError)
{
    const int cbInput = static_cast<int>(pBlocks->dwInputSize);
    const int nDecoded = DecodePacket(stream, pBlocks->pInput, cbInput, pBlocks, pszError);
    stream.bMeasuring = true;
    stream.nBytesLeft = 0;
    const int nResult = avcodec_receive_frame(stream.pContext, stream.pFrame);
    stream.bMeasuring = false;
    if (nDecoded != 0)
        return 1;
    // EAGAIN: the block took the whole packet (or all but zero padding).
    if ((nResult != AVERROR(EAGAIN) && nResult != AVERROR_EXIT) || stream.nBytesLeft < 0 ||
        stream.nBytesLeft >= cbInput)
    {
        av_frame_unref(stream.pFrame);
        pBlocks->dwOutputLength = 0;
        SetError(pszError, "The end of the AAC raw block could not be found");
        return 1;
    }
    pBlocks->dwConsumed = static_cast<DWORD>(cbInput - stream.nBytesLeft);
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
    if (pStream->bRawBlocks)
        return DecodeRawBlock(*pStream, pBlocks, pszError);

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
