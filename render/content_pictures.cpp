/*
 * Scales pictures ahead of time and only looks them up when drawing. Prepare makes one plane for
 * each distinct pair of picture and placement in the track; Draw and Bounds then search for the
 * pair the channels name, and a pair that was not prepared shows nothing. Positions and sizes
 * belong to the frame size given, so a new size or track needs another Prepare.
 */
#include "render/content_pictures.h"

#include "common/float_cast.h"
#include "image/triangle_raster.h"
#include "render/channels.h"
#include "render/key_track.h"

#include <algorithm>
#include <array>

namespace
{

constexpr int kSampleCount = 256;
constexpr int kPlacementCount = 3;
// The picture-in-picture box is a third of the frame each way, kept this
// share of the frame's width from the top and right edges.
constexpr int kInsetDivisor = 3;
constexpr int kInsetMarginDivisor = 40;
constexpr float kFullOpacity = 255.0f;

// The placement a key's v1 asks for, as the content channel reads it.
int KeyPlacement(int16_t nValue)
{
    // Has to follow the same rule as EvaluateContent, or a picture would be stored under a
    // placement that Draw never asks for.
    return nValue >= 0 && nValue < kPlacementCount ? nValue : kPlacementBehind;
}

} // namespace

void CContentPictures::Prepare(const _ZQImage* pSamples, const KeyTrack& track, int nFrameWidth,
                               int nFrameHeight)
{
    // Cleared before the checks, so unusable arguments leave no pictures from an earlier call.
    m_placed.clear();
    if (pSamples == nullptr || nFrameWidth <= 0 || nFrameHeight <= 0)
        return;
    std::array<bool, kSampleCount * kPlacementCount> seen{};
    for (const TrackKey& key : track.keys)
    {
        const int nPicture = key.wValue[0];
        const int nPlacement = KeyPlacement(key.wValue[1]);
        if (nPicture < 0 || nPicture >= kSampleCount)
            continue;
        // One flag per pair: picture 5 at placement 2 is flag 5 * 3 + 2 = 17.
        bool& bSeen = seen[static_cast<size_t>(nPicture * kPlacementCount + nPlacement)];
        if (bSeen)
            continue;
        // Set before reading, so a picture that cannot be read is tried once per placement, not
        // again for each key.
        bSeen = true;
        PixelPlane source;
        if (!ReadPixelPlane(&pSamples[nPicture], &source))
            continue;
        // Done before scaling, so the colour of transparent pixels does not bleed into the edges.
        PremultiplyPlane(&source);
        Placed placed{nPicture, nPlacement, 0, 0, {}};
        if (nPlacement == kPlacementBehind)
            placed.plane = CoverPlane(source, nFrameWidth, nFrameHeight);
        else if (nPlacement == kPlacementBeside)
        {
            // The right part takes the odd pixel: a 641-wide frame splits at 320 and leaves 321,
            // where a plane 200 wide sits at 320 + 121 / 2 = 380.
            const int nHalf = nFrameWidth / 2;
            placed.plane = FitPlane(source, std::max(nFrameWidth - nHalf, 1), nFrameHeight);
            placed.nX = nHalf + (nFrameWidth - nHalf - placed.plane.nWidth) / 2;
            placed.nY = (nFrameHeight - placed.plane.nHeight) / 2;
        }
        else
        {
            // In a 1920 by 1080 frame the margin is 48 and the box 640 by 360, so a plane filling
            // it starts at (1232, 48).
            const int nMargin = nFrameWidth / kInsetMarginDivisor;
            placed.plane = FitPlane(source, std::max(nFrameWidth / kInsetDivisor, 1),
                                    std::max(nFrameHeight / kInsetDivisor, 1));
            placed.nX = nFrameWidth - nMargin - placed.plane.nWidth;
            placed.nY = nMargin;
        }
        if (!placed.plane.Empty())
            m_placed.push_back(std::move(placed));
    }
}

void CContentPictures::Draw(const RasterTarget& target, const ChannelState& channels,
                            ContentLayer layer) const
{
    if (channels.nContentPicture == kContentHidden)
        return;
    const bool bBehind = channels.nContentPlacement == kPlacementBehind;
    // Meant to be called once per layer, before and after the face; the picture passes this test
    // for just one of them.
    if (bBehind != (layer == ContentLayer::BehindFace))
        return;
    const float fOpacity = std::clamp(channels.fContentOpacity, 0.0f, 1.0f) * kFullOpacity;
    // Adding a half rounds to nearest: an opacity of 0.5 becomes 128.
    const uint32_t nOpacity = static_cast<uint32_t>(TruncToInt32(fOpacity + 0.5f));
    for (const Placed& placed : m_placed)
        if (placed.nPicture == channels.nContentPicture && placed.nPlacement == channels.nContentPlacement)
            BlendPlane(target, placed.plane, placed.nX, placed.nY, nOpacity);
}

// Ignores opacity, so a fully faded picture still reports its box. The outputs are left unwritten
// when the result is false.
bool CContentPictures::Bounds(const ChannelState& channels, int* pX0, int* pY0, int* pX1, int* pY1) const
{
    if (channels.nContentPicture == kContentHidden)
        return false;
    for (const Placed& placed : m_placed)
        if (placed.nPicture == channels.nContentPicture && placed.nPlacement == channels.nContentPlacement)
        {
            *pX0 = placed.nX;
            *pY0 = placed.nY;
            *pX1 = placed.nX + placed.plane.nWidth;
            *pY1 = placed.nY + placed.plane.nHeight;
            return true;
        }
    return false;
}
