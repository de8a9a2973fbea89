// What the user asks of the frame player from keys and the pointer:
// seeking, volume, muting, fullscreen and the link.
#include "engine/view/vx_cameo_api.h"
#include "platform/tick.h"
#include "platform/ui/web_link.h"

#include <algorithm>
#include <cstring>

namespace
{

// How long the bar shows the volume after a change.
constexpr DWORD kVolumeShownMs = 1000;

} // namespace

// The next frame shows the pose at the new position, also while paused or
// stopped, when Update makes none.
void CVXCameoAPI::SeekTo(int64_t nMs)
{
    if (m_pPlayer == nullptr)
        return;
    const int64_t nDuration = m_pPlayer->GetDurationMs();
    m_pPlayer->Seek(static_cast<uint32_t>(std::clamp<int64_t>(nMs, 0, nDuration)));
    if (!m_pPlayer->IsPlaying() && m_pPlayer->ComposeStill())
        m_bCanvasChanged = true;
    RequestRedraw();
}

void CVXCameoAPI::SeekBy(int64_t nDeltaMs)
{
    if (m_pPlayer != nullptr)
        SeekTo(int64_t{m_pPlayer->GetPositionMs()} + nDeltaMs);
}

// x in the drawable; the bar's left edge is the start, its right edge the
// end.
void CVXCameoAPI::SeekToBar(int x)
{
    if (m_pPlayer == nullptr || m_barRect.w <= 0)
        return;
    const int64_t nOffset = std::clamp(x - m_barRect.x, 0, m_barRect.w);
    SeekTo(nOffset * m_pPlayer->GetDurationMs() / m_barRect.w);
}

void CVXCameoAPI::ChangeVolume(int nDeltaPercent)
{
    if (m_pPlayer == nullptr)
        return;
    m_pPlayer->SetVolume(std::clamp(m_pPlayer->GetVolume() + nDeltaPercent, 0, kFullVolumePercent));
    m_bVolumeChanged = true;
    m_dwVolumeTick = GetTickCount();
    RequestRedraw();
}

void CVXCameoAPI::ToggleMute()
{
    if (m_pPlayer == nullptr)
        return;
    m_pPlayer->SetMuted(!m_pPlayer->IsMuted());
    m_bVolumeChanged = true;
    m_dwVolumeTick = GetTickCount();
    RequestRedraw();
}

// The level shows for a while after a change, and all the time while muted.
bool CVXCameoAPI::IsVolumeShown(DWORD dwNow) const
{
    if (m_pPlayer == nullptr)
        return false;
    return m_pPlayer->IsMuted() || (m_bVolumeChanged && dwNow - m_dwVolumeTick < kVolumeShownMs);
}

// Milliseconds until a shown level goes, kNoFrameDue when none is timed.
DWORD CVXCameoAPI::NextVolumeChangeMs() const
{
    if (m_pPlayer == nullptr || m_pPlayer->IsMuted() || !m_bVolumeChanged)
        return kNoFrameDue;
    const DWORD dwShown = GetTickCount() - m_dwVolumeTick;
    return dwShown < kVolumeShownMs ? kVolumeShownMs - dwShown : kNoFrameDue;
}

namespace
{

// Whether a window manager looks after the window, so that it can be asked
// to make it fullscreen: always but on X11, where a bare display (a kiosk's,
// a test's) has none and a window manager gives the window a frame.
bool WindowManagerTakesFullscreen(SDL_Window* pWindow)
{
    const char* pszDriver = SDL_GetCurrentVideoDriver();
    if (pszDriver == nullptr || std::strcmp(pszDriver, "x11") != 0)
        return true;
    int nTop = 0;
    int nLeft = 0;
    int nBottom = 0;
    int nRight = 0;
    return SDL_GetWindowBordersSize(pWindow, &nTop, &nLeft, &nBottom, &nRight) == 0 &&
           (nTop > 0 || nLeft > 0 || nBottom > 0 || nRight > 0);
}

} // namespace

void CVXCameoAPI::ToggleFullscreen()
{
    SDL_Window* pWindow = m_pParent != nullptr ? m_pParent->GetSdlWindow() : nullptr;
    if (pWindow == nullptr)
        return;
    if (m_bBorderlessFullscreen)
    {
        // Back to the window as it was.
        m_bBorderlessFullscreen = false;
        SDL_SetWindowBordered(pWindow, SDL_TRUE);
        SDL_SetWindowSize(pWindow, m_windowedRect.w, m_windowedRect.h);
        SDL_SetWindowPosition(pWindow, m_windowedRect.x, m_windowedRect.y);
    }
    else if (IsFullscreen())
        SDL_SetWindowFullscreen(pWindow, 0);
    else if (WindowManagerTakesFullscreen(pWindow))
        SDL_SetWindowFullscreen(pWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
    else
    {
        // Nobody to ask: a borderless window over the whole screen it is on.
        SDL_GetWindowPosition(pWindow, &m_windowedRect.x, &m_windowedRect.y);
        SDL_GetWindowSize(pWindow, &m_windowedRect.w, &m_windowedRect.h);
        m_bBorderlessFullscreen = true;
        // A window not yet shown (-fs) is made to cover the screen once it
        // is: resized before, the drawing keeps the old size.
        if ((SDL_GetWindowFlags(pWindow) & SDL_WINDOW_SHOWN) != 0)
            CoverScreen();
    }
    RequestRedraw();
}

void CVXCameoAPI::CoverScreen()
{
    SDL_Window* pWindow = m_pParent != nullptr ? m_pParent->GetSdlWindow() : nullptr;
    SDL_Rect screen{0, 0, 0, 0};
    const int nDisplay = pWindow != nullptr ? SDL_GetWindowDisplayIndex(pWindow) : -1;
    if (nDisplay < 0 || SDL_GetDisplayBounds(nDisplay, &screen) != 0 || screen.w <= 0 || screen.h <= 0)
        return;
    SDL_SetWindowBordered(pWindow, SDL_FALSE);
    SDL_SetWindowPosition(pWindow, screen.x, screen.y);
    SDL_SetWindowSize(pWindow, screen.w, screen.h);
    SDL_RaiseWindow(pWindow);
}

// Playing, or about to play, as before the first click of a double-click.
void CVXCameoAPI::RestorePlayState(bool bPlaying)
{
    if (m_pPlayer == nullptr)
        return;
    if (bPlaying && !m_pPlayer->IsPlaying())
        ArmStartTimer();
    else if (!bPlaying)
    {
        if (m_pParent != nullptr && m_pParent->GetSafeHwnd() != nullptr)
            m_pParent->KillTimer(kStartTimerId);
        m_pPlayer->Pause();
    }
    RequestRedraw();
}

// Only a web address is opened; any other link text is only shown.
void CVXCameoAPI::OpenLink()
{
    const std::string link = GetLinkText();
    if (IsWebLink(link))
        OpenWebLink(link);
}
