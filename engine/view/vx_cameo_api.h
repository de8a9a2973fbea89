// The frame player: the view of the character inside the dialog window.
//
// It draws on the dialog's own SDL window: the canvas of the attached
// player scaled with its aspect kept, a slim bar with the play state, the
// progress and the elapsed and total time, and the link text as a tip while
// the pointer rests on the picture. It drives the player's frames from the
// window's frame calls, at the display's rate while playing and not at all
// while nothing moves, and asks the dialog to start playback by arming the
// dialog's timer 0: after FinalInitialize when the parameter block's play
// flag is set, when the user plays, and at the end when the loop flag is
// set.
//
// In the window: Space or a click on the picture plays and pauses; q quits
// (Escape is the dialog's); f, F11 or a double-click toggles fullscreen; m
// mutes; 9 and 0 lower and raise the volume by 10 % (the bar shows the level
// for a second); Left/Right seek 5 s, Down/Up 30 s, Home to the start; a
// click or drag on the bar seeks there; Ctrl+click on the picture opens an
// http: or https: link text in the desktop's browser. The skin package path
// is kept, not interpreted.
#pragma once

#include "engine/view/sound_output.h"
#include "engine/view/view_resources.h"
#include "engine/view/vx_cameo_param.h"
#include "engine/view/vx_cameo_view_options.h"
#include "engine/vx_player_object.h"
#include "engine/vx_po_event_interface.h"
#include "platform/ui/tooltip_ctrl.h"
#include "platform/ui/window_event_listener.h"
#include "platform/ui/wnd.h"

#include <SDL.h>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

inline constexpr int kSwShow = 5;
inline constexpr UINT_PTR kStartTimerId = 0;
inline constexpr UINT kStartTimerDelayMs = 100;
inline constexpr int kViewBarHeight = 22;
inline constexpr std::size_t kCropInfoBytes = 48;
inline constexpr std::size_t kPostCropBytes = 116;

class CVXCameoAPI : private IWindowEventListener
{
public:
    CVXCameoAPI() = default;
    virtual ~CVXCameoAPI();

    CVXCameoAPI(const CVXCameoAPI&) = delete;
    CVXCameoAPI& operator=(const CVXCameoAPI&) = delete;

    // Makes the view on the parent's window. 0 on success.
    int CreatePlayer(CWnd* pParent, int nReserved, int nMode);
    int SetParameter(_tmpVXCAMEOPARAM* pParam);
    int SetToolTip(CToolTipCtrl* pToolTip);
    int SetFrame(const char* pszSkinPath);
    // Auto-exit, fullscreen and starting volume; applied by FinalInitialize.
    int SetViewOptions(const CameoViewOptions& options);
    int AttachPlayerObject(CVXPlayerObject* pPlayer);
    int DetachPlayerObject();
    int ShowWindow(int nCmdShow);
    // Events of the attached player go to pSink; null stops them.
    int RegistEventInterface(CVXPOEventInterface* pSink);
    // Keeps a copy of the 116-byte post-crop record when bPostCrop is set.
    int SetPostCrop(int bPostCrop, void* pPostCrop);
    // The picture size the window is fitted to.
    int SetImageInfo(int nWidth, int nHeight);
    // Keeps a copy of the 48-byte crop record.
    int SetCropInfo(void* pCropInfo);
    // Sizes the window to the picture, shows the still and, with the play
    // flag, arms timer 0.
    int FinalInitialize();
    // Recomposes the still after the player's model or canvas changed.
    int SyncPlayerCtrlPoint();
    int Play();
    int Stop();
    int IsPlaying();

    // The link template with the parameter block's link text put in place
    // of its "%s"; empty without a link text.
    std::string GetLinkText() const;
    const std::string& GetSkinPath() const { return m_strSkinPath; }
    bool HasCropInfo() const { return m_bCropInfo; }
    const std::array<BYTE, kCropInfoBytes>& GetCropInfo() const { return m_cropInfo; }
    int GetPostCropFlag() const { return m_bPostCrop; }
    const std::array<BYTE, kPostCropBytes>& GetPostCrop() const { return m_postCrop; }
    // The last SetImageInfo; 0 x 0 before.
    SDL_Point GetImageInfo() const { return {m_nImageWidth, m_nImageHeight}; }
    // Where the picture is drawn in the window's drawable, after the last
    // frame; empty before.
    SDL_Rect GetPictureRect() const { return m_pictureRect; }
    SDL_Rect GetBarRect() const { return m_barRect; }
    bool IsTipShown() const { return m_bTipShown; }
    bool IsFullscreen() const;
    // Frames since CreatePlayer that were drawn and presented.
    uint32_t GetPresentCount() const { return m_nPresents; }

    // Public text member: the link template, one "%s" for the link text.
    std::string m_strLinkTemplate;

private:
    void OnWindowEvent(const SDL_Event& event) override;
    DWORD OnFrame() override;
    void OnWindowDestroy() override;

    // The calls (vx_cameo_api.cpp).
    void ArmStartTimer();
    void RequestRedraw();
    SDL_Point PictureSize() const;
    void FitWindowToPicture();

    // Drawing (vx_cameo_draw.cpp).
    struct BarState
    {
        uint32_t nPositionSeconds;
        uint32_t nDurationSeconds;
        int nProgressWidth;
        int nPlayState;
        int nVolumeShown; // -1: no level shown
        bool bMuted;
        int nHoverX;            // the pointer on the bar, from its left end; -1: not there
        uint32_t nHoverSeconds; // the time at nHoverX
        bool operator==(const BarState&) const = default;
    };
    void Layout(SDL_Point drawable);
    BarState CurrentBarState() const;
    void Draw();
    void DrawBar(const SDL_Rect& bar, const BarState& state);
    void DrawVolume(const SDL_Rect& bar, int nPercent, bool bMuted);
    void DrawHoverTime(const SDL_Rect& bar, int nHoverX, uint32_t nSeconds);
    void DrawTip();

    // Events and frames (vx_cameo_events.cpp).
    void ToggleFromUser();
    SDL_Point ToDrawable(int x, int y) const;
    DWORD NextTipChangeMs() const;
    bool IsTipDue(DWORD dwNow) const;
    DWORD NextFrameWaitMs();
    void OnKey(const SDL_KeyboardEvent& key);
    void OnButtonDown(const SDL_MouseButtonEvent& button);
    void OnPointerMoved(const SDL_MouseMotionEvent& motion);

    // What the user asks of the player (vx_cameo_controls.cpp).
    void SeekTo(int64_t nMs);
    void SeekBy(int64_t nDeltaMs);
    void SeekToBar(int x);
    void ChangeVolume(int nDeltaPercent);
    void ToggleMute();
    void ToggleFullscreen();
    void CoverScreen();
    void OpenLink();
    bool IsVolumeShown(DWORD dwNow) const;
    DWORD NextVolumeChangeMs() const;
    void RestorePlayState(bool bPlaying);

    CWnd* m_pParent = nullptr;
    std::unique_ptr<CViewResources> m_pView;

    _tmpVXCAMEOPARAM* m_pParam = nullptr;
    CToolTipCtrl* m_pToolTip = nullptr;
    CVXPlayerObject* m_pPlayer = nullptr;
    CSoundOutput m_sound; // the device the attached player object plays on
    CVXPOEventInterface* m_pSink = nullptr;
    std::string m_strSkinPath;
    int m_bPostCrop = 0;
    std::array<BYTE, kPostCropBytes> m_postCrop{};
    bool m_bCropInfo = false;
    std::array<BYTE, kCropInfoBytes> m_cropInfo{};
    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
    bool m_bShown = false;
    bool m_bDirty = true;
    bool m_bCanvasChanged = false;
    CameoViewOptions m_options;
    BarState m_drawnBar{};
    uint32_t m_nPresents = 0;
    // Frame pacing: the display's frame period and when the next is due.
    uint64_t m_nFramePeriodUs = 0;
    uint64_t m_nNextFrameUs = 0;
    bool m_bDraggingBar = false;
    // Fullscreen made by the player itself, as a borderless window the size
    // of the screen, where no window manager takes fullscreen; the window's
    // place and size before it.
    bool m_bBorderlessFullscreen = false;
    SDL_Rect m_windowedRect{0, 0, 0, 0};
    // Ctrl as of the last key event handled, so a click is read with the
    // keys that came before it; SDL's own state may already be past it.
    bool m_bCtrlHeld = false;
    // Whether playback ran before the first click of a double-click, which
    // then leaves it as it was.
    bool m_bPlayingBeforeClick = false;
    DWORD m_dwVolumeTick = 0;
    bool m_bVolumeChanged = false;

    SDL_Rect m_pictureRect{0, 0, 0, 0};
    SDL_Rect m_barRect{0, 0, 0, 0};
    bool m_bPointerIn = false;
    SDL_Point m_pointer{0, 0};
    DWORD m_dwPointerTick = 0;
    bool m_bTipShown = false;
};
