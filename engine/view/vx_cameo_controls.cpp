// What the user asks of the frame player from keys and the pointer:
// seeking, volume, muting, fullscreen and the link.
#include "engine/view/vx_cameo_api.h"
#include "platform/tick.h"
#include "platform/ui/web_link.h"

#include <algorithm>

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

void CVXCameoAPI::ToggleFullscreen()
{
    SDL_Window* pWindow = m_pParent != nullptr ? m_pParent->GetSdlWindow() : nullptr;
    if (pWindow == nullptr)
        return;
    SDL_SetWindowFullscreen(pWindow, IsFullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    RequestRedraw();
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
