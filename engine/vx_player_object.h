// The player object: keeps the model, content, animation and voice it is
// given, plays the voice and composes a frame of the character into the
// canvas picture on every Update, reporting progress to the event sink.
//
// Frames are made on the caller's thread: the frame player calls Update
// once per frame of its window, so every event reaches the sink on the
// user-interface thread. Only the sound runs on a thread of its own.
//
// The clock follows the sound the device has taken. When no sound device
// opens, a wall clock runs for the voice's length instead; without a
// playable voice the presentation has no length: Play gives one frame and
// the end.
#pragma once

#include "audio/zq_wave.h"
#include "engine/sound_output_interface.h"
#include "engine/vx_po_event_interface.h"
#include "image/zq_image.h"
#include "render/frame_renderer.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

struct _VXPCControlPoint;

// SetPlayerProperty's extra word carries addresses.
static_assert(sizeof(long) >= sizeof(void*));

// Property ids the player itself interprets; every other id is only kept.
inline constexpr unsigned kPlayerPropCanvas = 13;  // extra: the _ZQImage* canvas (24-bit)
inline constexpr unsigned kPlayerPropSuspend = 19; // value: non-zero stops frame making

struct PlayerProperty
{
    unsigned nId;
    unsigned nValue;
    long lExtra;
};

// What one Update did.
inline constexpr int kUpdateIdle = 0;  // nothing to do: not playing or suspended
inline constexpr int kUpdateFrame = 1; // a frame was composed and reported
inline constexpr int kUpdateEnded = 2; // the last frame was reported and OnEof raised

class CVXPlayerObject
{
public:
    CVXPlayerObject() = default;
    ~CVXPlayerObject();

    CVXPlayerObject(const CVXPlayerObject&) = delete;
    CVXPlayerObject& operator=(const CVXPlayerObject&) = delete;

    int Initialize(int nMode);
    // Stops playback and forgets everything it was given, properties and
    // sink included; nothing of the caller's is touched afterwards.
    int Finalize();
    // Bracket a change of the player's inputs. Frames are made only inside
    // Update, on the caller's thread, so none is ever in progress here.
    void StartSync(int nMode);
    void EndSync(int nMode);

    int SetPlayerProperty(unsigned nId, unsigned nValue, long lExtra);
    // 1 and the last value and extra sent for nId; 0 when never sent.
    int GetPlayerProperty(unsigned nId, unsigned* pValue, long* pExtra) const;
    // Every SetPlayerProperty call since construction or Finalize, in order.
    const std::vector<PlayerProperty>& GetPropertyLog() const { return m_propertyLog; }

    // 0 when accepted. A face must be a format-0 picture with pixels; a
    // refused model leaves the one accepted before.
    int SetModel(_ZQImage* pFace, _ZQImage* pBackground, _ZQImage* pEye, _ZQImage* pTeeth, _ZQImage* pTongue,
                 _VXPCControlPoint* pCtrlPoints);
    // 0 when accepted; null control points are refused.
    int UpdatePlayerCtrlPoint(_VXPCControlPoint* pCtrlPoints, int nMode);
    // The first of the 256 sample pictures and the comic and expression
    // blocks; each may be null.
    int SetContent(_ZQImage* pSamples, void* pComics, void* pExpressions);
    int SetAnimation(void* pAnimation);
    // The bytes the comic, expression and animation blocks hold, so the
    // renderer reads no record beyond them; until given, not known.
    void SetBlockSizes(size_t nComicBytes, size_t nExpressionBytes, size_t nAnimationBytes);
    // The voice; it ends a wait SetPendingAudio began. With pLipSync (kept
    // by the caller while set) the voice's curve is not analysed again.
    int SetAudio(CZQWave* pWave, const LipSyncCurve* pLipSync = nullptr);
    // The voice is still being decoded elsewhere: until SetAudio gives it,
    // frames are made without it, blinking is seeded from nDurationMs (the
    // length its header and frames tell, kept once the voice comes), the
    // duration is nDurationMs, and Play only asks to play once it comes.
    void SetPendingAudio(std::optional<uint32_t> nDurationMs);
    bool IsAudioPending() const { return m_bAudioPending; }
    // Whether Play was asked for while the voice was pending and playing
    // has not begun or been stopped since.
    bool IsPlayRequested() const { return m_bPlayRequested; }
    // Forgets a Play asked for while the voice is pending.
    void CancelPlayRequest() { m_bPlayRequested = false; }

    // Starts from the beginning, or resumes after Pause. 0 on success;
    // non-zero before Initialize.
    int Play();
    int Stop();
    int Pause();
    // Non-zero while playing (not when paused or stopped).
    int IsPlaying() const;
    int IsPaused() const { return m_state == State::Paused ? 1 : 0; }

    // Moves to nMs, at most the end: playing, the sound and the frames go on
    // from there together; paused or stopped, the position shows nMs and
    // playback resumes or starts there (vx_player_object_transport.cpp).
    int Seek(uint32_t nMs);
    // Volume in percent (0-100) and muting, kept across Play and Stop.
    void SetVolume(int nPercent) { m_pSound->SetVolume(nPercent); }
    int GetVolume() const { return m_pSound->GetVolume(); }
    void SetMuted(bool bMuted) { m_pSound->SetMuted(bMuted); }
    bool IsMuted() const { return m_pSound->IsMuted(); }
    // The device the voice plays on, kept by the caller for as long as it is
    // set; null returns to no device (the wall clock). The volume and muting
    // carry over. Only while stopped.
    void SetSoundOutput(ISoundOutput* pSound);

    void SetEventSink(CVXPOEventInterface* pSink) { m_pSink = pSink; }
    CVXPOEventInterface* GetEventSink() const { return m_pSink; }

    // Advances the clock and makes one frame; see kUpdate*.
    int Update();
    // Composes the frame of the current position into the canvas without
    // raising events; false without a canvas or while suspended.
    bool ComposeStill();
    // Whether the last frame composed differs from the one before it, so a
    // window can skip uploading an unchanged canvas.
    bool LastFrameChanged() const { return m_bFrameChanged; }
    // The last frame the renderer drew (BGRA, premultiplied, the canvas's
    // colours over black), or null when the canvas came from elsewhere (no
    // face). A window may show it in place of the canvas.
    const _ZQImage* GetLastFrame() const;

    uint32_t GetPositionMs() const;
    uint32_t GetDurationMs() const;

    _ZQImage* GetCanvas() const;
    _ZQImage* GetFace() const { return m_pFace; }
    _ZQImage* GetBackground() const { return m_pBackground; }
    _ZQImage* GetEye() const { return m_pEye; }
    _ZQImage* GetTeeth() const { return m_pTeeth; }
    _ZQImage* GetTongue() const { return m_pTongue; }
    _VXPCControlPoint* GetControlPoints() const { return m_pCtrlPoints; }
    _ZQImage* GetSamples() const { return m_pSamples; }
    void* GetComics() const { return m_pComics; }
    void* GetExpressions() const { return m_pExpressions; }
    void* GetAnimation() const { return m_pAnimation; }
    CZQWave* GetAudio() const { return m_pWave; }
    int GetModelCalls() const { return m_nModelCalls; }
    int GetCtrlPointUpdates() const { return m_nCtrlPointUpdates; }
    int IsInitialized() const { return m_bInitialized ? 1 : 0; }

private:
    enum class State
    {
        Stopped,
        Playing,
        Paused,
    };

    bool IsSuspended() const;
    uint32_t ClockMs() const;
    void StartClockAt(uint32_t nMs);
    void ReportFrame(uint32_t nPositionMs);
    void ReportFrameRate();
    void PrepareFrames();
    bool ComposeFrame(uint32_t nPositionMs);

    bool m_bInitialized = false;
    State m_state = State::Stopped;
    CVXPOEventInterface* m_pSink = nullptr;
    std::map<unsigned, PlayerProperty> m_properties;
    std::vector<PlayerProperty> m_propertyLog;

    _ZQImage* m_pFace = nullptr;
    _ZQImage* m_pBackground = nullptr;
    _ZQImage* m_pEye = nullptr;
    _ZQImage* m_pTeeth = nullptr;
    _ZQImage* m_pTongue = nullptr;
    _VXPCControlPoint* m_pCtrlPoints = nullptr;
    _ZQImage* m_pSamples = nullptr;
    void* m_pComics = nullptr;
    void* m_pExpressions = nullptr;
    void* m_pAnimation = nullptr;
    size_t m_nComicBytes = kUnknownBlockBytes;
    size_t m_nExpressionBytes = kUnknownBlockBytes;
    size_t m_nAnimationBytes = kUnknownBlockBytes;
    CZQWave* m_pWave = nullptr;
    const LipSyncCurve* m_pLipSync = nullptr;
    bool m_bAudioPending = false;
    bool m_bPlayRequested = false;
    std::optional<uint32_t> m_voiceLengthMs;
    int m_nModelCalls = 0;
    int m_nCtrlPointUpdates = 0;

    // Made again from the inputs before the next frame after any of them
    // changed; playback only renders.
    CFrameRenderer m_renderer;
    bool m_bRendererStale = true;
    bool m_bRendererNew = true;
    // The last two frames, to tell whether the newest one changed.
    CPicture m_frames[2];
    int m_nLastFrame = 0;
    bool m_bFrameChanged = true;
    bool m_bFrameRendered = false;
    // The canvas pixels the last frame was copied into, so an unchanged
    // frame is not copied again; null when the canvas must be filled.
    const BYTE* m_pFilledCanvas = nullptr;

    CNoSoundOutput m_noSound;
    ISoundOutput* m_pSound = &m_noSound;
    uint32_t m_nDurationMs = 0;
    // Wall clock: position at the last start or resume, and its tick.
    uint32_t m_nClockBaseMs = 0;
    uint32_t m_nClockStartTick = 0;
    uint32_t m_nPositionMs = 0;
    // Where the next Play from stopped begins (a seek while stopped).
    uint32_t m_nStartMs = 0;
    uint32_t m_nFpsStartTick = 0;
    uint32_t m_nFpsFrames = 0;
};
