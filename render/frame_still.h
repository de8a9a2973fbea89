// The part of a frame that moves. A frame is the cached still (the frame
// of the face at rest with the frame's head pose, without content pictures
// or captions) everywhere except inside a few boxes: strip by strip of
// rows, around every mesh triangle with a corner away from its still place
// (both places) where its texture is not clear, and the openings of both;
// then the content picture and captions shown. Only those boxes are drawn
// again, so where only the face moves a frame costs little more than a
// copy, and a swaying head redraws its own outline's rows.
#pragma once

#include "image/coverage_mask.h"
#include "image/pixel_plane.h"
#include "image/raster_types.h"
#include "image/triangle_raster.h"
#include "render/channels.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A box of whole pixels [nLeft, nRight) x [nTop, nBottom); empty when
// nothing was added.
struct PixelBox
{
    int nLeft = INT_MAX;
    int nTop = INT_MAX;
    int nRight = INT_MIN;
    int nBottom = INT_MIN;

    bool Empty() const { return nLeft >= nRight || nTop >= nBottom; }
    int64_t Area() const { return Empty() ? 0 : int64_t{nRight - nLeft} * (nBottom - nTop); }
    void Add(const PixelBox& other);
    // The pixels whose centres a shape through p can cover, with a pixel
    // to spare; false for a point too far out to be drawn where it is.
    bool AddPoint(const RasterPoint& p);
    void AddRect(int nLeft, int nTop, int nRight, int nBottom);
    void ClipTo(int nWidth, int nHeight);
    // What this box and other share; empty when nothing.
    void Intersect(const PixelBox& other);
};

// The mask's pixels; nothing for an empty mask.
PixelBox MaskBox(const CCoverageMask& mask);

// The part of a triangle's texture whose samples are not wholly clear:
// outside it drawing the triangle changes no pixel.
struct DrawnTexels
{
    bool bDraws = true;
    RasterPoint min{};
    RasterPoint max{};
};
// For each triangle, from its texture points.
std::vector<DrawnTexels> FindDrawnTexels(const CRasterTexture& texture, const RasterPoint* pTexCoords,
                                         size_t nVertices, const RasterTriangle* pTriangles,
                                         size_t nTriangles);

// What moves, as one box for each strip of rows of the frame, so that a
// round head over a still body is boxed by its outline's rows rather than
// by one box around all of it.
class CMovingStrips
{
public:
    // Rows in one strip.
    static constexpr int kRows = 32;

    void Reset(int nHeight);
    void Add(const PixelBox& box);
    // The pixels whose centres the triangle can cover inside limit. False
    // for a corner too far out to be boxed.
    bool AddTriangle(const RasterPoint (&pos)[3], const PixelBox& limit);
    const std::vector<PixelBox>& Strips() const { return m_strips; }

private:
    std::vector<PixelBox> m_strips;
};

// Every drawn triangle with a corner whose position differs between
// pStill and pPosed, at both positions, narrowed to where its drawn texels
// land (pDrawn: one for each triangle). False when a moved corner cannot
// be boxed (not finite, or far outside): the whole frame is then moving.
bool AddMovedTriangles(const RasterPoint* pStill, const RasterPoint* pPosed, const RasterPoint* pTexCoords,
                       size_t nVertices, const RasterTriangle* pTriangles, const DrawnTexels* pDrawn,
                       size_t nTriangles, CMovingStrips* pStrips);

// The head's channels, which move the whole mesh.
struct HeadPose
{
    float fYaw = 0;
    float fPitch = 0;
    float fRoll = 0;
    float fBreath = 0;
};
HeadPose HeadOf(const ChannelState& channels);
// Bit for bit, so a still is used only for exactly its pose.
bool SameHead(const HeadPose& a, const HeadPose& b);

// The frame of the face at rest with one head pose, its mesh corners and
// the box of its openings.
struct FrameStill
{
    HeadPose head;
    PixelPlane frame; // premultiplied, the frame's size
    std::vector<RasterPoint> positions;
    PixelBox openings;
};

// The still frames are drawn over. Once two frames in a row have the same
// head pose, a still of it is made and kept until frames with another head
// pose settle; until then frames are drawn over the still of the head at
// rest, where what moves is the head. Safe to use from many threads.
class CStillCache
{
public:
    using MakeStill = std::function<std::shared_ptr<const FrameStill>(const HeadPose&)>;

    // The still for the channels' head pose when there is one, else the
    // still of the head at rest; make makes either.
    std::shared_ptr<const FrameStill> Find(const ChannelState& channels, const MakeStill& make);

private:
    std::mutex m_mutex;
    std::shared_ptr<const FrameStill> m_still;
    std::shared_ptr<const FrameStill> m_rest;
    HeadPose m_last;
    bool m_bLast = false;
};
