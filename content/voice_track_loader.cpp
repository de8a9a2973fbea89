// The script's voice chunk "wac": the 40-byte header and the coded data,
// decoded into the attached voice wave. Delta and CELP tracks decode in
// memory; AMR and music tracks go through two temporary files of the run
// folder and a converter, and both files are deleted again on every path.
#include "audio/standard_formats.h"
#include "audio/zq_wave.h"
#include "codec/amr_voice_converter.h"
#include "codec/celp_decoder.h"
#include "codec/celp_pitch_table.h"
#include "codec/delta_voice_decoder.h"
#include "codec/music_converter.h"
#include "content/chunk_file.h"
#include "content/content_store.h"
#include "content/script_loader.h"
#include "content/voice_track_length.h"
#include "platform/file.h"
#include "platform/heap.h"
#include "platform/stop_request.h"
#include "platform/temp_file_calls.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace
{
constexpr DWORD kVoiceHeaderBytes = sizeof(VoiceTrackHeader);
constexpr DWORD kCelpFrameOutputBytes = kCelpFrameSamples * sizeof(int16_t);
constexpr DWORD kCelpSampleRate = 8000;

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

// What a conversion through files gave.
enum class ConvertResult
{
    Loaded,
    CannotWrite,  // the coded data could not be written out
    NotConverted, // the converter failed (its text tells why)
    NotLoaded,    // the converted WAV file did not load
};

// Writes the coded data to a temporary file, converts it into a second one
// and loads that into the wave. Both files are gone when it returns or
// throws, so the run folder can be removed later.
template <class Converter>
ConvertResult ConvertThroughFiles(CScriptLoader& loader, Converter& converter, const char* pszCodedPrefix,
                                  const BYTE* pbData, DWORD cbData, CZQWave* pWave)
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
        DeleteMadeFileA(szCoded);
        throw;
    }

    CFile coded;
    CFileException openError;
    if (!coded.Open(szCoded, CFile::modeCreate | CFile::modeWrite, &openError))
    {
        DeleteMadeFileA(szCoded);
        DeleteMadeFileA(szWave);
        throw openError;
    }
    try
    {
        coded.Write(pbData, cbData);
        coded.Close();
    }
    catch (const CFileException&)
    {
        DeleteMadeFileA(szCoded);
        DeleteMadeFileA(szWave);
        return ConvertResult::CannotWrite;
    }

    ConvertResult result = ConvertResult::NotConverted;
    if (converter.SetSource(szCoded) && converter.Convert(szWave))
        result = pWave->Load(szWave, 0, kAllSizes, nullptr) != 0 ? ConvertResult::Loaded
                                                                 : ConvertResult::NotLoaded;
    DeleteMadeFileA(szCoded);
    DeleteMadeFileA(szWave);
    return result;
}

// Samples of every channel in a wave of this format and size.
uint64_t WaveSamples(const WAVEFORMATEX& format, DWORD cbData)
{
    const uint64_t cbSample = std::max<uint64_t>(format.wBitsPerSample / 8, 1);
    return cbData / cbSample;
}

std::string HoursText(uint64_t seconds)
{
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
}
} // namespace

BOOL CScriptLoader::LoadVoiceTrack(const ChunkHeader* header, CChunkFile* file)
{
    if (header == nullptr || file == nullptr || m_pTracks == nullptr)
    {
        return FALSE;
    }
    VoiceTrackHeader track{};
    HeapBlockPtr data;
    if (!ReadVoiceTrack(*header, *file, &track, &data))
    {
        return FALSE;
    }
    if (m_bDeferVoice && !m_bVoiceDecodedEarly)
    {
        if (const std::optional<uint32_t> nDurationMs = CodedVoiceDurationMs(track, data.get()))
        {
            ProbeConversionFolder(track.codec);
            m_deferredVoices.push_back(
                {*header, track, std::move(data), m_nChunk, m_nChunkOffset, *nDurationMs});
            return TRUE;
        }
        if (m_deferredVoices.empty())
        {
            m_bVoiceDecodedEarly = true;
        }
        else
        {
            // Decoding keeps the file's order: this one follows the others.
            ProbeConversionFolder(track.codec);
            m_deferredVoices.push_back(
                {*header, track, std::move(data), m_nChunk, m_nChunkOffset, std::nullopt});
            return TRUE;
        }
    }
    return DecodeVoiceTrack(track, data.get(), *file);
}

void CScriptLoader::ProbeConversionFolder(VoiceCodecType codec)
{
    if (codec != VoiceCodecType::Music && codec != VoiceCodecType::Amr)
    {
        return;
    }
    // A run folder that cannot be made fails the script's load here, as
    // the conversion itself would have, not later on the worker.
    char szProbe[MAX_PATH] = {};
    MakeTempFile(szProbe, codec == VoiceCodecType::Music ? "ac" : "am", nullptr);
    DeleteMadeFileA(szProbe);
}

BOOL CScriptLoader::ReadVoiceTrack(const ChunkHeader& header, CChunkFile& file, VoiceTrackHeader* track,
                                   HeapBlockPtr* data)
{
    const bool bWholeHeader = ReadPayload(file, track, kVoiceHeaderBytes) == kVoiceHeaderBytes;
    if (static_cast<uint64_t>(header.dwSize) != static_cast<uint64_t>(track->dataSize) + kVoiceHeaderBytes)
    {
        return file.Fail("the voice chunk's size does not match its data size");
    }
    if (!bWholeHeader)
    {
        return file.Fail("the voice header is cut short");
    }
    // A size the file cannot hold fails before anything of that size is
    // allocated.
    if (track->dataSize > BytesLeft(file))
    {
        return file.Fail("the voice data claims " + std::to_string(track->dataSize) + " bytes, but only " +
                         std::to_string(BytesLeft(file)) + " are left in the file");
    }
    switch (track->codec)
    {
    case VoiceCodecType::Celp:
    case VoiceCodecType::Music:
    case VoiceCodecType::Amr:
    case VoiceCodecType::Delta:
        break;
    default:
        return file.Fail("unknown voice codec " + std::to_string(static_cast<DWORD>(track->codec)));
    }
    *data = AllocHeapBlock(track->dataSize);
    if (!*data)
    {
        return file.Fail("no memory for " + std::to_string(track->dataSize) + " bytes of voice data");
    }
    if (ReadPayload(file, data->get(), track->dataSize) != track->dataSize)
    {
        return file.Fail("the voice data could not be read");
    }
    return TRUE;
}

BOOL CScriptLoader::DecodeVoiceTrack(const VoiceTrackHeader& track, const BYTE* data, CChunkFile& file)
{
    CZQWave* pWave = &m_pTracks->voiceWave;
    switch (track.codec)
    {
    case VoiceCodecType::Celp:
        return LoadCelpVoice(track, data, pWave, file);
    case VoiceCodecType::Music:
    {
        MusicConverter converter(ZQMusicDecore, m_musicPump);
        return LoadConvertedVoice(converter, "ac", track, data, pWave, file);
    }
    case VoiceCodecType::Amr:
    {
        AmrVoiceConverter converter;
        return LoadConvertedVoice(converter, "am", track, data, pWave, file);
    }
    default:
        return LoadDeltaVoice(track, data, pWave, file);
    }
}

std::optional<uint32_t> CScriptLoader::DeferredVoiceDurationMs() const
{
    if (m_deferredVoices.empty())
    {
        return std::nullopt;
    }
    return m_deferredVoices.back().nDurationMs;
}

BOOL CScriptLoader::LoadDeferredVoice()
{
    m_voiceProblems.Clear();
    std::vector<DeferredVoice> voices = std::move(m_deferredVoices);
    m_deferredVoices.clear();
    const std::unique_ptr<CChunkFile> pFile = std::move(m_pVoiceFile);
    if (voices.empty() || !pFile)
    {
        return TRUE;
    }
    for (DeferredVoice& voice : voices)
    {
        m_nChunk = voice.nChunk;
        m_nChunkOffset = voice.nChunkOffset;
        pFile->ClearFailure();
        const BOOL bLoaded = DecodeVoiceTrack(voice.track, voice.data.get(), *pFile);
        voice.data.reset();
        if (!bLoaded)
        {
            m_voiceProblems.AddChunkProblem(voice.nChunk, &voice.header, voice.nChunkOffset,
                                            FailureText(*pFile));
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CScriptLoader::LoadDeltaVoice(const VoiceTrackHeader& header, const BYTE* data, CZQWave* wave,
                                   CChunkFile& file)
{
    DeltaCodecParams params = header.deltaParams;
    if (!DeltaParamsWellFormed(params))
    {
        return file.Fail("the delta voice's parameters are malformed");
    }
    // The codes never extend past the track's data.
    params.dataSize = static_cast<LONG>(std::min<int64_t>(params.dataSize, header.dataSize));

    DeltaVoiceDecoder decoder;
    decoder.SetData(data, &params);
    decoder.Prepare();
    // The decoder accepts every record that passed the check above.
    const int cbOutput = decoder.Decode(nullptr, 0);

    const WAVEFORMATEX format = MakePcmFormat(1, static_cast<DWORD>(params.sampleRate), params.outputBits);
    // The header tells the length: a voice past the budget fails before
    // anything is decoded.
    if (!file.Budget().Voice().Take(WaveSamples(format, static_cast<DWORD>(cbOutput)), format.nSamplesPerSec,
                                    1))
    {
        return FailOverVoiceBudget(file);
    }
    if (!wave->CreateBuffer(static_cast<DWORD>(cbOutput)))
    {
        return file.Fail("no memory for " + std::to_string(cbOutput) + " bytes of voice");
    }
    void* pSamples = wave->Lock();
    if (pSamples == nullptr)
    {
        return file.Fail("no memory for " + std::to_string(cbOutput) + " bytes of voice");
    }
    wave->SetFormat(&format);
    wave->m_dwSize = static_cast<DWORD>(cbOutput);
    decoder.Decode(pSamples, cbOutput);
    wave->Unlock(pSamples);
    if (StopRequested())
    {
        return file.Fail("stopped");
    }
    return TRUE;
}

BOOL CScriptLoader::LoadCelpVoice(const VoiceTrackHeader& header, const BYTE* data, CZQWave* wave,
                                  CChunkFile& file)
{
    const uint64_t nFrames = (static_cast<uint64_t>(header.dataSize) + kCelpFrameBytes - 1) / kCelpFrameBytes;
    const uint64_t cbOutput = nFrames * kCelpFrameOutputBytes;
    if (!file.Budget().Voice().Take(nFrames * kCelpFrameSamples, kCelpSampleRate, 1))
    {
        return FailOverVoiceBudget(file);
    }
    const CCelpPitchTable pitchTable;
    CelpDecoderState* pState = nullptr;
    const int nConfig = kCelp16BitConfig;
    if (CelpCreate(&nConfig, &pState) < 0)
    {
        return file.Fail("the CELP decoder could not start");
    }
    if (cbOutput > UINT32_MAX || !wave->CreateBuffer(static_cast<DWORD>(cbOutput)))
    {
        CelpDestroy(pState);
        return file.Fail("no memory for " + std::to_string(cbOutput) + " bytes of voice");
    }
    wave->SetStandardFormat(kStandardFormat8kMono16);

    void* pSamples = wave->Lock();
    if (pSamples == nullptr)
    {
        CelpDestroy(pState);
        return file.Fail("no memory for " + std::to_string(cbOutput) + " bytes of voice");
    }
    auto* pbOut = static_cast<BYTE*>(pSamples);
    DWORD cbWritten = 0;
    for (uint64_t nOffset = 0; nOffset < header.dataSize && !StopRequested(); nOffset += kCelpFrameBytes)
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
    if (StopRequested())
    {
        return file.Fail("stopped");
    }
    return TRUE;
}

template <class Converter>
BOOL CScriptLoader::LoadConvertedVoice(Converter& converter, const char* pszCodedPrefix,
                                       const VoiceTrackHeader& header, const BYTE* data, CZQWave* wave,
                                       CChunkFile& file)
{
    CVoiceBudget& budget = file.Budget().Voice();
    // The length of a converted voice is known only once it is decoded: it
    // is cut where the budget ends, and a voice with no budget left fails.
    if (budget.Exhausted())
    {
        return FailOverVoiceBudget(file);
    }
    converter.SetBudget(&budget);
    switch (ConvertThroughFiles(*this, converter, pszCodedPrefix, data, header.dataSize, wave))
    {
    case ConvertResult::CannotWrite:
        return file.Fail("the voice data could not be written to a temporary file");
    case ConvertResult::NotConverted:
        return file.Fail(std::string("the voice could not be decoded") +
                         (converter.GetError()[0] != '\0' ? std::string(": ") + converter.GetError() : ""));
    case ConvertResult::NotLoaded:
        return file.Fail("the decoded voice could not be loaded");
    case ConvertResult::Loaded:
        break;
    }
    if (StopRequested())
    {
        return file.Fail("stopped");
    }
    // The converter wrote no more than the budget had room for.
    const WAVEFORMATEX* pFormat = wave->m_pFormat;
    if (pFormat != nullptr)
    {
        budget.Take(WaveSamples(*pFormat, wave->m_dwSize), pFormat->nSamplesPerSec, pFormat->nChannels);
    }
    if (converter.Truncated())
    {
        m_voiceTruncation = LoadProblem{m_nChunk, "wac", m_nChunkOffset,
                                        "the voice is cut short: one load decodes at most " +
                                            HoursText(budget.SecondsCeiling()) + " of voice"};
    }
    return TRUE;
}

BOOL CScriptLoader::FailOverVoiceBudget(CChunkFile& file)
{
    return file.Fail("the voices of this script pass the " +
                     HoursText(file.Budget().Voice().SecondsCeiling()) + " of voice one load decodes");
}
