// The script's content pictures (the sample pictures key track 5 shows),
// scaled once to each placement a key asks for and drawn at the opacity
// the track's weight gives.
#pragma once

#include "image/pixel_plane.h"
#include "image/raster_types.h"
#include "image/zq_image.h"

#include <vector>

struct ChannelState;
struct KeyTrack;

enum class ContentLayer
{
    BehindFace, // placement 0: the whole frame, behind the face
    OverFace,   // placements 1 (right half) and 2 (small, top right)
};

class CContentPictures
{
public:
    // pSamples is the first of the 256 sample pictures (null: none).
    void Prepare(const _ZQImage* pSamples, const KeyTrack& track, int nFrameWidth, int nFrameHeight);
    // The picture the channels show, when it belongs to this layer.
    void Draw(const RasterTarget& target, const ChannelState& channels, ContentLayer layer) const;
    // Where Draw puts the picture the channels show, either layer, as
    // [x0, x1) x [y0, y1); false when it shows none.
    bool Bounds(const ChannelState& channels, int* pX0, int* pY0, int* pX1, int* pY1) const;

private:
    struct Placed
    {
        int nPicture;
        int nPlacement;
        int nX;
        int nY;
        PixelPlane plane; // premultiplied, scaled
    };
    std::vector<Placed> m_placed;
};
