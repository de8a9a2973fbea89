#include "codec/amr_voice_decoder.h"

#include "common/escaped_text.h"

#include <cstdio>
#include <cstring>
#include <opencore-amrnb/interf_dec.h>

namespace
{
constexpr int kErrorTextChars = kConverterErrorChars;
constexpr DWORD kSampleRate = 8000;
constexpr WORD kBitsPerSample = 16;

// Payload bytes after the header byte in the AMR-NB storage format, by frame
// type: 4.75 to 12.2 kbit/s, comfort noise, then types without payload.
constexpr int kPayloadBytes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};

// One conversion runs at a time, so the loop's running flag is process-wide.
bool g_bLoopRunning = false;
} // namespace

void AmrVoiceDecoder::LibraryStateDeleter::operator()(void* pState) const
{
    Decoder_Interface_exit(pState);
}

AmrVoiceDecoder::AmrVoiceDecoder() : CConversionLoop(g_bLoopRunning)
{
}

AmrVoiceDecoder::~AmrVoiceDecoder()
{
    Close();
}

int AmrVoiceDecoder::PayloadSize(int nFrameType)
{
    return kPayloadBytes[nFrameType & 15];
}

int AmrVoiceDecoder::Open(const char* pszSource, const char* pszDestination, char* pszError)
{
    if (IsOpen())
    {
        Close();
    }
    return OpenFiles(pszSource, pszDestination, "", pszError);
}

int AmrVoiceDecoder::Run(char* pszError)
{
    if (!IsOpen() || !m_source)
    {
        return 1;
    }
    m_libraryState.reset(Decoder_Interface_init());
    if (!m_libraryState)
    {
        std::snprintf(pszError, kErrorTextChars, "Failed to start the AMR decoder");
        return 1;
    }

    char szMagic[kMagicBytes + 1] = {};
    const size_t cbMagic = std::fread(szMagic, 1, kMagicBytes, m_source.get());
    if (cbMagic != kMagicBytes || std::memcmp(szMagic, kMagic, kMagicBytes) != 0)
    {
        std::fprintf(stderr, "%s%s\n", "Invalid magic number: ", EscapeControlCharacters(szMagic).c_str());
        m_destination.reset();
        m_source.reset();
        m_libraryState.reset();
        return 1;
    }

    StartOutput(1, kSampleRate, kBitsPerSample);
    // Without a first frame there is no loop and the data chunk stays empty.
    if (ReadFrame())
    {
        RunLoop([this] { return Step(); }, [] {});
    }
    Close();
    return m_cap.OverCodedBound(pszError, kErrorTextChars) ? 1 : 0;
}

bool AmrVoiceDecoder::Step()
{
    Decoder_Interface_Decode(m_libraryState.get(), m_abFrame, m_asSamples, 0);
    if (m_cap.Write(m_writer, sizeof(m_asSamples), reinterpret_cast<const BYTE*>(m_asSamples)) && ReadFrame())
    {
        return true;
    }
    m_bLoopRunning = false;
    return false;
}

bool AmrVoiceDecoder::ReadFrame()
{
    const int nHeader = std::fgetc(m_source.get());
    if (nHeader == EOF)
    {
        return false;
    }
    m_abFrame[0] = static_cast<BYTE>(nHeader);
    m_nFrameType = (nHeader >> 3) & 15;
    m_nPayloadSize = PayloadSize(m_nFrameType);
    // A short payload at the end keeps the earlier bytes behind it.
    const size_t nRead = std::fread(m_abFrame + 1, 1, static_cast<size_t>(m_nPayloadSize), m_source.get());
    (void)nRead;
    return true;
}

void AmrVoiceDecoder::Close()
{
    if (!BeginClose())
    {
        return;
    }
    CloseFiles();
    m_libraryState.reset();
}
