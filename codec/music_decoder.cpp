#include "codec/music_decoder.h"

#include "platform/debug_output.h"
#include "platform/stop_request.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace
{
constexpr DWORD kSuggestedSampleRate = 44100;
constexpr DWORD kSuggestedChannels = 2;
constexpr WORD kBitsPerSample = 16;
// After the end of the file, decoding stops once no more than the last
// call's consumption plus this many bytes are left.
constexpr int64_t kDrainTailBytes = 100;
// Limits on what the library may report, so the buffers stay sane.
constexpr DWORD kMaxChannels = 8;
constexpr DWORD kMaxSampleRate = 384000;
constexpr DWORD kMaxBlockBytes = 1u << 20;

// One conversion runs at a time, so the loop state is process-wide.
DWORD g_dwBlocksDecoded = 0;
bool g_bLoopRunning = false;
int64_t g_nRemaining = 0;

void SetError(char* pszError, const char* pszText)
{
    std::snprintf(pszError, kMusicErrorTextChars, "%s", pszText);
}
} // namespace

MusicDecoder::MusicDecoder(MusicDecoreFunction pfnDecore, BlockPump pump)
    : m_pfnDecore(pfnDecore), m_pump(std::move(pump))
{
}

MusicDecoder::~MusicDecoder()
{
    Close();
}

int MusicDecoder::Open(const char* pszSource, const char* pszDestination, char* pszError)
{
    if (m_bOpen)
    {
        Close();
    }
    if (OpenConverterFiles(pszSource, pszDestination, "Failed to open .aac file", m_source, m_destination,
                           m_szDestinationName, pszError, kMusicErrorTextChars) != 0)
    {
        return 1;
    }
    m_bOpen = true;
    return 0;
}

int MusicDecoder::Run(char* pszError)
{
    if (!m_bOpen || !m_source)
    {
        return 1;
    }

    m_pbHeader.reset(new (std::nothrow) BYTE[kHeaderBytes]());
    m_pInfo.reset(new (std::nothrow) MusicStreamInfo{});
    if (!m_pbHeader || !m_pInfo)
    {
        SetError(pszError, "Out of memory");
        return 1;
    }
    MusicStreamInfo& info = *m_pInfo;
    info.dwFirst = 1;
    info.pHeaderBuffer = m_pbHeader.get();
    info.dwHeaderLength = kHeaderBytes;
    info.dwSampleRate = kSuggestedSampleRate;
    info.dwChannels = kSuggestedChannels;
    info.dwBlockSize = kDefaultBlockBytes;
    info.dwHeaderConsumed = 0;
    if (std::fread(m_pbHeader.get(), 1, kHeaderBytes, m_source.get()) == 0)
    {
        SetError(pszError, "Failed to read AAC data");
        return 1;
    }

    if (m_pfnDecore(&m_pLibraryHandle, kMusicOpen, &info, pszError) != 0)
    {
        return 1;
    }
    m_bLibraryOpen = true;
    if (info.dwChannels == 0 || info.dwChannels > kMaxChannels || info.dwSampleRate == 0 ||
        info.dwSampleRate > kMaxSampleRate || info.dwHeaderConsumed > info.dwHeaderLength ||
        info.dwBlockSize < info.dwHeaderLength - info.dwHeaderConsumed || info.dwBlockSize == 0 ||
        info.dwBlockSize > kMaxBlockBytes)
    {
        SetError(pszError, "Unsupported AAC stream format");
        return 1;
    }

    const WAVEFORMATEX format =
        MakePcmFormat(static_cast<WORD>(info.dwChannels), info.dwSampleRate, kBitsPerSample);
    m_writer.Open(m_szDestinationName, &format);
    m_cap.Start(info.dwSampleRate, static_cast<WORD>(info.dwChannels));

    m_cbOutput = info.dwChannels * kMusicOutputBytesPerChannel;
    m_pbInput.reset(new (std::nothrow) BYTE[info.dwBlockSize]());
    m_pbOutput.reset(new (std::nothrow) BYTE[m_cbOutput]());
    m_pBlocks.reset(new (std::nothrow) MusicBlockBuffers{});
    if (!m_pbInput || !m_pbOutput || !m_pBlocks)
    {
        SetError(pszError, "Out of memory");
        return 1;
    }
    m_pBlocks->pInput = m_pbInput.get();
    m_pBlocks->dwInputSize = info.dwBlockSize;
    m_pBlocks->pOutput = m_pbOutput.get();

    if (!FillFirstBlock())
    {
        SetError(pszError, "Failed to read AAC data");
        return 1;
    }

    g_dwBlocksDecoded = 0;
    g_nRemaining = 0;
    g_bLoopRunning = true;
    while (g_bLoopRunning && !StopRequested())
    {
        if (!Step())
        {
            break;
        }
        if (m_pump)
        {
            m_pump();
        }
    }
    // The pump may have closed the decoder already; then this does nothing.
    g_bLoopRunning = false;
    Close();
    return 0;
}

bool MusicDecoder::FillFirstBlock()
{
    const DWORD cbCarried = m_pInfo->dwHeaderLength - m_pInfo->dwHeaderConsumed;
    std::memcpy(m_pbInput.get(), m_pbHeader.get() + m_pInfo->dwHeaderConsumed, cbCarried);
    const DWORD cbBlock = m_pBlocks->dwInputSize;
    if (cbBlock > cbCarried)
    {
        return std::fread(m_pbInput.get() + cbCarried, 1, cbBlock - cbCarried, m_source.get()) != 0;
    }
    return true;
}

bool MusicDecoder::Step()
{
    char szError[kMusicErrorTextChars] = {};
    if (m_pfnDecore(&m_pLibraryHandle, kMusicDecode, m_pBlocks.get(), szError) != 0)
    {
        OutputDebugStringA(szError);
        return false;
    }
    const DWORD cbBlock = m_pBlocks->dwInputSize;
    const DWORD cbConsumed = m_pBlocks->dwConsumed;
    if (cbConsumed > cbBlock || m_pBlocks->dwOutputLength > m_cbOutput)
    {
        OutputDebugStringA("The AAC decoder reported more bytes than its buffers hold");
        return false;
    }

    ++g_dwBlocksDecoded;
    // The first call's output is never written.
    if (g_dwBlocksDecoded >= 2)
    {
        if (!m_cap.Write(m_writer, m_pBlocks->dwOutputLength, m_pbOutput.get()))
        {
            return false;
        }
    }

    BYTE* pbInput = m_pbInput.get();
    if (m_pInfo->dwBlockSize > 0)
    {
        g_nRemaining = static_cast<int64_t>(cbBlock) - cbConsumed;
        std::memmove(pbInput, pbInput + cbConsumed, static_cast<size_t>(g_nRemaining));
        const size_t cbWanted = cbBlock - static_cast<size_t>(g_nRemaining);
        if (std::fread(pbInput + g_nRemaining, 1, cbWanted, m_source.get()) == 0)
        {
            m_pInfo->dwBlockSize = 0;
        }
        return true;
    }

    // End of file: drain what is left. A call that used nothing would never
    // get further.
    g_nRemaining -= cbConsumed;
    if (cbConsumed > 0 && g_nRemaining - cbConsumed > kDrainTailBytes)
    {
        std::memmove(pbInput, pbInput + cbConsumed, static_cast<size_t>(g_nRemaining));
        return true;
    }
    g_bLoopRunning = false;
    return false;
}

void MusicDecoder::Close()
{
    StopConversionLoop(g_bLoopRunning);
    if (!m_bOpen)
    {
        return;
    }
    if (m_bLibraryOpen)
    {
        m_pfnDecore(&m_pLibraryHandle, kMusicClose, nullptr, nullptr);
        m_bLibraryOpen = false;
        m_pLibraryHandle = nullptr;
    }
    m_writer.Close();
    m_pInfo.reset();
    m_pbHeader.reset();
    m_pBlocks.reset();
    m_pbInput.reset();
    m_pbOutput.reset();
    m_cbOutput = 0;
    m_source.reset();
    m_destination.reset();
    m_bOpen = false;
}
