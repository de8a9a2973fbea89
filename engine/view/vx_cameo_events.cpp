// The frame player's events and frames: pointer and keys from the window,
// the tip's timing, and the frame calls that drive the player.
#include "engine/view/view_geometry.h"
#include "engine/view/vx_cameo_api.h"
#include "platform/tick.h"

#include <algorithm>
#include <chrono>

namespace
{

constexpr int kDefaultRefreshHz = 60;
constexpr uint64_t kUsPerSecond = 1000000;
constexpr uint64_t kUsPerMs = 1000;
constexpr int64_t kShortSeekMs = 5000;
constexpr int64_t kLongSeekMs = 30000;
constexpr int kVolumeStepPercent = 10;

uint64_t NowUs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The frame period of the display the window is on; 60 Hz when the display
// does not say.
uint64_t DisplayFramePeriodUs(SDL_Window* pWindow)
{
    SDL_DisplayMode mode{};
    const int nDisplay = pWindow != nullptr ? SDL_GetWindowDisplayIndex(pWindow) : -1;
    const int nRefreshHz =
        nDisplay >= 0 && SDL_GetCurrentDisplayMode(nDisplay, &mode) == 0 && mode.refresh_rate > 0
            ? mode.refresh_rate
            : kDefaultRefreshHz;
    return kUsPerSecond / static_cast<uint64_t>(nRefreshHz);
}

// When the tip shows and when it goes again, in milliseconds after the
// pointer came to rest.
struct TipTimes
{
    DWORD dwShow;
    DWORD dwHide;
};

TipTimes TipTimesOf(const CToolTipCtrl& toolTip)
{
    const DWORD dwShow = static_cast<DWORD>(std::max(0, toolTip.GetDelayTime(TTDT_INITIAL)));
    return {dwShow, dwShow + static_cast<DWORD>(std::max(0, toolTip.GetDelayTime(TTDT_AUTOPOP)))};
}

} // namespace

void CVXCameoAPI::ToggleFromUser()
{
    if (m_pPlayer != nullptr && m_pPlayer->IsPlaying())
        m_pPlayer->Pause();
    else if (m_pPlayer != nullptr && m_pPlayer->IsPlayRequested())
        m_pPlayer->CancelPlayRequest(); // a second press before the voice is in
    else
        ArmStartTimer();
    RequestRedraw();
}

SDL_Point CVXCameoAPI::ToDrawable(int x, int y) const
{
    SDL_Window* pWindow = m_pParent != nullptr ? m_pParent->GetSdlWindow() : nullptr;
    SDL_Point window{0, 0};
    SDL_Point drawable{0, 0};
    if (pWindow != nullptr)
        SDL_GetWindowSize(pWindow, &window.x, &window.y);
    if (m_pView != nullptr)
        SDL_GetRendererOutputSize(m_pView->pRenderer, &drawable.x, &drawable.y);
    return WindowToDrawable({x, y}, window, drawable);
}

bool CVXCameoAPI::IsTipDue(DWORD dwNow) const
{
    if (m_pToolTip == nullptr || !m_pToolTip->IsActive() || !m_bShown || !m_bPointerIn)
        return false;
    if (!SDL_PointInRect(&m_pointer, &m_pictureRect) || GetLinkText().empty())
        return false;
    const DWORD dwRested = dwNow - m_dwPointerTick;
    const TipTimes times = TipTimesOf(*m_pToolTip);
    return dwRested >= times.dwShow && dwRested < times.dwHide;
}

// Milliseconds until the tip appears or goes, kNoFrameDue when neither is
// ahead.
DWORD CVXCameoAPI::NextTipChangeMs() const
{
    if (m_pToolTip == nullptr || !m_bPointerIn)
        return kNoFrameDue;
    const DWORD dwRested = GetTickCount() - m_dwPointerTick;
    const TipTimes times = TipTimesOf(*m_pToolTip);
    if (dwRested < times.dwShow)
        return times.dwShow - dwRested;
    if (dwRested < times.dwHide)
        return times.dwHide - dwRested;
    return kNoFrameDue;
}

// Milliseconds until the next frame while playing: frames follow the
// display's period on average, and a late frame does not make the next ones
// come early.
DWORD CVXCameoAPI::NextFrameWaitMs()
{
    if (m_nFramePeriodUs == 0)
        m_nFramePeriodUs = DisplayFramePeriodUs(m_pParent != nullptr ? m_pParent->GetSdlWindow() : nullptr);
    const uint64_t nNow = NowUs();
    m_nNextFrameUs += m_nFramePeriodUs;
    if (m_nNextFrameUs <= nNow || m_nNextFrameUs > nNow + m_nFramePeriodUs)
        m_nNextFrameUs = nNow + m_nFramePeriodUs;
    return static_cast<DWORD>(std::max<uint64_t>(1, (m_nNextFrameUs - nNow) / kUsPerMs));
}

DWORD CVXCameoAPI::OnFrame()
{
    if (m_pView == nullptr)
        return kNoFrameDue;
    if (m_pPlayer != nullptr)
    {
        const int nUpdate = m_pPlayer->Update();
        if (nUpdate != kUpdateIdle && m_pPlayer->LastFrameChanged())
            m_bCanvasChanged = true;
        if (nUpdate == kUpdateEnded && m_pParam != nullptr && m_pParam->bLoop != 0 &&
            m_pPlayer->GetDurationMs() > 0)
            ArmStartTimer();
        else if (nUpdate == kUpdateEnded && m_options.bAutoExit && m_pParent != nullptr)
            m_pParent->PostMessage(WM_CLOSE);
    }
    // Only what changed is drawn again: a new canvas, the bar's text,
    // progress or state, or the tip coming or going.
    if (m_bCanvasChanged || IsTipDue(GetTickCount()) != m_bTipShown || CurrentBarState() != m_drawnBar)
        m_bDirty = true;
    if (m_bDirty)
        Draw();
    if (m_pPlayer != nullptr && m_pPlayer->IsPlaying())
        return NextFrameWaitMs();
    return std::min(NextTipChangeMs(), NextVolumeChangeMs());
}

void CVXCameoAPI::OnKey(const SDL_KeyboardEvent& key)
{
    const bool bFirst = key.repeat == 0;
    switch (key.keysym.sym)
    {
    case SDLK_SPACE:
        if (bFirst)
            ToggleFromUser();
        break;
    case SDLK_q:
        if (bFirst && m_pParent != nullptr)
            m_pParent->PostMessage(WM_CLOSE);
        break;
    case SDLK_f:
    case SDLK_F11:
        if (bFirst)
            ToggleFullscreen();
        break;
    case SDLK_m:
        if (bFirst)
            ToggleMute();
        break;
    case SDLK_9:
    case SDLK_KP_9:
        ChangeVolume(-kVolumeStepPercent);
        break;
    case SDLK_0:
    case SDLK_KP_0:
        ChangeVolume(kVolumeStepPercent);
        break;
    case SDLK_LEFT:
        SeekBy(-kShortSeekMs);
        break;
    case SDLK_RIGHT:
        SeekBy(kShortSeekMs);
        break;
    case SDLK_DOWN:
        SeekBy(-kLongSeekMs);
        break;
    case SDLK_UP:
        SeekBy(kLongSeekMs);
        break;
    case SDLK_HOME:
        SeekTo(0);
        break;
    default:
        break;
    }
}

void CVXCameoAPI::OnButtonDown(const SDL_MouseButtonEvent& button)
{
    if (button.button != SDL_BUTTON_LEFT)
        return;
    const SDL_Point point = ToDrawable(button.x, button.y);
    if (SDL_PointInRect(&point, &m_barRect))
    {
        m_bDraggingBar = true;
        SeekToBar(point.x);
        return;
    }
    if (!SDL_PointInRect(&point, &m_pictureRect))
        return;
    if (m_bCtrlHeld)
    {
        OpenLink();
        return;
    }
    if (button.clicks >= 2 && button.clicks % 2 == 0)
    {
        // The first click of the pair toggled playback; the pair only
        // toggles fullscreen.
        ToggleFullscreen();
        RestorePlayState(m_bPlayingBeforeClick);
        return;
    }
    m_bPlayingBeforeClick = m_pPlayer != nullptr && m_pPlayer->IsPlaying();
    ToggleFromUser();
}

void CVXCameoAPI::OnPointerMoved(const SDL_MouseMotionEvent& motion)
{
    m_bPointerIn = true;
    m_pointer = ToDrawable(motion.x, motion.y);
    m_dwPointerTick = GetTickCount();
    if (m_bDraggingBar)
        SeekToBar(m_pointer.x);
    // Moving hides a shown tip; otherwise only the tip's timing restarts.
    if (m_bTipShown)
        RequestRedraw();
    else if (m_pParent != nullptr)
        m_pParent->RequestFrame();
}

void CVXCameoAPI::OnWindowEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_ENTER)
            m_bPointerIn = true;
        else if (event.window.event == SDL_WINDOWEVENT_LEAVE)
            m_bPointerIn = false;
        else if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
            m_nFramePeriodUs = 0;
        // Made fullscreen before it was shown (-fs): placed now.
        else if (event.window.event == SDL_WINDOWEVENT_SHOWN && m_bBorderlessFullscreen)
            CoverScreen();
        RequestRedraw();
        break;
    case SDL_MOUSEMOTION:
        OnPointerMoved(event.motion);
        break;
    case SDL_MOUSEBUTTONDOWN:
        OnButtonDown(event.button);
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT)
            m_bDraggingBar = false;
        break;
    case SDL_KEYDOWN:
        m_bCtrlHeld = (event.key.keysym.mod & KMOD_CTRL) != 0;
        OnKey(event.key);
        break;
    case SDL_KEYUP:
        m_bCtrlHeld = (event.key.keysym.mod & KMOD_CTRL) != 0;
        break;
    default:
        break;
    }
}

void CVXCameoAPI::OnWindowDestroy()
{
    m_pView.reset();
    m_pParent = nullptr;
}
