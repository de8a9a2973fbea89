/*
 * Runs playback as a small state machine (stopped, playing, paused) and renders the face for the
 * current clock position into a canvas that the caller supplies as a property. The setters mostly
 * just store raw pointers, which are not freed here, and mark the renderer stale; PrepareFrames
 * hands them over at the next Play or composed frame. Initialize must come before Play, and Update
 * must then be called repeatedly, since it reads the clock, composes, informs the sink and finds
 * the end. The sound output drives the clock while it is open; otherwise the tick count does.
 */
#include "engine/vx_player_object.h"

#include "engine/canvas_update.h"
#include "image/face_composition.h"
#include "platform/tick.h"
#include "render/frame_bands.h"
#include "render/wave_duration.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

constexpr uint32_t kFpsIntervalMs = 1000;
constexpr uint64_t kMsPerSecond = 1000;

} // namespace

CVXPlayerObject::~CVXPlayerObject()
{
    m_pSound->Close();
}

int CVXPlayerObject::Initialize(int nMode)
{
    (void)nMode;
    m_bInitialized = true;
    return 0;
}

// Stops first, so the sound is closed before the wave pointer is dropped. The sink is dropped as
// well and must be set again before it hears of later playback.
int CVXPlayerObject::Finalize()
{
    Stop();
    m_bInitialized = false;
    m_bRendererStale = true;
    m_pSink = nullptr;
    m_properties.clear();
    m_propertyLog.clear();
    m_pFace = m_pBackground = m_pEye = m_pTeeth = m_pTongue = nullptr;
    m_pCtrlPoints = nullptr;
    m_pSamples = nullptr;
    m_pComics = m_pExpressions = m_pAnimation = nullptr;
    m_nComicBytes = m_nExpressionBytes = m_nAnimationBytes = kUnknownBlockBytes;
    m_pWave = nullptr;
    m_pLipSync = nullptr;
    m_bAudioPending = m_bPlayRequested = false;
    m_voiceLengthMs.reset();
    m_nModelCalls = 0;
    m_nCtrlPointUpdates = 0;
    return 0;
}

void CVXPlayerObject::StartSync(int nMode)
{
    (void)nMode;
}

void CVXPlayerObject::EndSync(int nMode)
{
    (void)nMode;
}

int CVXPlayerObject::SetPlayerProperty(unsigned nId, unsigned nValue, long lExtra)
{
    const PlayerProperty property{nId, nValue, lExtra};
    // Setting the canvas, even to the same address, forgets what it holds, so the next frame
    // doesn't rely on its old pixels.
    if (nId == kPlayerPropCanvas)
        m_pFilledCanvas = nullptr;
    m_properties[nId] = property;
    // The map keeps the latest value for an id; the log keeps each call in order, repeats
    // included.
    m_propertyLog.push_back(property);
    return 0;
}

// Returns 1 when the property was set and 0 when not, unlike the setters, where 0 means success.
// The outputs are left untouched when it is missing, and either may be null.
int CVXPlayerObject::GetPlayerProperty(unsigned nId, unsigned* pValue, long* pExtra) const
{
    const auto it = m_properties.find(nId);
    if (it == m_properties.end())
        return 0;
    if (pValue != nullptr)
        *pValue = it->second.nValue;
    if (pExtra != nullptr)
        *pExtra = it->second.lExtra;
    return 1;
}

int CVXPlayerObject::SetModel(_ZQImage* pFace, _ZQImage* pBackground, _ZQImage* pEye, _ZQImage* pTeeth,
                              _ZQImage* pTongue, _VXPCControlPoint* pCtrlPoints)
{
    ++m_nModelCalls;
    // A null face is accepted and leaves the canvas to the background. An unusable face is refused
    // before anything is stored, so the former model stays in force.
    if (pFace != nullptr && (pFace->nFormat != kZQFormatBGRA || pFace->pPixels == nullptr ||
                             pFace->nWidth <= 0 || pFace->nHeight <= 0))
        return -1;
    m_pFace = pFace;
    m_pBackground = pBackground;
    m_pEye = pEye;
    m_pTeeth = pTeeth;
    m_pTongue = pTongue;
    m_pCtrlPoints = pCtrlPoints;
    m_bRendererStale = true;
    return 0;
}

int CVXPlayerObject::UpdatePlayerCtrlPoint(_VXPCControlPoint* pCtrlPoints, int nMode)
{
    (void)nMode;
    ++m_nCtrlPointUpdates;
    // Null is refused here, though SetModel stores it; the former points stay in use.
    if (pCtrlPoints == nullptr)
        return -1;
    m_pCtrlPoints = pCtrlPoints;
    m_bRendererStale = true;
    return 0;
}

int CVXPlayerObject::SetContent(_ZQImage* pSamples, void* pComics, void* pExpressions)
{
    m_pSamples = pSamples;
    m_pComics = pComics;
    m_pExpressions = pExpressions;
    m_bRendererStale = true;
    return 0;
}

int CVXPlayerObject::SetAnimation(void* pAnimation)
{
    m_pAnimation = pAnimation;
    m_bRendererStale = true;
    return 0;
}

void CVXPlayerObject::SetBlockSizes(size_t nComicBytes, size_t nExpressionBytes, size_t nAnimationBytes)
{
    m_nComicBytes = nComicBytes;
    m_nExpressionBytes = nExpressionBytes;
    m_nAnimationBytes = nAnimationBytes;
    m_bRendererStale = true;
}

int CVXPlayerObject::SetAudio(CZQWave* pWave, const LipSyncCurve* pLipSync)
{
    m_pWave = pWave;
    m_pLipSync = pLipSync;
    // Audio that arrives after SetPendingAudio keeps the length announced there, which
    // PrepareFrames passes on as seedMs. Any other audio drops it, as it belonged to an earlier
    // voice. The test must come before the flag is cleared.
    if (!m_bAudioPending)
        m_voiceLengthMs.reset();
    m_bAudioPending = false;
    m_bRendererStale = true;
    return 0;
}

void CVXPlayerObject::SetPendingAudio(std::optional<uint32_t> nDurationMs)
{
    m_pWave = nullptr;
    m_pLipSync = nullptr;
    m_bAudioPending = true;
    // A start asked for while an earlier voice was awaited doesn't carry over to this one.
    m_bPlayRequested = false;
    m_voiceLengthMs = nDurationMs;
    m_bRendererStale = true;
}

int CVXPlayerObject::Play()
{
    if (!m_bInitialized)
        return -1;
    if (m_state == State::Playing)
        return 0;
    // With the voice still to come the request is only noted: the call succeeds, but the state
    // doesn't change and OnStart isn't sent.
    if (m_bAudioPending)
    {
        m_bPlayRequested = true;
        return 0;
    }
    m_bPlayRequested = false;
    PrepareFrames();
    // Only a start from stopped opens the sound and sets length and clock; a resume keeps those
    // that Pause left.
    if (m_state == State::Stopped)
    {
        // The wave's own length is the fallback; once the device has opened, its figure replaces
        // it so that both agree on the end.
        m_nDurationMs = WaveDurationMs(m_pWave);
        if (m_pSound->Open(m_pWave))
            m_nDurationMs = m_pSound->DurationMs();
        StartClockAt(m_nStartMs);
        // The start offset serves one start only; the next begins at 0 unless it is set again.
        m_nStartMs = 0;
        m_nFpsStartTick = GetTickCount();
        m_nFpsFrames = 0;
    }
    // Reset on resume too, so paused time isn't counted: paused at 1500 ms and resumed, the tick
    // clock reads 1700 after 200 ms.
    m_nClockStartTick = GetTickCount();
    m_pSound->Resume();
    m_state = State::Playing;
    // The state is already Playing, so a handler may pause or stop at once. Resuming sends OnStart
    // as well.
    if (m_pSink != nullptr)
        m_pSink->OnStart();
    return 0;
}

// Sends the sink nothing and goes back to 0, whereas a voice that runs out sends OnEof and leaves
// the position at its end.
int CVXPlayerObject::Stop()
{
    m_bPlayRequested = false;
    m_pSound->Close();
    m_state = State::Stopped;
    m_nPositionMs = 0;
    m_nStartMs = 0;
    return 0;
}

int CVXPlayerObject::Pause()
{
    if (m_state != State::Playing)
        return -1;
    // The clock must be read while the state is still Playing; without an open sound, ClockMs
    // would otherwise return the old base.
    m_nClockBaseMs = ClockMs();
    m_pSound->Pause();
    // What the device still held is dropped: resuming goes on from the
    // sample heard last, so sound and frames stay together.
    m_pSound->Seek(m_nClockBaseMs);
    m_state = State::Paused;
    if (m_pSink != nullptr)
        m_pSink->OnPause();
    return 0;
}

int CVXPlayerObject::IsPlaying() const
{
    return m_state == State::Playing ? 1 : 0;
}

bool CVXPlayerObject::IsSuspended() const
{
    unsigned nValue = 0;
    return GetPlayerProperty(kPlayerPropSuspend, &nValue, nullptr) != 0 && nValue != 0;
}

// Position of the running clock: the sound device's when one is open, else
// the wall clock over the voice's length.
uint32_t CVXPlayerObject::ClockMs() const
{
    if (m_pSound->IsOpen())
        return m_pSound->PositionMs();
    if (m_state != State::Playing)
        return m_nClockBaseMs;
    // Added in 64 bits so the sum can't wrap before it is capped: base 1500 plus 700 ms with a
    // length of 2000 gives 2000.
    const uint64_t nMs = uint64_t{m_nClockBaseMs} + (GetTickCount() - m_nClockStartTick);
    return static_cast<uint32_t>(std::min<uint64_t>(nMs, m_nDurationMs));
}

int CVXPlayerObject::Update()
{
    // Suspending only holds back frames; nothing here stops the clock, so the next frame shown is
    // the one for the time reached by then.
    if (!m_bInitialized || m_state != State::Playing || IsSuspended())
        return kUpdateIdle;
    const uint32_t nClockMs = ClockMs();
    const bool bEnded = m_pSound->IsOpen() ? m_pSound->IsFinished() : nClockMs >= m_nDurationMs;
    // At the end the position is set to the exact length, so the last frame doesn't depend on when
    // the update happened to run.
    m_nPositionMs = bEnded ? m_nDurationMs : nClockMs;
    ReportFrame(m_nPositionMs);
    // A handler may have stopped or paused playback.
    if (m_state != State::Playing)
        return kUpdateFrame;
    ReportFrameRate();
    if (!bEnded)
        return kUpdateFrame;
    m_pSound->Close();
    // Set before OnEof, because Play does nothing while the state is Playing and a handler may
    // want to start again.
    m_state = State::Stopped;
    if (m_pSink != nullptr)
        m_pSink->OnEof();
    return kUpdateEnded;
}

// A nonzero BeforeUpdate skips both composing and AfterUpdate, as does a failed frame for
// AfterUpdate; OnPlayback still reports the position.
void CVXPlayerObject::ReportFrame(uint32_t nPositionMs)
{
    const bool bSkip = m_pSink != nullptr && m_pSink->BeforeUpdate() != 0;
    if (!bSkip && ComposeFrame(nPositionMs) && m_pSink != nullptr)
        m_pSink->AfterUpdate(GetCanvas());
    if (m_pSink != nullptr)
        m_pSink->OnPlayback(nPositionMs);
}

void CVXPlayerObject::ReportFrameRate()
{
    ++m_nFpsFrames;
    const uint32_t nElapsed = GetTickCount() - m_nFpsStartTick;
    if (nElapsed < kFpsIntervalMs)
        return;
    if (m_pSink != nullptr)
    {
        char szText[32];
        // Rounds down: 63 frames in 1008 ms give 63000 / 1008 = 62. The interval check above also
        // rules out dividing by 0.
        std::snprintf(szText, sizeof szText, "%u fps",
                      static_cast<unsigned>(uint64_t{m_nFpsFrames} * kMsPerSecond / nElapsed));
        m_pSink->showFPS(szText);
    }
    m_nFpsStartTick += nElapsed;
    m_nFpsFrames = 0;
}

// Draws the current position without touching the clock or calling the sink, so it also works
// while stopped or paused.
bool CVXPlayerObject::ComposeStill()
{
    return ComposeFrame(GetPositionMs());
}

void CVXPlayerObject::PrepareFrames()
{
    if (!m_bRendererStale)
        return;
    m_bRendererStale = false;
    // Tells ComposeFrame that the previous frame came from other sources and must not be compared
    // with the next one.
    m_bRendererNew = true;
    FrameSources sources;
    sources.pFace = m_pFace;
    sources.pBackground = m_pBackground;
    sources.pEye = m_pEye;
    sources.pTeeth = m_pTeeth;
    sources.pTongue = m_pTongue;
    sources.pCtrlPoints = m_pCtrlPoints;
    sources.pSamples = m_pSamples;
    sources.pComics = m_pComics;
    sources.pExpressions = m_pExpressions;
    sources.pAnimation = static_cast<const _VXPCAnimationData*>(m_pAnimation);
    sources.pWave = m_pWave;
    sources.seedMs = m_voiceLengthMs;
    sources.pLipSync = m_pLipSync;
    sources.nComicBytes = m_nComicBytes;
    sources.nExpressionBytes = m_nExpressionBytes;
    sources.nAnimationBytes = m_nAnimationBytes;
    m_renderer.Prepare(sources);
}

bool CVXPlayerObject::ComposeFrame(uint32_t nPositionMs)
{
    _ZQImage* pCanvas = GetCanvas();
    if (pCanvas == nullptr || IsSuspended())
        return false;
    // Repeated for each frame because the setters may be called during playback; it returns at
    // once when nothing is stale.
    PrepareFrames();
    if (!m_renderer.IsPrepared())
    {
        // Without a face the canvas shows the background alone, as before.
        m_bFrameChanged = true;
        m_bFrameRendered = false;
        m_pFilledCanvas = nullptr;
        return ComposeCanvas(nullptr, m_pBackground, pCanvas);
    }
    // The two frames take turns: with 0 shown last, 1 is rendered. The index moves only after
    // success, so a failed render leaves GetLastFrame's picture intact.
    const int nNext = 1 - m_nLastFrame;
    _ZQImage& frame = m_frames[nNext].image;
    if (!m_renderer.Render(nPositionMs, &frame, FrameBandThreads()))
        return false;
    const _ZQImage& previous = m_frames[m_nLastFrame].image;
    // The canvas counts as holding the previous frame only if its pixel address is the one filled
    // last.
    const bool bCanvasHolds = m_pFilledCanvas != nullptr && m_pFilledCanvas == pCanvas->pPixels;
    const CanvasUpdate update =
        UpdateCanvas(frame, m_bRendererNew ? nullptr : &previous, bCanvasHolds, pCanvas, FrameBandThreads());
    m_bFrameChanged = update.bChanged;
    m_bRendererNew = false;
    m_bFrameRendered = true;
    m_nLastFrame = nNext;
    // If filling failed, the canvas contents are unknown and the next frame must not build on
    // them.
    m_pFilledCanvas = update.bFilled ? pCanvas->pPixels : nullptr;
    return update.bFilled;
}

const _ZQImage* CVXPlayerObject::GetLastFrame() const
{
    return m_bFrameRendered ? &m_frames[m_nLastFrame].image : nullptr;
}

uint32_t CVXPlayerObject::GetPositionMs() const
{
    // While stopped this is the stored position: 0 after Stop, the full length after a voice ran
    // out.
    return m_state == State::Stopped ? m_nPositionMs : ClockMs();
}

uint32_t CVXPlayerObject::GetDurationMs() const
{
    // A voice still to come has its announced length, or 0 if none was given. While playing or
    // paused, the length fixed at the start is used, even if the wave is replaced.
    if (m_bAudioPending)
        return m_voiceLengthMs.value_or(0);
    return m_state == State::Stopped ? WaveDurationMs(m_pWave) : m_nDurationMs;
}

_ZQImage* CVXPlayerObject::GetCanvas() const
{
    long lExtra = 0;
    if (GetPlayerProperty(kPlayerPropCanvas, nullptr, &lExtra) == 0)
        return nullptr;
    return reinterpret_cast<_ZQImage*>(lExtra);
}

// Null selects the built-in m_noSound, so m_pSound can be used without a null check. The old
// output is closed, and its volume and mute setting move to the new one, which isn't opened here.
// Passing the current output changes nothing, so its sound isn't interrupted.
void CVXPlayerObject::SetSoundOutput(ISoundOutput* pSound)
{
    ISoundOutput* pNext = pSound != nullptr ? pSound : &m_noSound;
    if (pNext == m_pSound)
        return;
    m_pSound->Close();
    pNext->SetVolume(m_pSound->GetVolume());
    pNext->SetMuted(m_pSound->IsMuted());
    m_pSound = pNext;
}
