// The frame player's events and frames: pointer and keys from the window,
// the tip's timing, and the frame calls that drive the player.
#include "engine/vx_cameo_api.h"

#include "engine/view_geometry.h"
#include "platform/tick.h"

#include <algorithm>

namespace
{

// About 62 frames a second while playing.
constexpr DWORD kFrameIntervalMs = 16;

// When the tip shows and when it goes again, in milliseconds after the
// pointer came to rest.
struct TipTimes
{
    DWORD dwShow;
    DWORD dwHide;
};

// Both times count from the moment of rest, so the hide time includes the show delay: delays of
// 500 and 5000 ms give 500 and 5500. Negative delays become 0, since the cast would turn them into
// huge waits.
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
    else
        ArmStartTimer();
    RequestRedraw();
}

// Window and drawable sizes can differ on high-density displays. Pointer positions are converted
// here so they can be compared with m_pictureRect.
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
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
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

// Advances the player, redraws if something changed, and returns how long the caller may wait for
// the next frame: the fixed interval while playing, else the time to the next tip change.
DWORD CVXCameoAPI::OnFrame()
{
    if (m_pView == nullptr)
        return kNoFrameDue;
    if (m_pPlayer != nullptr)
    {
        const int nUpdate = m_pPlayer->Update();
        if (nUpdate != kUpdateIdle)
        {
            m_bCanvasChanged = true;
            m_bDirty = true;
        }
        // A loop needs a length above 0; an empty voice would end on its first update and restart
        // without end.
        if (nUpdate == kUpdateEnded && m_pParam != nullptr && m_pParam->bLoop != 0 &&
            m_pPlayer->GetDurationMs() > 0)
            ArmStartTimer();
    }
    // m_bTipShown is the state last drawn, so a redraw happens only when the tip has to appear or
    // go.
    if (IsTipDue(GetTickCount()) != m_bTipShown)
        m_bDirty = true;
    if (m_bDirty)
        Draw();
    if (m_pPlayer != nullptr && m_pPlayer->IsPlaying())
        return kFrameIntervalMs;
    return NextTipChangeMs();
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
        RequestRedraw();
        break;
    case SDL_MOUSEMOTION:
        m_bPointerIn = true;
        m_pointer = ToDrawable(event.motion.x, event.motion.y);
        // Restarting the rest time makes IsTipDue false until the show delay has passed again,
        // provided that delay isn't 0.
        m_dwPointerTick = GetTickCount();
        // Moving hides a shown tip; otherwise only the tip's timing restarts.
        if (m_bTipShown)
            RequestRedraw();
        else if (m_pParent != nullptr)
            m_pParent->RequestFrame();
        break;
    case SDL_MOUSEBUTTONDOWN:
    {
        const SDL_Point point = ToDrawable(event.button.x, event.button.y);
        // Presses on the bar or the margins do nothing.
        if (event.button.button == SDL_BUTTON_LEFT && SDL_PointInRect(&point, &m_pictureRect))
            ToggleFromUser();
        break;
    }
    case SDL_KEYDOWN:
        // Repeats are ignored, or holding the key would switch between play and pause.
        if (event.key.keysym.sym == SDLK_SPACE && event.key.repeat == 0)
            ToggleFromUser();
        break;
    default:
        break;
    }
}

void CVXCameoAPI::OnWindowDestroy()
{
    // From here OnFrame returns at once with kNoFrameDue.
    m_pView.reset();
    m_pParent = nullptr;
}
