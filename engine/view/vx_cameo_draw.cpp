// The frame player's drawing: the canvas scaled into the picture area, the
// bar with its track (the played part over the whole), state mark, time and
// the time under the pointer, and the link tip.
#include "engine/view/view_geometry.h"
#include "engine/view/vx_cameo_api.h"
#include "platform/tick.h"

#include <algorithm>

namespace
{

// The gap left of the state mark, between mark and time, and right of the volume meter. With the
// 10 pixel mark, the time text starts 6 + 10 + 6 = 22 pixels into the bar.
constexpr int kBarPadding = 6;
constexpr int kStateMarkSize = 10;
// The track along the bar's top edge.
constexpr int kTrackHeight = 5;
constexpr int kHoverPadding = 3;
constexpr int kVolumeMeterWidth = 50;
constexpr int kVolumeMeterHeight = 6;
constexpr int kTipOffset = 16;
constexpr int kTipPadding = 4;

constexpr SDL_Color kBackColor{0, 0, 0, 255};
constexpr SDL_Color kBarColor{36, 36, 36, 255};
constexpr SDL_Color kBarTextColor{220, 220, 220, 255};
constexpr SDL_Color kProgressColor{90, 160, 230, 255};
constexpr SDL_Color kTrackColor{78, 78, 78, 255};
constexpr SDL_Color kHoverMarkColor{240, 240, 240, 255};
constexpr SDL_Color kHoverBackColor{40, 80, 130, 255};
constexpr SDL_Color kMeterBackColor{70, 70, 70, 255};
constexpr SDL_Color kTipBackColor{255, 255, 225, 255};
constexpr SDL_Color kTipBorderColor{118, 118, 118, 255};
constexpr SDL_Color kTipTextColor{0, 0, 0, 255};

void SetColor(SDL_Renderer* pRenderer, SDL_Color color)
{
    SDL_SetRenderDrawColor(pRenderer, color.r, color.g, color.b, color.a);
}

// "m:ss" of a count of seconds.
std::string FormatSeconds(uint32_t nSeconds)
{
    // Minutes are not carried into hours: 65 gives "1:05" and 3600 gives "60:00".
    const uint32_t nRest = nSeconds % 60;
    return std::to_string(nSeconds / 60) + (nRest < 10 ? ":0" : ":") + std::to_string(nRest);
}

// The size of a texture; 0 x 0 for none.
SDL_Point TextureSize(SDL_Texture* pTexture)
{
    SDL_Point size{0, 0};
    if (pTexture == nullptr || SDL_QueryTexture(pTexture, nullptr, nullptr, &size.x, &size.y) != 0)
        return {0, 0};
    // Callers test x for 0 before they draw, so a texture that can't be queried is skipped like
    // one that was never made.
    return size;
}

// The state is kept as a plain number in BarState, so that two bar states can be compared. Stopped
// also stands for having no player.
constexpr int kPlayStateStopped = 0;
constexpr int kPlayStatePlaying = 1;
constexpr int kPlayStatePaused = 2;

// Pixels of the progress line for a position.
int ProgressWidth(int nBarWidth, uint32_t nPosition, uint32_t nDuration)
{
    // A presentation with no length gives an empty line; the test also keeps the division below
    // from dividing by zero.
    if (nDuration == 0 || nBarWidth <= 0)
        return 0;
    // The product is taken in 64 bits, since pixels times milliseconds can exceed 32. A 400 pixel
    // bar at 15000 of 60000 ms gives 100; a position past the end is held to the full width.
    return static_cast<int>(int64_t{nBarWidth} * std::min(nPosition, nDuration) / nDuration);
}

} // namespace

void CVXCameoAPI::Layout(SDL_Point drawable)
{
    // The size of the uploaded texture comes first, so a new canvas has to be uploaded before this
    // runs. PictureSize only stands in while there is no texture.
    SDL_Point source{m_pView->nCanvasWidth, m_pView->nCanvasHeight};
    if (source.x <= 0 || source.y <= 0)
        source = PictureSize();
    const ViewLayout layout = LayoutView(source, drawable, kViewBarHeight);
    m_pictureRect = layout.picture;
    m_barRect = layout.bar;
}

// What the bar shows, to the pixel and the second: the bar is drawn again
// only when this changes.
CVXCameoAPI::BarState CVXCameoAPI::CurrentBarState() const
{
    // Without a player both times are 0, which draws as "0:00 / 0:00" with an empty track.
    const uint32_t nPosition = m_pPlayer != nullptr ? m_pPlayer->GetPositionMs() : 0;
    const uint32_t nDuration = m_pPlayer != nullptr ? m_pPlayer->GetDurationMs() : 0;
    int nPlayState = kPlayStateStopped;
    if (m_pPlayer != nullptr && m_pPlayer->IsPlaying())
        nPlayState = kPlayStatePlaying;
    else if (m_pPlayer != nullptr && m_pPlayer->IsPaused())
        nPlayState = kPlayStatePaused;
    const bool bVolume = IsVolumeShown(GetTickCount());
    // The pointer over the bar, or dragging it, shows the time it points at.
    int nHoverX = -1;
    uint32_t nHoverSeconds = 0;
    // The width test guards the division below. A drag counts even when the pointer has left the
    // bar.
    if (m_barRect.w > 0 && ((m_bPointerIn && SDL_PointInRect(&m_pointer, &m_barRect)) || m_bDraggingBar))
    {
        // A drag can go past either end, so the offset is held to the bar. The right limit is the
        // full width, not width - 1, so that the far end points at the full duration.
        nHoverX = std::clamp(m_pointer.x - m_barRect.x, 0, m_barRect.w);
        // On a 400 pixel bar with 60000 ms, offset 200 gives 30000 ms, hence 30 seconds.
        nHoverSeconds = static_cast<uint32_t>(int64_t{nHoverX} * nDuration / m_barRect.w / 1000);
    }
    // Times are cut to seconds and progress to pixels, so OnFrame's comparison ignores movement
    // that would not show. A volume or hover offset of -1 tells DrawBar to leave that part out.
    return {nPosition / 1000,
            nDuration / 1000,
            ProgressWidth(m_barRect.w, nPosition, nDuration),
            nPlayState,
            bVolume ? m_pPlayer->GetVolume() : -1,
            bVolume && m_pPlayer->IsMuted(),
            nHoverX,
            nHoverSeconds};
}

// Draws from the given state alone and never asks the player, so the state Draw remembers is
// exactly what is on screen.
void CVXCameoAPI::DrawBar(const SDL_Rect& bar, const BarState& state)
{
    SDL_Renderer* pRenderer = m_pView->pRenderer;
    SetColor(pRenderer, kBarColor);
    SDL_RenderFillRect(pRenderer, &bar);
    // The whole length as a track, the played part over it.
    const int nTrack = std::min(kTrackHeight, bar.h);
    // The track height was limited to the bar's, as a very low window can leave a bar of fewer
    // than 5 pixels.
    const SDL_Rect track{bar.x, bar.y, bar.w, nTrack};
    SetColor(pRenderer, kTrackColor);
    SDL_RenderFillRect(pRenderer, &track);
    if (state.nProgressWidth > 0)
    {
        const SDL_Rect progress{bar.x, bar.y, state.nProgressWidth, nTrack};
        SetColor(pRenderer, kProgressColor);
        SDL_RenderFillRect(pRenderer, &progress);
    }

    // State mark: a triangle while playing, two bars when paused, a square
    // when stopped; it and the time sit below the track.
    const SDL_Rect below{bar.x, bar.y + nTrack, bar.w, bar.h - nTrack};
    const int nIconX = bar.x + kBarPadding;
    // Centred in the space below the track: with 25 pixels left there, the 10 pixel mark starts 7
    // pixels down.
    const int nIconY = below.y + (below.h - kStateMarkSize) / 2;
    SetColor(pRenderer, kBarTextColor);
    if (state.nPlayState == kPlayStatePlaying)
    {
        const SDL_FPoint points[3] = {
            {static_cast<float>(nIconX), static_cast<float>(nIconY)},
            {static_cast<float>(nIconX + kStateMarkSize), nIconY + kStateMarkSize / 2.0f},
            {static_cast<float>(nIconX), static_cast<float>(nIconY + kStateMarkSize)}};
        // SDL_RenderGeometry takes its colour from the vertices and not from the draw colour, so
        // the text colour is given again in each one. The texture coordinates are unused without a
        // texture.
        SDL_Vertex vertices[3];
        for (int i = 0; i < 3; ++i)
            vertices[i] = SDL_Vertex{points[i], kBarTextColor, {0, 0}};
        SDL_RenderGeometry(pRenderer, nullptr, vertices, 3, nullptr, 0);
    }
    else if (state.nPlayState == kPlayStatePaused)
    {
        // With a mark of 10, each bar is 10 / 3 = 3 pixels wide, at offsets 0 and 7, leaving a gap
        // of 4.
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

    // The text object keeps its texture while the string is the same, so a redraw for progress
    // alone does not render the text again.
    m_pView->timeText.Update(
        pRenderer, m_pView->font.get(),
        FormatSeconds(state.nPositionSeconds) + " / " + FormatSeconds(state.nDurationSeconds), kBarTextColor);
    SDL_Texture* pText = m_pView->timeText.GetTexture();
    const SDL_Point text = TextureSize(pText);
    if (pText != nullptr && text.x > 0)
    {
        const SDL_Rect target{nIconX + kStateMarkSize + kBarPadding, below.y + (below.h - text.y) / 2, text.x,
                              text.y};
        SDL_RenderCopy(pRenderer, pText, nullptr, &target);
    }
    // The meter is centred in the part below the track, while the hover time gets the whole bar
    // because it also marks the track. It is drawn last, so its box covers the time or volume text
    // where they meet.
    if (state.nVolumeShown >= 0)
        DrawVolume(below, state.nVolumeShown, state.bMuted);
    if (state.nHoverX >= 0)
        DrawHoverTime(bar, state.nHoverX, state.nHoverSeconds);
}

// A mark on the track where the pointer is, and that time ("m:ss") in a
// box under it in the bar, so the picture stays whole.
void CVXCameoAPI::DrawHoverTime(const SDL_Rect& bar, int nHoverX, uint32_t nSeconds)
{
    SDL_Renderer* pRenderer = m_pView->pRenderer;
    // The offset may equal the bar's width, which is one pixel outside. On a 400 pixel bar, 400
    // becomes 399, so the mark stays visible.
    const int nX = bar.x + std::min(nHoverX, bar.w - 1);
    const SDL_Rect mark{nX, bar.y, 1, std::min(kTrackHeight, bar.h)};
    SetColor(pRenderer, kHoverMarkColor);
    SDL_RenderFillRect(pRenderer, &mark);

    m_pView->hoverText.Update(pRenderer, m_pView->font.get(), FormatSeconds(nSeconds), kBarTextColor);
    SDL_Texture* pText = m_pView->hoverText.GetTexture();
    const SDL_Point text = TextureSize(pText);
    if (pText == nullptr || text.x <= 0)
        return;
    const int nTrack = std::min(kTrackHeight, bar.h);
    // Never wider than the bar; otherwise the upper limit of the clamp below would fall under its
    // lower one, which std::clamp does not allow.
    const int nBoxWidth = std::min(text.x + 2 * kHoverPadding, bar.w);
    const int nBoxHeight = bar.h - nTrack;
    // Centred on the pointer, then pushed back inside the bar: for a bar from 0 to 400, a 40 pixel
    // box at pointer 399 would start at 379 and is moved to 360.
    const SDL_Rect box{std::clamp(nX - nBoxWidth / 2, bar.x, bar.x + bar.w - nBoxWidth), bar.y + nTrack,
                       nBoxWidth, nBoxHeight};
    SetColor(pRenderer, kHoverBackColor);
    SDL_RenderFillRect(pRenderer, &box);
    const SDL_Rect target{box.x + kHoverPadding, box.y + (box.h - text.y) / 2,
                          std::min(text.x, box.w - 2 * kHoverPadding), std::min(text.y, box.h)};
    // Source and target have the same size, so text that does not fit is cut off rather than
    // squeezed.
    const SDL_Rect source{0, 0, target.w, target.h};
    SDL_RenderCopy(pRenderer, pText, &source, &target);
}

// At the bar's right end: "Volume 70 %" (or "Muted") and a level meter.
void CVXCameoAPI::DrawVolume(const SDL_Rect& bar, int nPercent, bool bMuted)
{
    SDL_Renderer* pRenderer = m_pView->pRenderer;
    // Placed from the right end: in a bar 400 wide starting at 0, the meter starts at 400 - 6 - 50
    // = 344.
    const SDL_Rect meter{bar.x + bar.w - kBarPadding - kVolumeMeterWidth,
                         bar.y + (bar.h - kVolumeMeterHeight) / 2, kVolumeMeterWidth, kVolumeMeterHeight};
    SetColor(pRenderer, kMeterBackColor);
    SDL_RenderFillRect(pRenderer, &meter);
    // Half of kFullVolumePercent fills 25 of the 50 pixels. The level is drawn when muted too, so
    // it still shows the volume that was set.
    const SDL_Rect level{meter.x, meter.y, kVolumeMeterWidth * nPercent / kFullVolumePercent, meter.h};
    SetColor(pRenderer, kProgressColor);
    SDL_RenderFillRect(pRenderer, &level);

    m_pView->volumeText.Update(pRenderer, m_pView->font.get(),
                               bMuted ? std::string("Muted") : "Volume " + std::to_string(nPercent) + " %",
                               kBarTextColor);
    SDL_Texture* pText = m_pView->volumeText.GetTexture();
    const SDL_Point text = TextureSize(pText);
    if (pText == nullptr || text.x <= 0)
        return;
    // The text ends a padding left of the meter, so a longer one grows to the left and the meter
    // stays put.
    const SDL_Rect target{meter.x - kBarPadding - text.x, bar.y + (bar.h - text.y) / 2, text.x, text.y};
    SDL_RenderCopy(pRenderer, pText, nullptr, &target);
}

void CVXCameoAPI::DrawTip()
{
    // Draw decides this flag just before, so the tip drawn here and the one OnFrame compares
    // against agree.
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
    // The box sits below and right of the pointer but moves back at the edges: with 800 pixels, a
    // 100 pixel box and the pointer at 750, 766 becomes 700. The inner max keeps the clamp range
    // valid when the box is larger than the drawable.
    const SDL_Rect box{std::clamp(m_pointer.x + kTipOffset, 0, std::max(0, nOutWidth - nBoxWidth)),
                       std::clamp(m_pointer.y + kTipOffset, 0, std::max(0, nOutHeight - nBoxHeight)),
                       nBoxWidth, nBoxHeight};
    SetColor(pRenderer, kTipBackColor);
    SDL_RenderFillRect(pRenderer, &box);
    SetColor(pRenderer, kTipBorderColor);
    SDL_RenderDrawRect(pRenderer, &box);
    // Used for both source and target, so the copy is cut and not scaled; the outer max covers a
    // drawable narrower than the padding.
    const int nShownWidth = std::max(0, std::min(text.x, box.w - 2 * kTipPadding));
    const SDL_Rect source{0, 0, nShownWidth, text.y};
    const SDL_Rect target{box.x + kTipPadding, box.y + kTipPadding, nShownWidth, text.y};
    SDL_RenderCopy(pRenderer, pText, &source, &target);
}

// Needs a view; OnFrame returns before this when there is none. The order matters: the upload sets
// the canvas size, Layout turns it into rectangles, and the tip and bar state are then worked out
// from those rectangles.
void CVXCameoAPI::Draw()
{
    SDL_Renderer* pRenderer = m_pView->pRenderer;
    SDL_Point drawable{0, 0};
    // Leaves m_bDirty set, so the next frame tries again.
    if (SDL_GetRendererOutputSize(pRenderer, &drawable.x, &drawable.y) != 0)
        return;
    if (m_bCanvasChanged)
    {
        m_bCanvasChanged = false;
        UploadCanvas(*m_pView, m_pPlayer != nullptr ? m_pPlayer->GetCanvas() : nullptr,
                     m_pPlayer != nullptr ? m_pPlayer->GetLastFrame() : nullptr);
    }
    Layout(drawable);
    m_bTipShown = IsTipDue(GetTickCount());
    SetColor(pRenderer, kBackColor);
    // SDL does not promise the back buffer's contents after a present, so each draw repaints the
    // whole picture.
    SDL_RenderClear(pRenderer);
    // Taken even when the player is hidden; otherwise m_drawnBar would go stale and OnFrame would
    // draw on every call.
    const BarState bar = CurrentBarState();
    if (m_bShown)
    {
        if (m_pView->canvas != nullptr)
            SDL_RenderCopy(pRenderer, m_pView->canvas.get(), nullptr, &m_pictureRect);
        DrawBar(m_barRect, bar);
        DrawTip();
    }
    // Remembers the state that was drawn instead of asking again, as the player may have moved on
    // since.
    m_drawnBar = bar;
    SDL_RenderPresent(pRenderer);
    ++m_nPresents;
    m_bDirty = false;
}
