#include "render/caption_pictures.h"

#include "common/little_endian.h"
#include "image/coverage_mask.h"
#include "image/pixel_blend.h"
#include "image/triangle_raster.h"
#include "platform/ui/sdl_owners.h"
#include "render/caption_text.h"
#include "render/vxdo_mem_templates.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace
{

constexpr const char* kCaptionFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The font's size against the frame's height, and its limits in points.
constexpr int kFontHeightDivisor = 24;
constexpr int kMinFontPoints = 9;
constexpr int kMaxFontPoints = 96;
// The subtitle font starts at the frame's height over this and shrinks
// until a two-line band takes less than kTwoLineBandShare of the frame.
constexpr int kSubtitleHeightDivisor = 26;
constexpr int kMinSubtitlePoints = 6;
constexpr float kTwoLineBandShare = 0.12f;
constexpr const char* kTwoLineSample = "Ag\nAg";
// A balloon's text takes at most this share of the frame's width; a
// subtitle's this.
constexpr float kBalloonWrapShare = 0.6f;
constexpr float kSubtitleWrapShare = 0.92f;
constexpr int32_t kThousandths = 1000;
// Segments of each rounded corner.
constexpr int kCornerSegments = 6;
constexpr float kPi = 3.14159265f;

// Premultiplied colours.
constexpr uint32_t kBalloonFill = 0xFFFFFFFFu;
constexpr uint32_t kBalloonOutline = 0xFF202020u;
constexpr uint32_t kSubtitleBar = 0xA0000000u;
constexpr SDL_Color kBalloonText = {20, 20, 20, 255};
constexpr SDL_Color kSubtitleText = {255, 255, 255, 255};

// SDL_ttf and FreeType share state between fonts: one caption maker at a
// time.
std::mutex g_fontMutex;

struct Layout
{
    int nEm;      // the font's line height
    int nPad;     // between text and balloon edge
    int nOutline; // the balloon's outline width
};

struct Rect
{
    float fLeft;
    float fTop;
    float fRight;
    float fBottom;
};

// A text surface as a premultiplied plane, cut to at most nMaxHeight rows.
PixelPlane TextPlane(SDL_Surface* pText, int nMaxHeight)
{
    PixelPlane plane;
    const CSdlSurfacePtr converted(SDL_ConvertSurfaceFormat(pText, SDL_PIXELFORMAT_ARGB8888, 0));
    if (!converted || SDL_LockSurface(converted.get()) != 0)
        return plane;
    plane.nWidth = converted->w;
    plane.nHeight = std::min(converted->h, std::max(nMaxHeight, 1));
    plane.pixels.resize(static_cast<size_t>(plane.nWidth) * static_cast<size_t>(plane.nHeight));
    for (int y = 0; y < plane.nHeight; ++y)
        std::memcpy(&plane.pixels[static_cast<size_t>(y) * static_cast<size_t>(plane.nWidth)],
                    static_cast<const uint8_t*>(converted->pixels) +
                        static_cast<size_t>(y) * converted->pitch,
                    static_cast<size_t>(plane.nWidth) * sizeof(uint32_t));
    SDL_UnlockSurface(converted.get());
    PremultiplyPlane(&plane);
    return plane;
}

// The outline of a rounded rectangle, clockwise from its top left, with a
// tail to the tip inserted in its bottom edge (or top edge when the tip is
// above) around nBaseX.
std::vector<RasterPoint> BalloonOutline(const Rect& body, float fRadius, bool bTail, RasterPoint tip,
                                        float fBaseX, float fBaseHalf)
{
    std::vector<RasterPoint> points;
    const bool bTipBelow = tip.y > body.fBottom;
    const auto corner = [&](float fCx, float fCy, float fStart)
    {
        for (int i = 0; i <= kCornerSegments; ++i)
        {
            const float fAngle = fStart + 0.5f * kPi * static_cast<float>(i) / kCornerSegments;
            points.push_back({fCx + fRadius * std::cos(fAngle), fCy + fRadius * std::sin(fAngle)});
        }
    };
    corner(body.fLeft + fRadius, body.fTop + fRadius, kPi);
    if (bTail && !bTipBelow)
    {
        points.push_back({fBaseX - fBaseHalf, body.fTop});
        points.push_back(tip);
        points.push_back({fBaseX + fBaseHalf, body.fTop});
    }
    corner(body.fRight - fRadius, body.fTop + fRadius, 1.5f * kPi);
    corner(body.fRight - fRadius, body.fBottom - fRadius, 0.0f);
    if (bTail && bTipBelow)
    {
        points.push_back({fBaseX + fBaseHalf, body.fBottom});
        points.push_back(tip);
        points.push_back({fBaseX - fBaseHalf, body.fBottom});
    }
    corner(body.fLeft + fRadius, body.fBottom - fRadius, 0.5f * kPi);
    return points;
}

// Points moved into the plane's coordinates.
std::vector<RasterPoint> Shifted(std::vector<RasterPoint> points, float fX, float fY)
{
    for (RasterPoint& p : points)
    {
        p.x -= fX;
        p.y -= fY;
    }
    return points;
}

CaptionPicture MakeBalloon(const PixelPlane& text, const Layout& layout, int32_t nTailX, int32_t nTailY,
                           int nFrameWidth, int nFrameHeight)
{
    const float fW = static_cast<float>(std::min(text.nWidth + 2 * layout.nPad, nFrameWidth));
    const float fH = static_cast<float>(std::min(text.nHeight + 2 * layout.nPad, nFrameHeight));
    const RasterPoint tip = {
        static_cast<float>(std::clamp(nTailX, 0, kThousandths)) * nFrameWidth / kThousandths,
        static_cast<float>(std::clamp(nTailY, 0, kThousandths)) * nFrameHeight / kThousandths};
    const float fTail = static_cast<float>(layout.nEm);
    // Above the tip when there is room, else below, else where it fits.
    float fTop = tip.y - fTail - fH;
    if (fTop < 0)
        fTop = tip.y + fTail + fH <= nFrameHeight ? tip.y + fTail : std::max(0.0f, nFrameHeight - fH);
    const float fLeft = std::clamp(tip.x - fW / 2, 0.0f, nFrameWidth - fW);
    const Rect body = {fLeft, fTop, fLeft + fW, fTop + fH};
    const float fRadius = std::min({static_cast<float>(layout.nEm) / 2, fW / 2, fH / 2});
    const bool bTail = tip.y > body.fBottom || tip.y < body.fTop;
    const float fBaseHalf = std::min(fTail / 2, fW / 4);
    const float fBaseX =
        std::clamp(tip.x, body.fLeft + fRadius + fBaseHalf, body.fRight - fRadius - fBaseHalf);

    // The picture spans the body and the tip.
    const int x0 = static_cast<int>(std::floor(std::min(body.fLeft, tip.x)));
    const int y0 = static_cast<int>(std::floor(std::min(body.fTop, tip.y)));
    const int x1 = std::min(static_cast<int>(std::ceil(std::max(body.fRight, tip.x))) + 1, nFrameWidth);
    const int y1 = std::min(static_cast<int>(std::ceil(std::max(body.fBottom, tip.y))) + 1, nFrameHeight);
    CaptionPicture caption{0, 0, x0, y0, {}};
    caption.plane.nWidth = std::max(x1 - x0, 1);
    caption.plane.nHeight = std::max(y1 - y0, 1);
    caption.plane.pixels.assign(static_cast<size_t>(caption.plane.nWidth) * caption.plane.nHeight, 0);
    const RasterTarget target{caption.plane.pixels.data(), caption.plane.nWidth, caption.plane.nHeight,
                              static_cast<size_t>(caption.plane.nWidth)};

    // The outline, then the fill inset by the outline's width over it.
    const float fInset = static_cast<float>(layout.nOutline);
    const Rect inner = {body.fLeft + fInset, body.fTop + fInset, body.fRight - fInset, body.fBottom - fInset};
    const float fTipShift = tip.y > body.fBottom ? -2 * fInset : 2 * fInset;
    const std::vector<RasterPoint> outer =
        Shifted(BalloonOutline(body, fRadius, bTail, tip, fBaseX, fBaseHalf), static_cast<float>(x0),
                static_cast<float>(y0));
    const std::vector<RasterPoint> fill =
        Shifted(BalloonOutline(inner, std::max(fRadius - fInset, 0.0f), bTail, {tip.x, tip.y + fTipShift},
                               fBaseX, std::max(fBaseHalf - fInset, 0.0f)),
                static_cast<float>(x0), static_cast<float>(y0));
    CCoverageMask mask;
    mask.Build(outer.data(), static_cast<int>(outer.size()), target.nWidth, target.nHeight);
    FillMaskCoverage(target, mask, kBalloonOutline);
    mask.Build(fill.data(), static_cast<int>(fill.size()), target.nWidth, target.nHeight);
    FillMaskCoverage(target, mask, kBalloonFill);
    BlendPlane(target, text, static_cast<int>(body.fLeft) + layout.nPad - x0,
               static_cast<int>(body.fTop) + layout.nPad - y0, 255);
    return caption;
}

struct SubtitleCue
{
    uint32_t nStart;
    uint32_t nEnd; // carried to the next cue's start over a short gap
    PixelPlane text;
};

// A stretch of time in which the same cues are shown, in the order they
// stack (by start).
struct BandState
{
    uint32_t nStart;
    uint32_t nEnd;
    std::vector<size_t> cues;
};

// The font the subtitle band's text is set in, and the band's padding: the
// largest size from the frame's height over kSubtitleHeightDivisor down
// whose two-line band stays under kTwoLineBandShare of the frame.
std::unique_ptr<CCaptionFonts> OpenSubtitleFont(int nFrameHeight, int* pPad)
{
    const float fMaxBand = kTwoLineBandShare * static_cast<float>(nFrameHeight);
    for (int nPoints = std::clamp(nFrameHeight / kSubtitleHeightDivisor, kMinSubtitlePoints, kMaxFontPoints);;
         --nPoints)
    {
        auto fonts = std::make_unique<CCaptionFonts>(kCaptionFontPath, nPoints);
        if (!fonts->IsOpen())
            return nullptr;
        *pPad = std::max(TTF_FontHeight(fonts->Primary()) / 4, 1);
        const CSdlSurfacePtr sample = fonts->Render(kTwoLineSample, kSubtitleText, 0);
        if (nPoints == kMinSubtitlePoints || !sample || static_cast<float>(sample->h + 2 * *pPad) < fMaxBand)
            return fonts;
    }
}

// Each cue held through a gap shorter than kSubtitleHoldMs to the next.
void HoldThroughGaps(std::vector<SubtitleCue>* pCues)
{
    std::vector<uint32_t> ends;
    for (const SubtitleCue& cue : *pCues)
    {
        uint32_t nNext = UINT32_MAX;
        for (const SubtitleCue& other : *pCues)
            if (other.nStart >= cue.nEnd)
                nNext = std::min(nNext, other.nStart);
        ends.push_back(nNext != UINT32_MAX && nNext - cue.nEnd < kSubtitleHoldMs ? nNext : cue.nEnd);
    }
    for (size_t i = 0; i < pCues->size(); ++i)
        (*pCues)[i].nEnd = ends[i];
}

std::vector<BandState> BandStates(const std::vector<SubtitleCue>& cues)
{
    std::vector<uint32_t> times;
    for (const SubtitleCue& cue : cues)
    {
        times.push_back(cue.nStart);
        times.push_back(cue.nEnd);
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    std::vector<BandState> states;
    for (size_t k = 0; k + 1 < times.size(); ++k)
    {
        std::vector<size_t> shown;
        for (size_t i = 0; i < cues.size(); ++i)
            if (cues[i].nStart <= times[k] && times[k] < cues[i].nEnd)
                shown.push_back(i);
        std::stable_sort(shown.begin(), shown.end(),
                         [&](size_t a, size_t b) { return cues[a].nStart < cues[b].nStart; });
        if (shown.empty())
            continue;
        if (!states.empty() && states.back().nEnd == times[k] && states.back().cues == shown)
            states.back().nEnd = times[k + 1];
        else
            states.push_back({times[k], times[k + 1], std::move(shown)});
    }
    return states;
}

int BandHeight(const std::vector<SubtitleCue>& cues, const BandState& state, int nPad, int nFrameHeight)
{
    int nText = 0;
    for (const size_t i : state.cues)
        nText += cues[i].text.nHeight;
    return std::min(nText + 2 * nPad, nFrameHeight);
}

// Whether a band of nBandHeight rows goes along the top: when along the
// bottom it would cover more of keepOut than along the top.
bool BandOnTop(int nBandHeight, int nFrameHeight, const CaptionKeepOut& keepOut)
{
    const auto covered = [&](int nTop, int nBottom)
    { return std::max(0, std::min(nBottom, keepOut.nBottom) - std::max(nTop, keepOut.nTop)); };
    const int nAtBottom = covered(nFrameHeight - nBandHeight, nFrameHeight);
    return nAtBottom > 0 && covered(0, nBandHeight) < nAtBottom;
}

// One bar behind all the state's cues, so overlapping cues do not darken
// it; the earlier cue nearer the frame's edge.
CaptionPicture MakeBand(const std::vector<SubtitleCue>& cues, const BandState& state, int nPad, bool bTop,
                        int nFrameWidth, int nFrameHeight)
{
    const int nBandHeight = BandHeight(cues, state, nPad, nFrameHeight);
    CaptionPicture caption{state.nStart, state.nEnd, 0, bTop ? 0 : nFrameHeight - nBandHeight, {}};
    caption.plane.nWidth = nFrameWidth;
    caption.plane.nHeight = nBandHeight;
    caption.plane.pixels.assign(static_cast<size_t>(nFrameWidth) * nBandHeight, kSubtitleBar);
    const RasterTarget target{caption.plane.pixels.data(), nFrameWidth, nBandHeight,
                              static_cast<size_t>(nFrameWidth)};
    int nY = bTop ? nPad : nBandHeight - nPad;
    for (const size_t i : state.cues)
    {
        const PixelPlane& text = cues[i].text;
        nY -= bTop ? 0 : text.nHeight;
        BlendPlane(target, text, (nFrameWidth - text.nWidth) / 2, nY, 255);
        nY += bTop ? text.nHeight : 0;
    }
    return caption;
}

// The subtitle band's pictures, placed clear of keepOut where it can be.
void AddSubtitleBands(std::vector<SubtitleCue> cues, int nPad, const CaptionKeepOut& keepOut, int nFrameWidth,
                      int nFrameHeight, std::vector<CaptionPicture>* pCaptions)
{
    HoldThroughGaps(&cues);
    const std::vector<BandState> states = BandStates(cues);
    // One side for the whole script, chosen for its tallest band, so the
    // band does not jump.
    int nTallest = 0;
    for (const BandState& state : states)
        nTallest = std::max(nTallest, BandHeight(cues, state, nPad, nFrameHeight));
    const bool bTop = BandOnTop(nTallest, nFrameHeight, keepOut);
    for (const BandState& state : states)
        pCaptions->push_back(MakeBand(cues, state, nPad, bTop, nFrameWidth, nFrameHeight));
}

} // namespace

std::vector<CaptionPicture> MakeCaptionPictures(const void* pComics, int nFrameWidth, int nFrameHeight,
                                                size_t nBlockBytes, const CaptionKeepOut& keepOut)
{
    std::vector<CaptionPicture> captions;
    if (pComics == nullptr || nFrameWidth <= 0 || nFrameHeight <= 0 || nBlockBytes < sizeof(uint32_t))
        return captions;
    const auto* pBlock = static_cast<const uint8_t*>(pComics);
    const size_t nRoom = nBlockBytes == SIZE_MAX
                             ? size_t{kMaxCaptions}
                             : (nBlockBytes - sizeof(uint32_t)) / sizeof(VXComicTemplateFields);
    const int nCount = static_cast<int>(std::min<size_t>({LoadLE32(pBlock), nRoom, size_t{kMaxCaptions}}));
    if (nCount == 0)
        return captions;

    const std::lock_guard<std::mutex> lock(g_fontMutex);
    const CTtfLibrary library;
    if (!library.IsStarted())
        return captions;
    const int nPoints = std::clamp(nFrameHeight / kFontHeightDivisor, kMinFontPoints, kMaxFontPoints);
    CCaptionFonts fonts(kCaptionFontPath, nPoints);
    int nSubtitlePad = 1;
    const std::unique_ptr<CCaptionFonts> subtitleFonts = OpenSubtitleFont(nFrameHeight, &nSubtitlePad);
    if (!fonts.IsOpen() || !subtitleFonts)
        return captions;
    Layout layout;
    layout.nEm = std::max(TTF_FontHeight(fonts.Primary()), 1);
    layout.nPad = std::max(layout.nEm / 2, 1);
    layout.nOutline = std::max(layout.nEm / 12, 1);

    std::vector<SubtitleCue> cues;
    for (int i = 0; i < nCount; ++i)
    {
        VXComicTemplateFields fields;
        std::memcpy(&fields, pBlock + sizeof(uint32_t) + static_cast<size_t>(i) * sizeof(fields),
                    sizeof(fields));
        const uint32_t nStart = static_cast<uint32_t>(std::max(fields.nStartMs, 0));
        const uint32_t nEnd = static_cast<uint32_t>(std::max(fields.nEndMs, 0));
        const std::string text(fields.szText, strnlen(fields.szText, kComicTextBytes));
        if (nEnd <= nStart || text.find_first_not_of(" \t\r\n") == std::string::npos)
            continue;
        const bool bSubtitle = fields.nStyle == kComicStyleSubtitle;
        const float fWrap = (bSubtitle ? kSubtitleWrapShare : kBalloonWrapShare) * nFrameWidth;
        const int nWrap = static_cast<int>(std::max(fWrap, static_cast<float>(layout.nEm)));
        const CSdlSurfacePtr surface = (bSubtitle ? *subtitleFonts : fonts)
                                           .Render(text, bSubtitle ? kSubtitleText : kBalloonText, nWrap);
        if (!surface)
            continue;
        PixelPlane plane =
            TextPlane(surface.get(), nFrameHeight - 2 * (bSubtitle ? nSubtitlePad : layout.nPad));
        if (plane.Empty())
            continue;
        if (bSubtitle)
        {
            cues.push_back({nStart, nEnd, std::move(plane)});
            continue;
        }
        CaptionPicture caption =
            MakeBalloon(plane, layout, fields.nTailX, fields.nTailY, nFrameWidth, nFrameHeight);
        caption.nStartMs = nStart;
        caption.nEndMs = nEnd;
        captions.push_back(std::move(caption));
    }
    AddSubtitleBands(std::move(cues), nSubtitlePad, keepOut, nFrameWidth, nFrameHeight, &captions);
    return captions;
}
