#include "engine/zq_music_decore.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <neaacdec.h>
#include <new>

namespace
{
constexpr char kNotAacText[] = "Not an AAC stream (ADTS or ADIF header expected)";

// What one open stream holds: the decoder and the format the open operation
// reported, which every decoded frame must keep.
struct MusicStream
{
    NeAACDecHandle hDecoder = nullptr;
    DWORD dwSampleRate = 0;
    DWORD dwChannels = 0;
};

void SetError(char* pszError, const char* pszText)
{
    if (pszError != nullptr)
    {
        std::snprintf(pszError, kMusicErrorTextChars, "%s", pszText);
    }
}

// Whether the stream starts with an ADTS frame header (syncword 0xFFF,
// layer 0) or the ADIF header tag. The decoder would take anything else for
// raw frames of a default format.
bool StartsAsAdtsOrAdif(const BYTE* pbHeader, DWORD cbHeader)
{
    if (cbHeader >= 2 && pbHeader[0] == 0xFF && (pbHeader[1] & 0xF6) == 0xF0)
    {
        return true;
    }
    return cbHeader >= 4 && std::memcmp(pbHeader, "ADIF", 4) == 0;
}

void CloseStream(void** ppHandle)
{
    auto* pStream = static_cast<MusicStream*>(*ppHandle);
    if (pStream != nullptr)
    {
        NeAACDecClose(pStream->hDecoder);
        delete pStream;
        *ppHandle = nullptr;
    }
}

int OpenStream(void** ppHandle, MusicStreamInfo* pInfo, char* pszError)
{
    CloseStream(ppHandle);
    if (pInfo->pHeaderBuffer == nullptr || !StartsAsAdtsOrAdif(pInfo->pHeaderBuffer, pInfo->dwHeaderLength))
    {
        SetError(pszError, kNotAacText);
        return 1;
    }

    NeAACDecHandle hDecoder = NeAACDecOpen();
    if (hDecoder == nullptr)
    {
        SetError(pszError, "Failed to create the AAC decoder");
        return 1;
    }
    NeAACDecConfigurationPtr pConfig = NeAACDecGetCurrentConfiguration(hDecoder);
    pConfig->outputFormat = FAAD_FMT_16BIT;
    if (NeAACDecSetConfiguration(hDecoder, pConfig) == 0)
    {
        NeAACDecClose(hDecoder);
        SetError(pszError, "Failed to configure the AAC decoder");
        return 1;
    }

    unsigned long ulSampleRate = 0;
    unsigned char nChannels = 0;
    const long lConsumed =
        NeAACDecInit(hDecoder, pInfo->pHeaderBuffer, pInfo->dwHeaderLength, &ulSampleRate, &nChannels);
    if (lConsumed < 0 || static_cast<unsigned long>(lConsumed) > pInfo->dwHeaderLength || ulSampleRate == 0 ||
        nChannels == 0)
    {
        NeAACDecClose(hDecoder);
        SetError(pszError, kNotAacText);
        return 1;
    }

    auto* pStream = new (std::nothrow) MusicStream;
    if (pStream == nullptr)
    {
        NeAACDecClose(hDecoder);
        SetError(pszError, "Out of memory");
        return 1;
    }
    pStream->hDecoder = hDecoder;
    pStream->dwSampleRate = static_cast<DWORD>(ulSampleRate);
    pStream->dwChannels = nChannels;
    *ppHandle = pStream;

    pInfo->dwSampleRate = pStream->dwSampleRate;
    pInfo->dwChannels = pStream->dwChannels;
    pInfo->dwHeaderConsumed = static_cast<DWORD>(lConsumed);
    // A frame may take up to FAAD_MIN_STREAMSIZE bytes per channel; a block
    // always holds a whole one.
    pInfo->dwBlockSize = std::max<DWORD>(pInfo->dwBlockSize, FAAD_MIN_STREAMSIZE * pStream->dwChannels);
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

    // The decoder refuses a frame that does not fit the caller's output
    // buffer, so nothing is written past it.
    const unsigned long cbOutput =
        static_cast<unsigned long>(pStream->dwChannels) * kMusicOutputBytesPerChannel;
    void* pOutput = pBlocks->pOutput;
    NeAACDecFrameInfo frameInfo{};
    NeAACDecDecode2(pStream->hDecoder, &frameInfo, pBlocks->pInput, pBlocks->dwInputSize, &pOutput, cbOutput);
    if (frameInfo.error != 0)
    {
        SetError(pszError, NeAACDecGetErrorMessage(frameInfo.error));
        return 1;
    }
    if (frameInfo.bytesconsumed == 0 || frameInfo.bytesconsumed > pBlocks->dwInputSize)
    {
        SetError(pszError, "No AAC frame found");
        return 1;
    }
    if (frameInfo.samples > 0 &&
        (frameInfo.channels != pStream->dwChannels || frameInfo.samplerate != pStream->dwSampleRate))
    {
        SetError(pszError, "The AAC stream changed its channel count or sample rate");
        return 1;
    }
    pBlocks->dwOutputLength = static_cast<DWORD>(frameInfo.samples * sizeof(int16_t));
    pBlocks->dwConsumed = static_cast<DWORD>(frameInfo.bytesconsumed);
    return 0;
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
