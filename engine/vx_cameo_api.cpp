/*
 * Shows a player object's canvas in a window, with a bar for state and time and a tip for the
 * link. CreatePlayer binds the window and renderer, the setters and AttachPlayerObject supply the
 * rest, and FinalInitialize then sizes the window and may arm the start timer. Changes mark the
 * view dirty and ask for a frame. OnFrame advances the player, draws if needed and returns the
 * wait until the next frame. The player, parameter block and tool tip are held by pointer; the
 * textures and font are released by ReleaseView.
 */
#include "engine/vx_cameo_api.h"

#include "platform/tick.h"
#include "platform/ui/resources.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kFontPoints = 12;
// The wait OnFrame asks for while playing, about 60 frames a second.
constexpr DWORD kFrameIntervalMs = 16;
// Applies to the window and not the picture: a 100 x 100 picture gets a 160 pixel window, and
// Layout centres it with 30 pixels free on each side.
constexpr int kMinViewWidth = 160;
// The window takes at most this share of the screen, in percent.
constexpr int kScreenSharePercent = 90;
constexpr int kBarPadding = 6;
constexpr int kStateMarkSize = 10;
constexpr int kProgressHeight = 2;
constexpr int kTipOffset = 16;
constexpr int kTipPadding = 4;

constexpr SDL_Color kBackColor{0, 0, 0, 255};
constexpr SDL_Color kBarColor{36, 36, 36, 255};
constexpr SDL_Color kBarTextColor{220, 220, 220, 255};
constexpr SDL_Color kProgressColor{90, 160, 230, 255};
constexpr SDL_Color kTipBackColor{255, 255, 225, 255};
constexpr SDL_Color kTipBorderColor{118, 118, 118, 255};
constexpr SDL_Color kTipTextColor{0, 0, 0, 255};

void SetColor(SDL_Renderer* pRenderer, SDL_Color color)
{
    SDL_SetRenderDrawColor(pRenderer, color.r, color.g, color.b, color.a);
}

// "m:ss" of a millisecond count.
std::string FormatTime(uint32_t nMs)
{
    // Part seconds are dropped: 65999 ms gives "1:05".
    const uint32_t nSeconds = nMs / 1000;
    const uint32_t nRest = nSeconds % 60;
    return std::to_string(nSeconds / 60) + (nRest < 10 ? ":0" : ":") + std::to_string(nRest);
}

bool IsCanvasUsable(const _ZQImage* pCanvas)
{
    // UploadCanvas relies on these tests when it hands the pixels to SDL: three bytes a pixel,
    // rows at least that long, and a pitch that fits an int.
    return pCanvas != nullptr && pCanvas->pPixels != nullptr && pCanvas->nFormat == kZQFormatBGR &&
           pCanvas->nBytesPerPixel == 3 && pCanvas->nWidth > 0 && pCanvas->nHeight > 0 &&
           static_cast<uint64_t>(pCanvas->nPitch) >= static_cast<uint64_t>(pCanvas->nWidth) * 3 &&
           pCanvas->nPitch <= static_cast<uint32_t>(INT32_MAX);
}

// nSize * nNumerator / nDenominator for positive sizes, without overflow;
// a result beyond int's range is clamped.
int ScaleSize(int nSize, int nNumerator, int nDenominator)
{
    // The result is rounded down: 90 percent of 1920 is 1728, and 1 * 90 / 100 is 0, so callers
    // that need a size of at least 1 must see to it themselves.
    return static_cast<int>(std::min<int64_t>(int64_t{nSize} * nNumerator / nDenominator, INT32_MAX));
}

// When the tip shows and when it goes again, in milliseconds after the
// pointer came to rest.
struct TipTimes
{
    DWORD dwShow;
    // Also counted from the moment of rest, not from when the tip appeared: delays of 500 and 5000
    // give 500 and 5500.
    DWORD dwHide;
};

TipTimes TipTimesOf(const CToolTipCtrl& toolTip)
{
    // A negative delay would turn into a huge DWORD, so it is taken as 0.
    const DWORD dwShow = static_cast<DWORD>(std::max(0, toolTip.GetDelayTime(TTDT_INITIAL)));
    return {dwShow, dwShow + static_cast<DWORD>(std::max(0, toolTip.GetDelayTime(TTDT_AUTOPOP)))};
}

bool IsHeadlessVideo()
{
    // The name is null while no video driver is initialised, which counts as not headless.
    const char* pszDriver = SDL_GetCurrentVideoDriver();
    return pszDriver != nullptr &&
           (std::strcmp(pszDriver, "offscreen") == 0 || std::strcmp(pszDriver, "dummy") == 0);
}

} // namespace

CVXCameoAPI::~CVXCameoAPI()
{
    // Both pointers are set only once CreatePlayer has registered the listener. OnWindowDestroy
    // clears them, so a window that is already gone is not touched here.
    if (m_pParent != nullptr && m_pRenderer != nullptr)
        m_pParent->RemoveEventListener(this);
    ReleaseView();
}

int CVXCameoAPI::CreatePlayer(CWnd* pParent, int nReserved, int nMode)
{
    (void)nReserved;
    (void)nMode;
    // A second call while a renderer is held is refused, so its resources can't be overwritten and
    // lost.
    if (m_pRenderer != nullptr || pParent == nullptr)
        return -1;
    m_pParent = pParent;
    SDL_Window* pWindow = pParent->GetSdlWindow();
    if (pWindow == nullptr)
        return -1;
    // A renderer someone else made on the window is used, not destroyed.
    m_pRenderer = SDL_GetRenderer(pWindow);
    // Remembered for ReleaseView, which must leave a borrowed renderer alone.
    m_bOwnRenderer = m_pRenderer == nullptr;
    if (m_pRenderer == nullptr)
    {
        // Nothing is seen on a headless video driver: draw in software there
        // and load no GPU driver, for the window's surface either.
        const bool bHeadless = IsHeadlessVideo();
        // Has to come before the renderer is created to affect it.
        if (bHeadless)
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        m_pRenderer = SDL_CreateRenderer(pWindow, -1, bHeadless ? SDL_RENDERER_SOFTWARE : 0);
    }
    if (m_pRenderer == nullptr)
        return -1;
    // Text is optional: without the library or the font, RenderText makes no texture and the rest
    // is still drawn. The flag pairs this call with one TTF_Quit.
    if (TTF_Init() == 0)
    {
        m_bTtfInit = true;
        m_pFont = TTF_OpenFont(kFontPath, kFontPoints);
    }
    // Done last, so the listener is registered only with a working renderer; the destructor
    // depends on that.
    pParent->AddEventListener(this);
    RequestRedraw();
    return 0;
}

// The order matters: textures go before the renderer, which would otherwise destroy them itself,
// and the font is closed before TTF_Quit. Each member is reset, so a second call, as from
// OnWindowDestroy and then the destructor, does nothing.
void CVXCameoAPI::ReleaseView()
{
    for (SDL_Texture** ppTexture : {&m_pCanvasTexture, &m_pTimeTexture, &m_pTipTexture})
    {
        if (*ppTexture != nullptr)
            SDL_DestroyTexture(*ppTexture);
        *ppTexture = nullptr;
    }
    m_strTimeText.clear();
    m_strTipText.clear();
    // With no texture size, Layout falls back to PictureSize.
    m_nTextureWidth = m_nTextureHeight = 0;
    if (m_pFont != nullptr)
        TTF_CloseFont(m_pFont);
    m_pFont = nullptr;
    if (m_bTtfInit)
        TTF_Quit();
    m_bTtfInit = false;
    if (m_pRenderer != nullptr && m_bOwnRenderer)
        SDL_DestroyRenderer(m_pRenderer);
    m_pRenderer = nullptr;
    m_bOwnRenderer = false;
}

int CVXCameoAPI::SetParameter(_tmpVXCAMEOPARAM* pParam)
{
    // Only the pointer is kept. The block is read again for the link text, the play flag and at
    // each loop, so it must outlive its use here, and later changes to it take effect.
    m_pParam = pParam;
    return 0;
}

int CVXCameoAPI::SetToolTip(CToolTipCtrl* pToolTip)
{
    // Kept by pointer as well and read on each frame, so it has to stay alive until replaced or
    // set to null.
    m_pToolTip = pToolTip;
    return 0;
}

int CVXCameoAPI::SetFrame(const char* pszSkinPath)
{
    m_strSkinPath = pszSkinPath != nullptr ? pszSkinPath : "";
    return 0;
}

int CVXCameoAPI::AttachPlayerObject(CVXPlayerObject* pPlayer)
{
    // The player being replaced must not go on reporting to this view's sink.
    if (m_pPlayer != nullptr)
        m_pPlayer->SetEventSink(nullptr);
    m_pPlayer = pPlayer;
    // Uses the sink registered so far; RegistEventInterface passes a later one on, so the two
    // calls may come in either order.
    if (m_pPlayer != nullptr)
        m_pPlayer->SetEventSink(m_pSink);
    // Makes the next draw upload this player's canvas even if Update reports nothing new.
    m_bCanvasChanged = true;
    RequestRedraw();
    return 0;
}

int CVXCameoAPI::DetachPlayerObject()
{
    if (m_pPlayer != nullptr)
        m_pPlayer->SetEventSink(nullptr);
    // The canvas texture is left as it is, so the last picture stays in view while the bar goes
    // back to stopped and 0:00.
    m_pPlayer = nullptr;
    RequestRedraw();
    return 0;
}

int CVXCameoAPI::ShowWindow(int nCmdShow)
{
    // This does not hide the window itself: while the flag is off, Draw clears to black and paints
    // neither picture, bar nor tip.
    m_bShown = nCmdShow != 0;
    RequestRedraw();
    return 0;
}

int CVXCameoAPI::RegistEventInterface(CVXPOEventInterface* pSink)
{
    m_pSink = pSink;
    if (m_pPlayer != nullptr)
        m_pPlayer->SetEventSink(pSink);
    return 0;
}

int CVXCameoAPI::SetPostCrop(int bPostCrop, void* pPostCrop)
{
    // Needs both the flag and the data; otherwise the crop is off and its buffer stays zeroed.
    m_bPostCrop = bPostCrop != 0 && pPostCrop != nullptr ? 1 : 0;
    m_postCrop.fill(0);
    // Copies a fixed m_postCrop.size() bytes, so the caller's block must be at least that long. It
    // is not needed after the call.
    if (m_bPostCrop)
        std::memcpy(m_postCrop.data(), pPostCrop, m_postCrop.size());
    return 0;
}

int CVXCameoAPI::SetImageInfo(int nWidth, int nHeight)
{
    // Stored unchecked; PictureSize uses the pair only when both are above 0.
    m_nImageWidth = nWidth;
    m_nImageHeight = nHeight;
    return 0;
}

int CVXCameoAPI::SetCropInfo(void* pCropInfo)
{
    m_bCropInfo = pCropInfo != nullptr;
    m_cropInfo.fill(0);
    // As with the post crop, the length comes from the member and not from the caller.
    if (m_bCropInfo)
        std::memcpy(m_cropInfo.data(), pCropInfo, m_cropInfo.size());
    return 0;
}

int CVXCameoAPI::FinalInitialize()
{
    // Needs the image info or the player to be set by now; without a picture size the window is
    // left alone.
    FitWindowToPicture();
    if (m_pToolTip != nullptr)
        m_pToolTip->UpdateTipText(GetLinkText().c_str());
    SyncPlayerCtrlPoint();
    // Playback is started through the timer and not by a direct call to Play.
    if (m_pParam != nullptr && m_pParam->bPlay != 0)
        ArmStartTimer();
    return 0;
}

int CVXCameoAPI::SyncPlayerCtrlPoint()
{
    // The canvas is uploaded again only if the player did compose a still; the redraw is asked for
    // either way.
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
    // An empty result means no link, and IsTipDue then never shows a tip.
    if (m_pParam == nullptr || m_pParam->pszUrl == nullptr || m_pParam->pszUrl[0] == '\0')
        return {};
    return FillLinkTemplate(m_strLinkTemplate, m_pParam->pszUrl);
}

void CVXCameoAPI::ArmStartTimer()
{
    // Without a window handle there is nothing to carry the timer, so the request is dropped.
    if (m_pParent != nullptr && m_pParent->GetSafeHwnd() != nullptr)
        m_pParent->SetTimer(kStartTimerId, kStartTimerDelayMs, nullptr);
}

void CVXCameoAPI::ToggleFromUser()
{
    // Only a playing presentation is paused here; paused and stopped both go through the start
    // timer.
    if (m_pPlayer != nullptr && m_pPlayer->IsPlaying())
        m_pPlayer->Pause();
    else
        ArmStartTimer();
    RequestRedraw();
}

void CVXCameoAPI::RequestRedraw()
{
    // Set even without a window or renderer, so a change made early is still drawn by the first
    // frame.
    m_bDirty = true;
    if (m_pParent != nullptr && m_pRenderer != nullptr)
        m_pParent->RequestFrame();
}

// The image info when given, else the face picture, else the canvas.
SDL_Point CVXCameoAPI::PictureSize() const
{
    // Both sides must be above 0, else the pair is passed over. A result of 0 x 0 tells callers
    // that no size is known.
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
    int nWidth = picture.x;
    int nHeight = picture.y;
    const int nScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int nScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    // Without usable screen metrics the picture keeps its own size.
    if (nScreenWidth > 0 && nScreenHeight > kViewBarHeight)
    {
        // At least 1, as ScaleSize may round down to 0. The height limit leaves room for the bar,
        // which is added below the picture.
        const int nMaxWidth = std::max(1, ScaleSize(nScreenWidth, kScreenSharePercent, 100));
        const int nMaxHeight =
            std::max(1, ScaleSize(nScreenHeight, kScreenSharePercent, 100) - kViewBarHeight);
        // Pictures are only made smaller here, never larger.
        if (nWidth > nMaxWidth || nHeight > nMaxHeight)
        {
            // Limited by whichever side overflows more, aspect kept.
            if (int64_t{nWidth} * nMaxHeight > int64_t{nHeight} * nMaxWidth)
            {
                // For 4000 x 1000 against 1728 x 900, 3600000 exceeds 1728000, so the width
                // decides and the height becomes 1000 * 1728 / 4000 = 432. The height has to be
                // worked out before the width is overwritten.
                nHeight = std::max(1, ScaleSize(nHeight, nMaxWidth, nWidth));
                nWidth = nMaxWidth;
            }
            else
            {
                nWidth = std::max(1, ScaleSize(nWidth, nMaxHeight, nHeight));
                nHeight = nMaxHeight;
            }
        }
    }
    SDL_SetWindowResizable(pWindow, SDL_TRUE);
    SDL_SetWindowSize(pWindow, std::max(nWidth, kMinViewWidth), nHeight + kViewBarHeight);
    SDL_SetWindowPosition(pWindow, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    RequestRedraw();
}

SDL_Point CVXCameoAPI::ToDrawable(int x, int y) const
{
    // Mouse events come in window units, while the rectangles are in output pixels; on a high
    // density display these differ. With a window 800 wide and an output of 1600, x = 100 becomes
    // 200.
    SDL_Window* pWindow = m_pParent != nullptr ? m_pParent->GetSdlWindow() : nullptr;
    int nWindowWidth = 0;
    int nWindowHeight = 0;
    int nOutWidth = 0;
    int nOutHeight = 0;
    if (pWindow != nullptr)
        SDL_GetWindowSize(pWindow, &nWindowWidth, &nWindowHeight);
    if (m_pRenderer != nullptr)
        SDL_GetRendererOutputSize(m_pRenderer, &nOutWidth, &nOutHeight);
    // Without both sizes the point is passed through unscaled, which also avoids dividing by zero.
    if (nWindowWidth <= 0 || nWindowHeight <= 0 || nOutWidth <= 0 || nOutHeight <= 0)
        return {x, y};
    return {ScaleSize(x, nOutWidth, nWindowWidth), ScaleSize(y, nOutHeight, nWindowHeight)};
}

void CVXCameoAPI::Layout(int nOutWidth, int nOutHeight)
{
    // The bar gets its height first. A window lower than the bar is all bar, leaving no height for
    // the picture.
    const int nBarHeight = std::min(kViewBarHeight, nOutHeight);
    m_barRect = {0, nOutHeight - nBarHeight, nOutWidth, nBarHeight};
    const int nAreaWidth = nOutWidth;
    const int nAreaHeight = nOutHeight - nBarHeight;
    SDL_Point source{m_nTextureWidth, m_nTextureHeight};
    if (source.x <= 0 || source.y <= 0)
        source = PictureSize();
    if (source.x <= 0 || source.y <= 0 || nAreaWidth <= 0 || nAreaHeight <= 0)
    {
        // With no known size, or no room, the picture gets the whole area.
        m_pictureRect = {0, 0, nAreaWidth, std::max(nAreaHeight, 0)};
        return;
    }
    // Fits the full width first and turns to the height if that is too tall. For 400 x 300 in 800
    // x 500, the height would be 600, so it becomes 500 with a width of 666, starting at x = 67.
    int nWidth = nAreaWidth;
    int nHeight = ScaleSize(source.y, nAreaWidth, source.x);
    if (nHeight > nAreaHeight)
    {
        nHeight = nAreaHeight;
        nWidth = ScaleSize(source.x, nAreaHeight, source.y);
    }
    m_pictureRect = {(nAreaWidth - nWidth) / 2, (nAreaHeight - nHeight) / 2, nWidth, nHeight};
}

void CVXCameoAPI::UploadCanvas()
{
    // Cleared even when the canvas turns out unusable; the old texture then stays until the next
    // change.
    m_bCanvasChanged = false;
    const _ZQImage* pCanvas = m_pPlayer != nullptr ? m_pPlayer->GetCanvas() : nullptr;
    if (!IsCanvasUsable(pCanvas))
        return;
    // Frames of the same size reuse the texture, so only the pixels are copied.
    if (m_pCanvasTexture == nullptr || m_nTextureWidth != pCanvas->nWidth ||
        m_nTextureHeight != pCanvas->nHeight)
    {
        if (m_pCanvasTexture != nullptr)
            SDL_DestroyTexture(m_pCanvasTexture);
        m_pCanvasTexture = SDL_CreateTexture(m_pRenderer, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING,
                                             pCanvas->nWidth, pCanvas->nHeight);
        // After a failed creation the size is 0 x 0, so Layout does not go by a texture that isn't
        // there.
        m_nTextureWidth = m_pCanvasTexture != nullptr ? pCanvas->nWidth : 0;
        m_nTextureHeight = m_pCanvasTexture != nullptr ? pCanvas->nHeight : 0;
    }
    if (m_pCanvasTexture != nullptr)
        SDL_UpdateTexture(m_pCanvasTexture, nullptr, pCanvas->pPixels, static_cast<int>(pCanvas->nPitch));
}

void CVXCameoAPI::RenderText(const std::string& text, std::string* pCached, SDL_Texture** ppTexture,
                             SDL_Color color)
{
    // Compares only the text, so each cache has to be used with one colour. The caller's string
    // and texture belong together and are always changed as a pair.
    if (*ppTexture != nullptr && *pCached == text)
        return;
    if (*ppTexture != nullptr)
        SDL_DestroyTexture(*ppTexture);
    *ppTexture = nullptr;
    *pCached = text;
    // Leaves a null texture, which callers take as nothing to draw. As the test above needs a
    // texture, the next call tries again.
    if (m_pFont == nullptr || text.empty())
        return;
    SDL_Surface* pSurface = TTF_RenderUTF8_Blended(m_pFont, text.c_str(), color);
    if (pSurface == nullptr)
        return;
    *ppTexture = SDL_CreateTextureFromSurface(m_pRenderer, pSurface);
    // The texture holds its own copy of the pixels.
    SDL_FreeSurface(pSurface);
}

void CVXCameoAPI::DrawBar(const SDL_Rect& bar)
{
    SetColor(m_pRenderer, kBarColor);
    SDL_RenderFillRect(m_pRenderer, &bar);
    const uint32_t nPosition = m_pPlayer != nullptr ? m_pPlayer->GetPositionMs() : 0;
    const uint32_t nDuration = m_pPlayer != nullptr ? m_pPlayer->GetDurationMs() : 0;
    if (nDuration > 0)
    {
        // Multiplied in 64 bits: 800 pixels at 15000 of 60000 ms give 200. A position beyond the
        // duration is held to the full width.
        const SDL_Rect progress{bar.x, bar.y,
                                static_cast<int>(int64_t{bar.w} * std::min(nPosition, nDuration) / nDuration),
                                std::min(kProgressHeight, bar.h)};
        SetColor(m_pRenderer, kProgressColor);
        SDL_RenderFillRect(m_pRenderer, &progress);
    }

    // State mark: a triangle while playing, two bars when paused, a square
    // when stopped.
    const int nIconX = bar.x + kBarPadding;
    const int nIconY = bar.y + (bar.h - kStateMarkSize) / 2;
    SetColor(m_pRenderer, kBarTextColor);
    if (m_pPlayer != nullptr && m_pPlayer->IsPlaying())
    {
        const SDL_FPoint points[3] = {
            {static_cast<float>(nIconX), static_cast<float>(nIconY)},
            {static_cast<float>(nIconX + kStateMarkSize), nIconY + kStateMarkSize / 2.0f},
            {static_cast<float>(nIconX), static_cast<float>(nIconY + kStateMarkSize)}};
        // The colour goes into each vertex because SDL_RenderGeometry ignores the draw colour.
        SDL_Vertex vertices[3];
        for (int i = 0; i < 3; ++i)
            vertices[i] = SDL_Vertex{points[i], kBarTextColor, {0, 0}};
        SDL_RenderGeometry(m_pRenderer, nullptr, vertices, 3, nullptr, 0);
    }
    else if (m_pPlayer != nullptr && m_pPlayer->IsPaused())
    {
        // Two bars 3 pixels wide, at offsets 0 and 7 of the 10 pixel mark.
        const SDL_Rect bars[2] = {
            {nIconX, nIconY, kStateMarkSize / 3, kStateMarkSize},
            {nIconX + kStateMarkSize - kStateMarkSize / 3, nIconY, kStateMarkSize / 3, kStateMarkSize}};
        SDL_RenderFillRects(m_pRenderer, bars, 2);
    }
    else
    {
        const SDL_Rect square{nIconX, nIconY, kStateMarkSize, kStateMarkSize};
        SDL_RenderFillRect(m_pRenderer, &square);
    }

    // The string changes only with a whole second, so most frames while playing reuse the texture.
    RenderText(FormatTime(nPosition) + " / " + FormatTime(nDuration), &m_strTimeText, &m_pTimeTexture,
               kBarTextColor);
    int nTextWidth = 0;
    int nTextHeight = 0;
    if (m_pTimeTexture == nullptr ||
        SDL_QueryTexture(m_pTimeTexture, nullptr, nullptr, &nTextWidth, &nTextHeight))
        return;
    const SDL_Rect target{nIconX + kStateMarkSize + kBarPadding, bar.y + (bar.h - nTextHeight) / 2,
                          nTextWidth, nTextHeight};
    SDL_RenderCopy(m_pRenderer, m_pTimeTexture, nullptr, &target);
}

bool CVXCameoAPI::IsTipDue(DWORD dwNow) const
{
    if (m_pToolTip == nullptr || !m_pToolTip->IsActive() || !m_bShown || !m_bPointerIn)
        return false;
    if (!SDL_PointInRect(&m_pointer, &m_pictureRect) || GetLinkText().empty())
        return false;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512
    // ms.
    const DWORD dwRested = dwNow - m_dwPointerTick;
    const TipTimes times = TipTimesOf(*m_pToolTip);
    return dwRested >= times.dwShow && dwRested < times.dwHide;
}

// Milliseconds until the tip appears or goes, kNoFrameDue when neither is
// ahead.
DWORD CVXCameoAPI::NextTipChangeMs() const
{
    // Tests less than IsTipDue, leaving out the picture area and the link. At worst this wakes
    // OnFrame once for a tip that does not change, and nothing is drawn.
    if (m_pToolTip == nullptr || !m_bPointerIn)
        return kNoFrameDue;
    const DWORD dwRested = GetTickCount() - m_dwPointerTick;
    const TipTimes times = TipTimesOf(*m_pToolTip);
    // With a show time of 500 and 200 ms of rest, the next frame is due in 300.
    if (dwRested < times.dwShow)
        return times.dwShow - dwRested;
    if (dwRested < times.dwHide)
        return times.dwHide - dwRested;
    return kNoFrameDue;
}

void CVXCameoAPI::DrawTip()
{
    if (!m_bTipShown)
        return;
    RenderText(GetLinkText(), &m_strTipText, &m_pTipTexture, kTipTextColor);
    int nTextWidth = 0;
    int nTextHeight = 0;
    if (m_pTipTexture == nullptr ||
        SDL_QueryTexture(m_pTipTexture, nullptr, nullptr, &nTextWidth, &nTextHeight))
        return;
    int nOutWidth = 0;
    int nOutHeight = 0;
    SDL_GetRendererOutputSize(m_pRenderer, &nOutWidth, &nOutHeight);
    // The box stays inside the drawable; a text wider than that is cut.
    const int nBoxWidth = std::min(nTextWidth + 2 * kTipPadding, nOutWidth);
    const int nBoxHeight = nTextHeight + 2 * kTipPadding;
    // Offset from the pointer and then held inside the output; the inner max keeps the range valid
    // for a box larger than the output.
    const SDL_Rect box{std::clamp(m_pointer.x + kTipOffset, 0, std::max(0, nOutWidth - nBoxWidth)),
                       std::clamp(m_pointer.y + kTipOffset, 0, std::max(0, nOutHeight - nBoxHeight)),
                       nBoxWidth, nBoxHeight};
    SetColor(m_pRenderer, kTipBackColor);
    SDL_RenderFillRect(m_pRenderer, &box);
    SetColor(m_pRenderer, kTipBorderColor);
    SDL_RenderDrawRect(m_pRenderer, &box);
    const int nShownWidth = std::max(0, std::min(nTextWidth, box.w - 2 * kTipPadding));
    // The same size as the target, so long text is cut and not squeezed.
    const SDL_Rect source{0, 0, nShownWidth, nTextHeight};
    const SDL_Rect target{box.x + kTipPadding, box.y + kTipPadding, nShownWidth, nTextHeight};
    SDL_RenderCopy(m_pRenderer, m_pTipTexture, &source, &target);
}

void CVXCameoAPI::Draw()
{
    int nOutWidth = 0;
    int nOutHeight = 0;
    // The view stays dirty, so a later frame tries again.
    if (SDL_GetRendererOutputSize(m_pRenderer, &nOutWidth, &nOutHeight) != 0)
        return;
    // Comes before Layout, which reads the texture's size.
    if (m_bCanvasChanged)
        UploadCanvas();
    Layout(nOutWidth, nOutHeight);
    // Comes after Layout, since the tip depends on whether the pointer is inside the new picture
    // rectangle. The result is kept for OnFrame to compare with.
    m_bTipShown = IsTipDue(GetTickCount());
    SetColor(m_pRenderer, kBackColor);
    SDL_RenderClear(m_pRenderer);
    if (m_bShown)
    {
        if (m_pCanvasTexture != nullptr)
            SDL_RenderCopy(m_pRenderer, m_pCanvasTexture, nullptr, &m_pictureRect);
        DrawBar(m_barRect);
        DrawTip();
    }
    SDL_RenderPresent(m_pRenderer);
    m_bDirty = false;
}

DWORD CVXCameoAPI::OnFrame()
{
    // Without a renderer no more frames are asked for.
    if (m_pRenderer == nullptr)
        return kNoFrameDue;
    if (m_pPlayer != nullptr)
    {
        const int nUpdate = m_pPlayer->Update();
        if (nUpdate != kUpdateIdle)
        {
            m_bCanvasChanged = true;
            m_bDirty = true;
        }
        // A loop goes through the start timer again. The duration test keeps an empty presentation
        // from restarting over and over.
        if (nUpdate == kUpdateEnded && m_pParam != nullptr && m_pParam->bLoop != 0 &&
            m_pPlayer->GetDurationMs() > 0)
            ArmStartTimer();
    }
    // Draws only when the tip comes or goes, not on each frame while it is up.
    if (IsTipDue(GetTickCount()) != m_bTipShown)
        m_bDirty = true;
    if (m_bDirty)
        Draw();
    if (m_pPlayer != nullptr && m_pPlayer->IsPlaying())
        return kFrameIntervalMs;
    // When not playing, only the tip can need a frame by itself; other changes ask for one through
    // RequestRedraw.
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
        // Covers every window event, so resizing and uncovering are repainted too.
        RequestRedraw();
        break;
    case SDL_MOUSEMOTION:
        m_bPointerIn = true;
        // Converted at once, because the hit tests and the tip's position work in output pixels.
        m_pointer = ToDrawable(event.motion.x, event.motion.y);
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
        // Only the picture toggles playback; a click on the bar does nothing.
        if (event.button.button == SDL_BUTTON_LEFT && SDL_PointInRect(&point, &m_pictureRect))
            ToggleFromUser();
        break;
    }
    case SDL_KEYDOWN:
        // Key repeats are ignored, so holding the key toggles once.
        if (event.key.keysym.sym == SDLK_SPACE && event.key.repeat == 0)
            ToggleFromUser();
        break;
    default:
        break;
    }
}

void CVXCameoAPI::OnWindowDestroy()
{
    // Released before the window pointer is dropped. With both cleared, the destructor neither
    // releases twice nor calls the destroyed window.
    ReleaseView();
    m_pParent = nullptr;
}
