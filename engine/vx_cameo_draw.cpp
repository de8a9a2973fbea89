// The frame player's drawing: the canvas scaled into the picture area, the
// bar with state mark, progress and time, and the link tip.
#include "engine/vx_cameo_api.h"

#include "engine/view_geometry.h"
#include "platform/tick.h"

#include <algorithm>

namespace
{

// These sizes are in pixels of the drawable, the same space as the rectangles Layout computes.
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
    // The part of a second is dropped and minutes never roll over into hours: 61999 ms gives
    // "1:01" and 3600000 ms gives "60:00".
    const uint32_t nSeconds = nMs / 1000;
    const uint32_t nRest = nSeconds % 60;
    return std::to_string(nSeconds / 60) + (nRest < 10 ? ":0" : ":") + std::to_string(nRest);
}

// The size of a texture; 0 x 0 for none.
SDL_Point TextureSize(SDL_Texture* pTexture)
{
    SDL_Point size{0, 0};
    // A failed query is reported as 0 x 0 too, so callers need just one test on the width to skip
    // drawing.
    if (pTexture == nullptr || SDL_QueryTexture(pTexture, nullptr, nullptr, &size.x, &size.y) != 0)
        return {0, 0};
    return size;
}

} // namespace

// Sets the two rectangles that drawing and pointer hits share: clicks and the tip test in the
// event code use the m_pictureRect of the last draw. Until the view has a canvas size, PictureSize
// stands in for it.
void CVXCameoAPI::Layout(SDL_Point drawable)
{
    SDL_Point source{m_pView->nCanvasWidth, m_pView->nCanvasHeight};
    if (source.x <= 0 || source.y <= 0)
        source = PictureSize();
    const ViewLayout layout = LayoutView(source, drawable, kViewBarHeight);
    m_pictureRect = layout.picture;
    m_barRect = layout.bar;
}

void CVXCameoAPI::DrawBar(const SDL_Rect& bar)
{
    SDL_Renderer* pRenderer = m_pView->pRenderer;
    SetColor(pRenderer, kBarColor);
    SDL_RenderFillRect(pRenderer, &bar);
    const uint32_t nPosition = m_pPlayer != nullptr ? m_pPlayer->GetPositionMs() : 0;
    const uint32_t nDuration = m_pPlayer != nullptr ? m_pPlayer->GetDurationMs() : 0;
    if (nDuration > 0)
    {
        // The position is capped at the duration so the line can't run past the bar, and the
        // product is taken in 64 bits because width times milliseconds can exceed 32. A bar 640
        // wide at 15000 of 60000 ms gets 640 * 15000 / 60000 = 160 pixels.
        const SDL_Rect progress{bar.x, bar.y,
                                static_cast<int>(int64_t{bar.w} * std::min(nPosition, nDuration) / nDuration),
                                std::min(kProgressHeight, bar.h)};
        SetColor(pRenderer, kProgressColor);
        SDL_RenderFillRect(pRenderer, &progress);
    }

    // State mark: a triangle while playing, two bars when paused, a square
    // when stopped.
    const int nIconX = bar.x + kBarPadding;
    // Centres the mark vertically: in a bar 24 high it starts (24 - 10) / 2 = 7 pixels down.
    const int nIconY = bar.y + (bar.h - kStateMarkSize) / 2;
    SetColor(pRenderer, kBarTextColor);
    if (m_pPlayer != nullptr && m_pPlayer->IsPlaying())
    {
        const SDL_FPoint points[3] = {
            {static_cast<float>(nIconX), static_cast<float>(nIconY)},
            {static_cast<float>(nIconX + kStateMarkSize), nIconY + kStateMarkSize / 2.0f},
            {static_cast<float>(nIconX), static_cast<float>(nIconY + kStateMarkSize)}};
        SDL_Vertex vertices[3];
        for (int i = 0; i < 3; ++i)
            vertices[i] = SDL_Vertex{points[i], kBarTextColor, {0, 0}};
        SDL_RenderGeometry(pRenderer, nullptr, vertices, 3, nullptr, 0);
    }
    else if (m_pPlayer != nullptr && m_pPlayer->IsPaused())
    {
        // Integer division makes each bar 10 / 3 = 3 wide; the second starts at 10 - 3 = 7, which
        // leaves a gap of 4 and ends flush with the mark's 10 pixels.
        const SDL_Rect bars[2] = {
            {nIconX, nIconY, kStateMarkSize / 3, kStateMarkSize},
            {nIconX + kStateMarkSize - kStateMarkSize / 3, nIconY, kStateMarkSize / 3, kStateMarkSize}};
        SDL_RenderFillRects(pRenderer, bars, 2);
    }
    else
    {
        const SDL_Rect square{nIconX, nIconY, kStateMarkSize, kStateMarkSize};
        SDL_RenderFillRect(pRenderer, &square);
    }

    m_pView->timeText.Update(pRenderer, m_pView->font.get(), FormatTime(nPosition) + " / " + FormatTime(nDuration),
                             kBarTextColor);
    SDL_Texture* pText = m_pView->timeText.GetTexture();
    const SDL_Point text = TextureSize(pText);
    // Without a usable text the bar and its mark stay as drawn; only the time is left out.
    if (pText == nullptr || text.x <= 0)
        return;
    // The text starts 6 + 10 + 6 = 22 pixels from the bar's left edge and is copied at its own
    // size, so it isn't scaled.
    const SDL_Rect target{nIconX + kStateMarkSize + kBarPadding, bar.y + (bar.h - text.y) / 2, text.x, text.y};
    SDL_RenderCopy(pRenderer, pText, nullptr, &target);
}

void CVXCameoAPI::DrawTip()
{
    // Draw sets this flag just before, so the tip drawn and the state OnFrame later compares
    // against are the same.
    if (!m_bTipShown)
        return;
    SDL_Renderer* pRenderer = m_pView->pRenderer;
    m_pView->tipText.Update(pRenderer, m_pView->font.get(), GetLinkText(), kTipTextColor);
    SDL_Texture* pText = m_pView->tipText.GetTexture();
    const SDL_Point text = TextureSize(pText);
    if (pText == nullptr || text.x <= 0)
        return;
    int nOutWidth = 0;
    int nOutHeight = 0;
    SDL_GetRendererOutputSize(pRenderer, &nOutWidth, &nOutHeight);
    // The box stays inside the drawable; a text wider than that is cut.
    const int nBoxWidth = std::min(text.x + 2 * kTipPadding, nOutWidth);
    const int nBoxHeight = text.y + 2 * kTipPadding;
    // The box hangs below and to the right of the pointer and is pushed back at the edges: with an
    // output 800 wide, a box 208 wide and the pointer at 700, 716 becomes 592. The inner max keeps
    // the upper limit from going below 0, which std::clamp doesn't allow.
    const SDL_Rect box{std::clamp(m_pointer.x + kTipOffset, 0, std::max(0, nOutWidth - nBoxWidth)),
                       std::clamp(m_pointer.y + kTipOffset, 0, std::max(0, nOutHeight - nBoxHeight)),
                       nBoxWidth, nBoxHeight};
    SetColor(pRenderer, kTipBackColor);
    SDL_RenderFillRect(pRenderer, &box);
    SetColor(pRenderer, kTipBorderColor);
    SDL_RenderDrawRect(pRenderer, &box);
    // Source and target get the same width, so a long text is cut on the right instead of
    // squeezed. A text of 300 in an output 200 wide gets a box of 200 and shows 200 - 8 = 192
    // pixels.
    const int nShownWidth = std::max(0, std::min(text.x, box.w - 2 * kTipPadding));
    const SDL_Rect source{0, 0, nShownWidth, text.y};
    const SDL_Rect target{box.x + kTipPadding, box.y + kTipPadding, nShownWidth, text.y};
    SDL_RenderCopy(pRenderer, pText, &source, &target);
}

// Needs a view; OnFrame checks for one before calling. If the output size can't be read, it
// returns with m_bDirty still set, so the next OnFrame tries again.
void CVXCameoAPI::Draw()
{
    SDL_Renderer* pRenderer = m_pView->pRenderer;
    SDL_Point drawable{0, 0};
    if (SDL_GetRendererOutputSize(pRenderer, &drawable.x, &drawable.y) != 0)
        return;
    // The canvas is uploaded only after it changed; a redraw for the tip or a window event reuses
    // the texture.
    if (m_bCanvasChanged)
    {
        m_bCanvasChanged = false;
        UploadCanvas(*m_pView, m_pPlayer != nullptr ? m_pPlayer->GetCanvas() : nullptr);
    }
    Layout(drawable);
    // Has to follow Layout, because IsTipDue tests the pointer against m_pictureRect, which may
    // just have moved.
    m_bTipShown = IsTipDue(GetTickCount());
    SetColor(pRenderer, kBackColor);
    SDL_RenderClear(pRenderer);
    // While hidden, the cleared background is still presented, so no old picture stays in the
    // window.
    if (m_bShown)
    {
        if (m_pView->canvas != nullptr)
            SDL_RenderCopy(pRenderer, m_pView->canvas.get(), nullptr, &m_pictureRect);
        DrawBar(m_barRect);
        DrawTip();
    }
    SDL_RenderPresent(pRenderer);
    m_bDirty = false;
}
