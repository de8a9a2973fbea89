/*
 * Turns a coded music stream into 16-bit PCM by feeding a library entry point from a sliding input
 * buffer. Open readies the two files. Run then opens the library stream with the file's first
 * bytes, checks the format it reports, sizes the buffers from it and loops over Step. Each Step
 * decodes from the front of the buffer, writes the PCM through the cap, shifts the unused bytes
 * down and refills behind them. Close undoes all of it and is reached from Run, Open, the
 * destructor or the pump.
 */
#include "codec/music_decoder.h"

#include "platform/debug_output.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace
{
// Starting values for the stream record; ZQMusicDecore overwrites both with the stream's own rate
// and channel count.
constexpr DWORD kSuggestedSampleRate = 44100;
constexpr DWORD kSuggestedChannels = 2;
constexpr WORD kBitsPerSample = 16;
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
    : CConversionLoop(g_bLoopRunning), m_pfnDecore(pfnDecore), m_pump(std::move(pump))
{
}

MusicDecoder::~MusicDecoder()
{
    Close();
}

int MusicDecoder::Open(const char* pszSource, const char* pszDestination, char* pszError)
{
    if (IsOpen())
    {
        Close();
    }
    return OpenFiles(pszSource, pszDestination, "Failed to open .aac file", pszError);
}

int MusicDecoder::Run(char* pszError)
{
    if (!IsOpen() || !m_source)
    {
        return 1;
    }

    // Zeroed, because the library is told the full 100 bytes even when a shorter file fills only
    // part of them.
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
    // ZQMusicDecore raises this to hold its longest frame: max(1500, 8191) gives blocks of 8191
    // bytes.
    info.dwBlockSize = kDefaultBlockBytes;
    info.dwHeaderConsumed = 0;
    m_cbHeaderRead = static_cast<DWORD>(std::fread(m_pbHeader.get(), 1, kHeaderBytes, m_source.get()));
    if (m_cbHeaderRead == 0)
    {
        SetError(pszError, "Failed to read AAC data");
        return 1;
    }

    if (m_pfnDecore(&m_pLibraryHandle, kMusicOpen, &info, pszError) != 0)
    {
        return 1;
    }
    // Set only after a successful open, so Close sends kMusicClose only for a stream that was
    // opened.
    m_bLibraryOpen = true;
    // The block must hold what the open left of the header, since FillFirstBlock copies it there:
    // 40 of 100 bytes consumed needs at least 60. Testing consumed against length first keeps that
    // unsigned subtraction from wrapping.
    if (info.dwChannels == 0 || info.dwChannels > kMaxChannels || info.dwSampleRate == 0 ||
        info.dwSampleRate > kMaxSampleRate || info.dwHeaderConsumed > info.dwHeaderLength ||
        info.dwBlockSize < info.dwHeaderLength - info.dwHeaderConsumed || info.dwBlockSize == 0 ||
        info.dwBlockSize > kMaxBlockBytes)
    {
        SetError(pszError, "Unsupported AAC stream format");
        return 1;
    }

    StartOutput(static_cast<WORD>(info.dwChannels), info.dwSampleRate, kBitsPerSample);

    // The same per-channel limit that the library checks a decoded frame against before writing
    // it.
    m_cbOutput = info.dwChannels * kMusicOutputBytesPerChannel;
    m_cbBlock = info.dwBlockSize;
    m_pbInput.reset(new (std::nothrow) BYTE[m_cbBlock]());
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
    RunLoop([this] { return Step(); },
            [this]
            {
                if (m_pump)
                    m_pump();
            });
    // The pump may have closed the decoder already; then this does nothing.
    Close();
    // A Step that ended on a decode error does not show here; only the cap's verdict makes the
    // result 1.
    return m_cap.OverCodedBound(pszError, kMusicErrorTextChars) ? 1 : 0;
}

// A 60-byte file with nothing consumed carries 60 bytes and marks the source as ended, so ReadMore
// adds none.
bool MusicDecoder::FillFirstBlock()
{
    // Only the header bytes the file really held are stream bytes.
    const DWORD cbCarried =
        m_cbHeaderRead > m_pInfo->dwHeaderConsumed ? m_cbHeaderRead - m_pInfo->dwHeaderConsumed : 0;
    std::memcpy(m_pbInput.get(), m_pbHeader.get() + m_pInfo->dwHeaderConsumed, cbCarried);
    m_cbValid = cbCarried;
    m_bSourceEnded = m_cbHeaderRead < kHeaderBytes;
    ReadMore();
    return m_cbValid > 0;
}

void MusicDecoder::ReadMore()
{
    if (m_bSourceEnded || m_cbValid >= m_cbBlock)
    {
        return;
    }
    const DWORD cbWanted = m_cbBlock - m_cbValid;
    const size_t cbRead = std::fread(m_pbInput.get() + m_cbValid, 1, cbWanted, m_source.get());
    m_cbValid += static_cast<DWORD>(cbRead);
    // A short read counts as the end, whether from end of file or a read error.
    if (cbRead < cbWanted)
    {
        m_bSourceEnded = true;
    }
}

bool MusicDecoder::Step()
{
    // Each call sees exactly the stream bytes the buffer holds, so the last
    // frames are decoded and nothing after them is taken for stream data.
    m_pBlocks->dwInputSize = m_cbValid;
    char szError[kMusicErrorTextChars] = {};
    if (m_pfnDecore(&m_pLibraryHandle, kMusicDecode, m_pBlocks.get(), szError) != 0)
    {
        OutputDebugStringA(szError);
        return false;
    }
    const DWORD cbConsumed = m_pBlocks->dwConsumed;
    const DWORD cbProduced = m_pBlocks->dwOutputLength;
    // Checked before use: a larger consumed count would wrap m_cbValid below and give memmove a
    // huge length.
    if (cbConsumed > m_cbValid || cbProduced > m_cbOutput)
    {
        OutputDebugStringA("The AAC decoder reported more bytes than its buffers hold");
        return false;
    }

    ++g_dwBlocksDecoded;
    // The first call's output is never written: it is the decoder's start-up
    // frame, before the stream's first samples.
    if (g_dwBlocksDecoded >= 2 && !m_cap.Write(m_writer, cbProduced, m_pbOutput.get()))
    {
        return false;
    }

    BYTE* pbInput = m_pbInput.get();
    m_cbValid -= cbConsumed;
    // The ranges can overlap, hence memmove: with 8191 valid bytes and 400 consumed, 7791 move
    // down by 400.
    std::memmove(pbInput, pbInput + cbConsumed, m_cbValid);
    g_nRemaining = m_cbValid;
    // Refilling comes before the end test, so zero valid bytes there means the source is drained
    // too.
    ReadMore();
    if (m_bSourceEnded)
    {
        m_pInfo->dwBlockSize = 0;
    }
    // The end: every byte decoded, or a call that neither used nor gave
    // anything, which the next call would only repeat.
    if (m_cbValid == 0 || (cbConsumed == 0 && cbProduced == 0))
    {
        m_bLoopRunning = false;
        return false;
    }
    return true;
}

void MusicDecoder::Close()
{
    if (!BeginClose())
    {
        return;
    }
    // The library stream is closed while the buffers handed to it still exist.
    if (m_bLibraryOpen)
    {
        m_pfnDecore(&m_pLibraryHandle, kMusicClose, nullptr, nullptr);
        m_bLibraryOpen = false;
        m_pLibraryHandle = nullptr;
    }
    CloseFiles();
    m_pInfo.reset();
    m_pbHeader.reset();
    m_pBlocks.reset();
    m_pbInput.reset();
    m_pbOutput.reset();
    m_cbOutput = 0;
}
