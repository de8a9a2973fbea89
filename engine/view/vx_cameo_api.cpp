/*
 * Sets up the frame player on its parent's window, keeps what the caller hands over and passes
 * play calls on to the attached player. CreatePlayer has to succeed before a redraw request
 * reaches the parent; until then RequestRedraw only marks the view dirty. FinalInitialize comes
 * after the setters, because it applies the image size, view options, tooltip and parameter block
 * they stored. Parent, player, sink, tooltip and parameter block are held as plain pointers and
 * not deleted here, so they must stay valid while they are set.
 */
#include "engine/view/vx_cameo_api.h"

#include "engine/view/view_geometry.h"
#include "platform/ui/resources.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr int kMinViewWidth = 160;
// The window takes at most this share of the screen, in percent.
constexpr int kScreenSharePercent = 90;

} // namespace

CVXCameoAPI::~CVXCameoAPI()
{
    // The player holds a pointer to m_sound, a member of this object, so it is taken back before
    // the members are destroyed. A player still attached must therefore be alive at this point.
    DetachPlayerObject();
    // The listener is added only after the view was made; a CreatePlayer that failed leaves
    // m_pParent set but m_pView null.
    if (m_pParent != nullptr && m_pView != nullptr)
        m_pParent->RemoveEventListener(this);
}

int CVXCameoAPI::CreatePlayer(CWnd* pParent, int nReserved, int nMode)
{
    (void)nReserved;
    (void)nMode;
    // One view per object: a second call after success is refused, while a failed one can be
    // repeated.
    if (m_pView != nullptr || pParent == nullptr)
        return -1;
    m_pParent = pParent;
    SDL_Window* pWindow = pParent->GetSdlWindow();
    if (pWindow == nullptr)
        return -1;
    m_pView = CreateViewResources(pWindow);
    if (m_pView == nullptr)
        return -1;
    pParent->AddEventListener(this);
    RequestRedraw();
    return 0;
}

int CVXCameoAPI::SetParameter(_tmpVXCAMEOPARAM* pParam)
{
    // Only the pointer is kept; FinalInitialize and GetLinkText read the block later, so changes
    // made to it in between count.
    m_pParam = pParam;
    return 0;
}

int CVXCameoAPI::SetToolTip(CToolTipCtrl* pToolTip)
{
    m_pToolTip = pToolTip;
    return 0;
}

int CVXCameoAPI::SetFrame(const char* pszSkinPath)
{
    m_strSkinPath = pszSkinPath != nullptr ? pszSkinPath : "";
    return 0;
}

int CVXCameoAPI::SetViewOptions(const CameoViewOptions& options)
{
    m_options = options;
    return 0;
}

int CVXCameoAPI::AttachPlayerObject(CVXPlayerObject* pPlayer)
{
    // The former player lets go of the sink and of m_sound before the new one gets them, so two
    // players never share the one sound output. Attaching the same player again also passes
    // through null.
    if (m_pPlayer != nullptr)
    {
        m_pPlayer->SetEventSink(nullptr);
        m_pPlayer->SetSoundOutput(nullptr);
    }
    m_pPlayer = pPlayer;
    if (m_pPlayer != nullptr)
    {
        m_pPlayer->SetEventSink(m_pSink);
        m_pPlayer->SetSoundOutput(&m_sound);
    }
    m_bCanvasChanged = true;
    RequestRedraw();
    return 0;
}

int CVXCameoAPI::DetachPlayerObject()
{
    if (m_pPlayer != nullptr)
    {
        m_pPlayer->SetEventSink(nullptr);
        m_pPlayer->SetSoundOutput(nullptr);
    }
    m_pPlayer = nullptr;
    RequestRedraw();
    return 0;
}

int CVXCameoAPI::ShowWindow(int nCmdShow)
{
    m_bShown = nCmdShow != 0;
    RequestRedraw();
    return 0;
}

int CVXCameoAPI::RegistEventInterface(CVXPOEventInterface* pSink)
{
    // Remembered even without a player, so registering and attaching work in either order.
    m_pSink = pSink;
    if (m_pPlayer != nullptr)
        m_pPlayer->SetEventSink(pSink);
    return 0;
}

int CVXCameoAPI::SetPostCrop(int bPostCrop, void* pPostCrop)
{
    // The record counts only with both flag and pointer; otherwise the copy is all zeros. The
    // pointer must give kPostCropBytes readable bytes.
    m_bPostCrop = bPostCrop != 0 && pPostCrop != nullptr ? 1 : 0;
    m_postCrop.fill(0);
    if (m_bPostCrop)
        std::memcpy(m_postCrop.data(), pPostCrop, m_postCrop.size());
    return 0;
}

int CVXCameoAPI::SetImageInfo(int nWidth, int nHeight)
{
    m_nImageWidth = nWidth;
    m_nImageHeight = nHeight;
    return 0;
}

int CVXCameoAPI::SetCropInfo(void* pCropInfo)
{
    m_bCropInfo = pCropInfo != nullptr;
    m_cropInfo.fill(0);
    if (m_bCropInfo)
        std::memcpy(m_cropInfo.data(), pCropInfo, m_cropInfo.size());
    return 0;
}

int CVXCameoAPI::FinalInitialize()
{
    // Fitting comes before fullscreen, because ToggleFullscreen may save the current place and
    // size as the ones to go back to.
    FitWindowToPicture();
    if (m_pPlayer != nullptr)
        m_pPlayer->SetVolume(m_options.nVolumePercent);
    // ToggleFullscreen would leave fullscreen if the window were already in it, hence the check.
    if (m_options.bFullscreen && !IsFullscreen())
        ToggleFullscreen();
    if (m_pToolTip != nullptr)
        m_pToolTip->UpdateTipText(GetLinkText().c_str());
    SyncPlayerCtrlPoint();
    if (m_pParam != nullptr && m_pParam->bPlay != 0)
        ArmStartTimer();
    return 0;
}

int CVXCameoAPI::SyncPlayerCtrlPoint()
{
    if (m_pPlayer != nullptr && m_pPlayer->ComposeStill())
        m_bCanvasChanged = true;
    RequestRedraw();
    return 0;
}

int CVXCameoAPI::Play()
{
    if (m_pPlayer == nullptr)
        return -1;
    const int nResult = m_pPlayer->Play();
    RequestRedraw();
    return nResult;
}

int CVXCameoAPI::Stop()
{
    if (m_pPlayer == nullptr)
        return -1;
    const int nResult = m_pPlayer->Stop();
    RequestRedraw();
    return nResult;
}

int CVXCameoAPI::IsPlaying()
{
    return m_pPlayer != nullptr ? m_pPlayer->IsPlaying() : 0;
}

std::string CVXCameoAPI::GetLinkText() const
{
    if (m_pParam == nullptr || m_pParam->pszUrl == nullptr || m_pParam->pszUrl[0] == '\0')
        return {};
    return FillLinkTemplate(m_strLinkTemplate, m_pParam->pszUrl);
}

bool CVXCameoAPI::IsFullscreen() const
{
    SDL_Window* pWindow = m_pParent != nullptr ? m_pParent->GetSdlWindow() : nullptr;
    // The player's own borderless fullscreen does not show in SDL's flags, so it has its own
    // member. SDL's desktop fullscreen flag contains the SDL_WINDOW_FULLSCREEN bit, so this one
    // test finds both kinds.
    return pWindow != nullptr &&
           (m_bBorderlessFullscreen || (SDL_GetWindowFlags(pWindow) & SDL_WINDOW_FULLSCREEN) != 0);
}

void CVXCameoAPI::ArmStartTimer()
{
    if (m_pParent != nullptr && m_pParent->GetSafeHwnd() != nullptr)
        m_pParent->SetTimer(kStartTimerId, kStartTimerDelayMs, nullptr);
}

void CVXCameoAPI::RequestRedraw()
{
    m_bDirty = true;
    if (m_pParent != nullptr && m_pView != nullptr)
        m_pParent->RequestFrame();
}

// The image info when given, else the face picture, else the canvas.
SDL_Point CVXCameoAPI::PictureSize() const
{
    if (m_nImageWidth > 0 && m_nImageHeight > 0)
        return {m_nImageWidth, m_nImageHeight};
    const _ZQImage* pFace = m_pPlayer != nullptr ? m_pPlayer->GetFace() : nullptr;
    if (pFace != nullptr && pFace->nWidth > 0 && pFace->nHeight > 0)
        return {pFace->nWidth, pFace->nHeight};
    const _ZQImage* pCanvas = m_pPlayer != nullptr ? m_pPlayer->GetCanvas() : nullptr;
    if (IsCanvasUsable(pCanvas))
        return {pCanvas->nWidth, pCanvas->nHeight};
    return {0, 0};
}

void CVXCameoAPI::FitWindowToPicture()
{
    SDL_Window* pWindow = m_pParent != nullptr ? m_pParent->GetSdlWindow() : nullptr;
    const SDL_Point picture = PictureSize();
    if (pWindow == nullptr || picture.x <= 0 || picture.y <= 0)
        return;
    const SDL_Point screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const SDL_Point size = FitPictureToScreen(picture, screen, kScreenSharePercent, kViewBarHeight);
    SDL_SetWindowResizable(pWindow, SDL_TRUE);
    // The bar's height, left out by FitPictureToScreen, is added back: a picture fitted to 1688 x
    // 950 gives a window of 1688 x 972. A 100 x 100 picture that fits the screen gets 160 x 122.
    SDL_SetWindowSize(pWindow, std::max(size.x, kMinViewWidth), size.y + kViewBarHeight);
    // Centred after resizing, since SDL works out the position from the window's current size.
    SDL_SetWindowPosition(pWindow, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    RequestRedraw();
}
