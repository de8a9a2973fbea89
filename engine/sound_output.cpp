/*
 * Plays one wave through an SDL device that pulls its samples with a callback. Open checks the
 * format, starts SDL's audio subsystem, locks the wave and opens the device paused, so Resume has
 * to follow before anything is heard. Fill then copies samples on SDL's thread and advances
 * m_nPlayedBytes, from which PositionMs derives the clock. Close undoes these steps in reverse
 * order and also cleans up when the device fails to open.
 */
#include "engine/sound_output.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr WORD kFormatIeeeFloat = 3;
// Device buffers of about 20 ms or more (a power of two of frames, as SDL
// prefers), so the clock moves in steps finer than a video frame or two.
constexpr uint32_t kBuffersPerSecond = 50;
constexpr Uint16 kMinBufferFrames = 256;
constexpr Uint16 kMaxBufferFrames = 4096;
constexpr uint32_t kMsPerSecond = 1000;

// The SDL sample format of a wave format record, 0 when SDL has none.
SDL_AudioFormat SdlFormatOf(const WAVEFORMATEX& format)
{
    if (format.wFormatTag == WAVE_FORMAT_PCM)
    {
        switch (format.wBitsPerSample)
        {
        case 8:
            return AUDIO_U8;
        case 16:
            return AUDIO_S16LSB;
        case 32:
            return AUDIO_S32LSB;
        default:
            return 0;
        }
    }
    if (format.wFormatTag == kFormatIeeeFloat && format.wBitsPerSample == 32)
        return AUDIO_F32LSB;
    return 0;
}

Uint16 BufferFramesFor(uint32_t nRate)
{
    Uint16 nFrames = kMinBufferFrames;
    // Doubles until the buffer covers a fiftieth of a second or reaches the maximum: 44100 Hz asks
    // for 882 frames and gets 1024.
    while (nFrames < kMaxBufferFrames && nFrames < nRate / kBuffersPerSecond)
        nFrames = static_cast<Uint16>(nFrames * 2);
    return nFrames;
}

} // namespace

CSoundOutput::~CSoundOutput()
{
    Close();
}

bool CSoundOutput::Open(const CZQWave* pWave)
{
    Close();
    if (pWave == nullptr || pWave->m_pFormat == nullptr || !pWave->HasData())
        return false;
    const WAVEFORMATEX& format = *pWave->m_pFormat;
    const SDL_AudioFormat sdlFormat = SdlFormatOf(format);
    // One frame is a sample for every channel: 16-bit stereo gives 2 * 2 = 4 bytes. Later offsets
    // and times count in this unit, so nBlockAlign has to agree with it.
    const uint32_t nFrameBytes = static_cast<uint32_t>(format.nChannels) * (format.wBitsPerSample / 8u);
    if (sdlFormat == 0 || format.nChannels == 0 || format.nChannels > 8 || format.nSamplesPerSec == 0 ||
        format.nBlockAlign != nFrameBytes || pWave->m_dwSize < nFrameBytes)
        return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;

    void* pSamples = pWave->Lock();
    if (pSamples == nullptr)
    {
        // m_pWave is not set yet, so Close would not release the subsystem; it is done here.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    m_pWave = pWave;
    m_pSamples = static_cast<const BYTE*>(pSamples);
    m_nBlockAlign = nFrameBytes;
    // A trailing partial frame is cut off: 1003 bytes in frames of 4 leave 1000.
    m_nTotalBytes = pWave->m_dwSize - pWave->m_dwSize % nFrameBytes;
    m_nRate = format.nSamplesPerSec;
    m_nPlayedBytes = 0;
    m_bDrained = false;

    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(std::min<uint32_t>(format.nSamplesPerSec, INT32_MAX));
    wanted.format = sdlFormat;
    wanted.channels = static_cast<Uint8>(format.nChannels);
    wanted.samples = BufferFramesFor(format.nSamplesPerSec);
    wanted.callback = &CSoundOutput::FillCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (m_device == 0)
    {
        Close();
        return false;
    }
    // The device is still paused, so the callback has not needed this value yet.
    m_nSilence = obtained.silence;
    return true;
}

void CSoundOutput::Close()
{
    if (m_device != 0)
    {
        // Closing the device ends the callback, so only afterwards may the samples it reads be
        // unlocked.
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    // A set m_pWave stands for both the lock and the subsystem, so a second Close releases neither
    // again.
    if (m_pWave != nullptr)
    {
        m_pWave->Unlock(const_cast<BYTE*>(m_pSamples));
        m_pWave = nullptr;
        m_pSamples = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    m_nTotalBytes = 0;
    m_nPlayedBytes = 0;
    m_bDrained = false;
}

void CSoundOutput::Resume()
{
    if (m_device != 0)
        SDL_PauseAudioDevice(m_device, 0);
}

void CSoundOutput::Pause()
{
    if (m_device != 0)
        SDL_PauseAudioDevice(m_device, 1);
}

uint32_t CSoundOutput::PositionMs() const
{
    return BytesToMs(m_nPlayedBytes.load());
}

uint32_t CSoundOutput::DurationMs() const
{
    return BytesToMs(m_nTotalBytes);
}

bool CSoundOutput::IsFinished() const
{
    return m_device != 0 && m_bDrained.load();
}

uint32_t CSoundOutput::BytesToMs(uint64_t nBytes) const
{
    if (m_nRate == 0 || m_nBlockAlign == 0)
        return 0;
    // 176400 bytes in frames of 4 are 44100 frames, which at 44100 Hz makes 1000 ms.
    const uint64_t nMs = nBytes / m_nBlockAlign * kMsPerSecond / m_nRate;
    return static_cast<uint32_t>(std::min<uint64_t>(nMs, UINT32_MAX));
}

void SDLCALL CSoundOutput::FillCallback(void* pUser, Uint8* pStream, int nLength)
{
    static_cast<CSoundOutput*>(pUser)->Fill(pStream, nLength);
}

// Runs on SDL's audio thread; only the played-byte count is shared.
void CSoundOutput::Fill(Uint8* pStream, int nLength)
{
    const uint64_t nWanted = nLength > 0 ? static_cast<uint64_t>(nLength) : 0;
    const uint64_t nPlayed = m_nPlayedBytes.load();
    if (nPlayed >= m_nTotalBytes)
        m_bDrained.store(true);
    // With 100 bytes left and 4096 wanted, 100 are copied and 3996 become silence. The inner min
    // keeps the unsigned subtraction from wrapping.
    const uint64_t nCopy = std::min(nWanted, m_nTotalBytes - std::min(nPlayed, m_nTotalBytes));
    if (nCopy > 0)
        std::memcpy(pStream, m_pSamples + nPlayed, nCopy);
    if (nCopy < nWanted)
        std::memset(pStream + nCopy, m_nSilence, nWanted - nCopy);
    m_nPlayedBytes.store(nPlayed + nCopy);
}
