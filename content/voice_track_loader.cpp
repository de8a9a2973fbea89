// The script's voice chunk "wac": the 40-byte header and the coded data,
// decoded into the attached voice wave. Delta and CELP tracks decode in
// memory; AMR and music tracks go through two temporary files of the run
// folder and a converter, and both files are deleted again on every path.
#include "audio/standard_formats.h"
#include "audio/zq_wave.h"
#include "codec/amr_voice_converter.h"
#include "codec/celp_decoder.h"
#include "codec/delta_voice_decoder.h"
#include "codec/music_converter.h"
#include "content/chunk_file.h"
#include "content/content_store.h"
#include "content/script_loader.h"
#include "platform/file.h"
#include "platform/heap.h"
#include "platform/temp_files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace
{
constexpr DWORD kVoiceHeaderBytes = sizeof(VoiceTrackHeader);
constexpr DWORD kCelpFrameOutputBytes = kCelpFrameSamples * sizeof(int16_t);

// Reads up to cbCount bytes; an input/output error counts as nothing read.
UINT ReadPayload(CChunkFile& file, void* pDestination, UINT cbCount)
{
    try
    {
        return file.Read(pDestination, cbCount);
    }
    catch (const CFileException&)
    {
        return 0;
    }
}

// Bytes left between the reader's position and the end of its file.
uint64_t BytesLeft(const CChunkFile& file)
{
    try
    {
        const uint64_t cbLength = file.GetLength();
        const uint64_t cbPosition = file.GetPosition();
        return cbLength > cbPosition ? cbLength - cbPosition : 0;
    }
    catch (const CFileException&)
    {
        return 0;
    }
}

// The fields the delta decoder needs to make sense of a track.
bool DeltaParamsWellFormed(const DeltaCodecParams& params)
{
    return params.codeBits >= 1 && params.codeBits <= 4 &&
           (params.outputBits == 8 || params.outputBits == 16) && params.sampleRate >= 0 &&
           params.dataSize >= 0 && params.sampleCount >= 0;
}

// Writes the coded data to a temporary file, converts it into a second one
// and loads that into the wave. Both files are gone when it returns or
// throws, so the run folder can be removed later.
template <class Converter, class... ConverterArgs>
BOOL ConvertThroughFiles(CScriptLoader& loader, const char* pszCodedPrefix, const BYTE* pbData, DWORD cbData,
                         CZQWave* pWave, ConverterArgs&&... converterArgs)
{
    char szCoded[MAX_PATH] = {};
    char szWave[MAX_PATH] = {};
    loader.MakeTempFile(szCoded, pszCodedPrefix, nullptr);
    try
    {
        loader.MakeTempFile(szWave, "wv", nullptr);
    }
    catch (...)
    {
        DeleteFileA(szCoded);
        throw;
    }

    CFile coded;
    CFileException openError;
    if (!coded.Open(szCoded, CFile::modeCreate | CFile::modeWrite, &openError))
    {
        DeleteFileA(szCoded);
        DeleteFileA(szWave);
        throw openError;
    }
    try
    {
        coded.Write(pbData, cbData);
        coded.Close();
    }
    catch (const CFileException&)
    {
        DeleteFileA(szCoded);
        DeleteFileA(szWave);
        return FALSE;
    }

    Converter converter(std::forward<ConverterArgs>(converterArgs)...);
    const bool bLoaded = converter.SetSource(szCoded) && converter.Convert(szWave) &&
                         pWave->Load(szWave, 0, kAllSizes, nullptr) != 0;
    DeleteFileA(szCoded);
    DeleteFileA(szWave);
    return bLoaded ? TRUE : FALSE;
}
} // namespace

BOOL CScriptLoader::LoadVoiceTrack(const ChunkHeader* header, CChunkFile* file)
{
    if (header == nullptr || file == nullptr || m_pTracks == nullptr)
    {
        return FALSE;
    }
    VoiceTrackHeader track{};
    const bool bWholeHeader = ReadPayload(*file, &track, kVoiceHeaderBytes) == kVoiceHeaderBytes;
    if (static_cast<uint64_t>(header->dwSize) != static_cast<uint64_t>(track.dataSize) + kVoiceHeaderBytes)
    {
        return FALSE;
    }
    if (!bWholeHeader)
    {
        return FALSE;
    }
    // A size the file cannot hold fails before anything of that size is
    // allocated.
    if (track.dataSize > BytesLeft(*file))
    {
        return FALSE;
    }
    const HeapBlockPtr data = AllocHeapBlock(track.dataSize);
    if (!data || ReadPayload(*file, data.get(), track.dataSize) != track.dataSize)
    {
        return FALSE;
    }

    CZQWave* pWave = &m_pTracks->voiceWave;
    switch (track.codec)
    {
    case VoiceCodecType::Celp:
        return LoadCelpVoice(track, data.get(), pWave);
    case VoiceCodecType::Music:
        return LoadMusicVoice(track, data.get(), pWave);
    case VoiceCodecType::Amr:
        return LoadAmrVoice(track, data.get(), pWave);
    case VoiceCodecType::Delta:
        return LoadDeltaVoice(track, data.get(), pWave);
    default:
        return FALSE;
    }
}

BOOL CScriptLoader::LoadDeltaVoice(const VoiceTrackHeader& header, const BYTE* data, CZQWave* wave)
{
    DeltaCodecParams params = header.deltaParams;
    if (!DeltaParamsWellFormed(params))
    {
        return FALSE;
    }
    // The codes never extend past the track's data.
    params.dataSize = static_cast<LONG>(std::min<int64_t>(params.dataSize, header.dataSize));

    DeltaVoiceDecoder decoder;
    decoder.SetData(data, &params);
    decoder.Prepare();
    const int cbOutput = decoder.Decode(nullptr, 0);
    if (cbOutput == 0 && params.sampleCount != 0)
    {
        // The decoder refused the record (its output cannot be counted).
        return FALSE;
    }

    const WAVEFORMATEX format = MakePcmFormat(1, static_cast<DWORD>(params.sampleRate), params.outputBits);

    if (!wave->CreateBuffer(static_cast<DWORD>(cbOutput)))
    {
        return FALSE;
    }
    void* pSamples = wave->Lock();
    if (pSamples == nullptr)
    {
        return FALSE;
    }
    wave->SetFormat(&format);
    wave->m_dwSize = static_cast<DWORD>(cbOutput);
    decoder.Decode(pSamples, cbOutput);
    wave->Unlock(pSamples);
    return TRUE;
}

BOOL CScriptLoader::LoadCelpVoice(const VoiceTrackHeader& header, const BYTE* data, CZQWave* wave)
{
    CelpDecoderState* pState = nullptr;
    const int nConfig = kCelp16BitConfig;
    if (CelpCreate(&nConfig, &pState) < 0)
    {
        return FALSE;
    }

    const uint64_t nFrames = (static_cast<uint64_t>(header.dataSize) + kCelpFrameBytes - 1) / kCelpFrameBytes;
    const uint64_t cbOutput = nFrames * kCelpFrameOutputBytes;
    if (cbOutput > UINT32_MAX || !wave->CreateBuffer(static_cast<DWORD>(cbOutput)))
    {
        CelpDestroy(pState);
        return FALSE;
    }
    wave->SetStandardFormat(kStandardFormat8kMono16);

    void* pSamples = wave->Lock();
    if (pSamples == nullptr)
    {
        CelpDestroy(pState);
        return FALSE;
    }
    auto* pbOut = static_cast<BYTE*>(pSamples);
    DWORD cbWritten = 0;
    for (uint64_t nOffset = 0; nOffset < header.dataSize; nOffset += kCelpFrameBytes)
    {
        // A partial last frame is padded with zero bytes.
        BYTE abFrame[kCelpFrameBytes] = {};
        const uint64_t cbFrame = std::min<uint64_t>(kCelpFrameBytes, header.dataSize - nOffset);
        std::memcpy(abFrame, data + nOffset, cbFrame);
        CelpFrameParams params{};
        int16_t asSamples[kCelpFrameSamples] = {};
        CelpUnpackFrame(abFrame, &params);
        CelpDecodeFrame(pState, &params, asSamples);
        std::memcpy(pbOut + cbWritten, asSamples, kCelpFrameOutputBytes);
        cbWritten += kCelpFrameOutputBytes;
    }
    wave->m_dwSize = cbWritten;
    wave->Unlock(pSamples);
    CelpDestroy(pState);
    return TRUE;
}

BOOL CScriptLoader::LoadMusicVoice(const VoiceTrackHeader& header, const BYTE* data, CZQWave* wave)
{
    return ConvertThroughFiles<MusicConverter>(*this, "ac", data, header.dataSize, wave, ZQMusicDecore,
                                              m_musicPump);
}

BOOL CScriptLoader::LoadAmrVoice(const VoiceTrackHeader& header, const BYTE* data, CZQWave* wave)
{
    return ConvertThroughFiles<AmrVoiceConverter>(*this, "am", data, header.dataSize, wave);
}
