#include "engine/view/sound_output.h"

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
constexpr uint64_t kMicrosecondsPerSecond = 1000000;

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

// Holds the device's lock, which SDL also holds around every fill.
class CAudioDeviceLock
{
public:
    explicit CAudioDeviceLock(SDL_AudioDeviceID device) : m_device(device)
    {
        if (m_device != 0)
            SDL_LockAudioDevice(m_device);
    }
    ~CAudioDeviceLock()
    {
        if (m_device != 0)
            SDL_UnlockAudioDevice(m_device);
    }
    CAudioDeviceLock(const CAudioDeviceLock&) = delete;
    CAudioDeviceLock& operator=(const CAudioDeviceLock&) = delete;

private:
    SDL_AudioDeviceID m_device;
};

Uint16 BufferFramesFor(uint32_t nRate)
{
    Uint16 nFrames = kMinBufferFrames;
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
    const uint32_t nFrameBytes = static_cast<uint32_t>(format.nChannels) * (format.wBitsPerSample / 8u);
    if (sdlFormat == 0 || format.nChannels == 0 || format.nChannels > 8 || format.nSamplesPerSec == 0 ||
        format.nBlockAlign != nFrameBytes || pWave->m_dwSize < nFrameBytes)
        return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;

    void* pSamples = pWave->Lock();
    if (pSamples == nullptr)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    m_pWave = pWave;
    m_pSamples = static_cast<const BYTE*>(pSamples);
    m_nBlockAlign = nFrameBytes;
    m_nTotalBytes = pWave->m_dwSize - pWave->m_dwSize % nFrameBytes;
    m_nRate = format.nSamplesPerSec;
    m_format = sdlFormat;
    m_nPlayedBytes = 0;
    m_bTaken = false;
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
    m_nSilence = obtained.silence;
    return true;
}

void CSoundOutput::Close()
{
    if (m_device != 0)
    {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    if (m_pWave != nullptr)
    {
        m_pWave->Unlock(const_cast<BYTE*>(m_pSamples));
        m_pWave = nullptr;
        m_pSamples = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    m_nTotalBytes = 0;
    m_nPlayedBytes = 0;
    m_bTaken = false;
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
    const CAudioDeviceLock lock(m_device);
    if (!m_bTaken)
        return BytesToMs(m_nPlayedBytes);
    // The device plays its buffer at the wave's rate: between the last take
    // and the next, the heard sample moves from the start of the samples in
    // that buffer to their end.
    const uint64_t nHeld = m_nHeldBytes;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_takenTime);
    const uint64_t nElapsedFrames =
        static_cast<uint64_t>(std::max<int64_t>(elapsed.count(), 0)) * m_nRate / kMicrosecondsPerSecond;
    const uint64_t nMoved = std::min(nHeld, nElapsedFrames * m_nBlockAlign);
    return BytesToMs(m_nTakenBytes - nHeld + nMoved);
}

void CSoundOutput::Seek(uint32_t nMs)
{
    const CAudioDeviceLock lock(m_device);
    if (m_nBlockAlign == 0)
        return;
    const uint64_t nBytes = uint64_t{nMs} * m_nRate / kMsPerSecond * m_nBlockAlign;
    m_nPlayedBytes = std::min(nBytes, m_nTotalBytes);
    m_bTaken = false;
    m_bDrained = false;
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
    const uint64_t nMs = nBytes / m_nBlockAlign * kMsPerSecond / m_nRate;
    return static_cast<uint32_t>(std::min<uint64_t>(nMs, UINT32_MAX));
}

void SDLCALL CSoundOutput::FillCallback(void* pUser, Uint8* pStream, int nLength)
{
    static_cast<CSoundOutput*>(pUser)->Fill(pStream, nLength);
}

// Runs on SDL's audio thread, which holds the device lock.
void CSoundOutput::Fill(Uint8* pStream, int nLength)
{
    const uint64_t nWanted = nLength > 0 ? static_cast<uint64_t>(nLength) : 0;
    const uint64_t nPlayed = m_nPlayedBytes;
    if (nPlayed >= m_nTotalBytes)
        m_bDrained.store(true);
    const uint64_t nCopy = std::min(nWanted, m_nTotalBytes - std::min(nPlayed, m_nTotalBytes));
    if (nCopy > 0)
        CopyAtVolume(pStream, m_pSamples + nPlayed, nCopy);
    if (nCopy < nWanted)
        std::memset(pStream + nCopy, m_nSilence, nWanted - nCopy);
    m_nPlayedBytes = nPlayed + nCopy;
    // Only a buffer with samples moves the clock, so the silence after the
    // end does not restart it.
    if (nCopy > 0)
    {
        m_nTakenBytes = m_nPlayedBytes;
        m_nHeldBytes = nCopy;
        m_takenTime = std::chrono::steady_clock::now();
        m_bTaken = true;
    }
}

// Full volume is the wave itself, byte for byte; otherwise SDL scales the
// samples into silence in their own format.
void CSoundOutput::CopyAtVolume(Uint8* pStream, const BYTE* pSamples, uint64_t nBytes) const
{
    const int nPercent = m_bMuted.load() ? 0 : m_nVolumePercent.load();
    if (nPercent >= kFullVolumePercent)
    {
        std::memcpy(pStream, pSamples, nBytes);
        return;
    }
    std::memset(pStream, m_nSilence, nBytes);
    if (nPercent > 0)
        SDL_MixAudioFormat(pStream, pSamples, m_format, static_cast<Uint32>(nBytes),
                           nPercent * SDL_MIX_MAXVOLUME / kFullVolumePercent);
}
