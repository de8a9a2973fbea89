/*
 * Renders synthetic faces through CFrameRenderer and judges the frames by their pixels. The
 * fixture paints a face, its mask and a background and points m_sources at them; a test then
 * adjusts the sources or the keyed block, prepares a renderer and renders at chosen times. Many
 * tests pose the same rig themselves with BuildFaceRig and PoseRig, so that they know where the
 * mouth should be before counting colours in it. Others compare whole frames byte for byte between
 * threads, band counts or ways of drawing. Sources are held by pointer, so pictures and blocks
 * must outlive the renders that use them.
 */
#include "audio/zq_wave.h"
#include "image/face_composition.h"
#include "image/pixel_plane.h"
#include "image/zq_image.h"
#include "render/expression_templates.h"
#include "render/face_rig.h"
#include "render/frame_renderer.h"
#include "render/lip_sync.h"
#include "render/rig_pose.h"
#include "tests/fixtures/animation_block.h"
#include "tests/render/face_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

namespace
{

// The painted ellipse and several search rectangles below are absolute pixel numbers, so they hold
// only for the fixture's present size.
constexpr int kW = kFixtureWidth;
constexpr int kH = kFixtureHeight;

// Pure blue marks the face's own eyes, pure white the teeth picture.
constexpr BYTE kEyeBlue[3] = {255, 0, 0};

// Ties a picture's pixels to a scope: whatever ImageAlloc or a renderer put into the image is
// handed to ImageFree when the object goes. Tests pass a default-made one to Render as an empty
// output to be filled.
struct OwnedImage
{
    // Zeroed because the destructor passes it to ImageFree even when nothing was ever drawn into
    // it.
    _ZQImage image{};
    OwnedImage() = default;
    OwnedImage(int nWidth, int nHeight, int nFormat) { ImageAlloc(&image, nWidth, nHeight, nFormat); }
    ~OwnedImage() { ImageFree(&image); }
    // A copy would hold the same pixel pointer, and both destructors would free it.
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
    // Steps down by nPitch, not by width, since rows may be padded. In a four-byte format At(2, 1)
    // is pPixels + nPitch + 8. There is no range check, and the pixels stay writable through a
    // const image.
    BYTE* At(int x, int y) const { return image.pPixels + y * image.nPitch + x * image.nBytesPerPixel; }
};

// Even-odd test: a ray runs from the point to the right, and each edge it crosses flips the
// answer. For the square (0,0), (4,0), (4,4), (0,4) and the point (1,2), the edge at x = 4 flips
// it once and the edge at x = 0 lies behind the point, so it is inside.
bool InsidePolygon(const RigPoint* pPoints, int nPoints, float x, float y)
{
    bool bInside = false;
    // j trails i by one and starts at the last point, which brings in the closing edge. Comparing
    // both ends with the same strict sign counts a shared vertex once and skips horizontal edges,
    // so the division by the y difference never meets zero. No points gives false.
    for (int i = 0, j = nPoints - 1; i < nPoints; j = i++)
        if ((pPoints[i].y > y) != (pPoints[j].y > y) && x < pPoints[j].x + (y - pPoints[j].y) *
                                                                               (pPoints[i].x - pPoints[j].x) /
                                                                               (pPoints[i].y - pPoints[j].y))
            bInside = !bInside;
    return bInside;
}

// The polygon shrunk towards its centre: the eye's colour inside its lids.
std::vector<RigPoint> Shrunk(const RigPoint* pPoints, int nPoints, float fScale)
{
    // The centre is the mean of the vertices, not of the area, which is close enough for an eye
    // outline.
    RigPoint centre{0, 0};
    for (int i = 0; i < nPoints; ++i)
    {
        centre.x += pPoints[i].x / nPoints;
        centre.y += pPoints[i].y / nPoints;
    }
    std::vector<RigPoint> shrunk;
    // Each vertex keeps its direction from the centre and only its distance is scaled: at 0.7 a
    // point 10 pixels away ends 7 pixels away.
    for (int i = 0; i < nPoints; ++i)
        shrunk.push_back(
            {centre.x + (pPoints[i].x - centre.x) * fScale, centre.y + (pPoints[i].y - centre.y) * fScale});
    return shrunk;
}

// A face with detail everywhere (so any warp shows), blue eyes inside the
// lids' edges, and a mask that is an ellipse around the head.
class FrameRendererTest : public ::testing::Test
{
protected:
    // The test framework makes a new fixture for each test, so tests may repaint m_face, replace
    // m_points or change m_sources without putting them back.
    FrameRendererTest()
        : m_face(kW, kH, kZQFormatBGRA), m_background(kW, kH, kZQFormatBGR), m_teeth(40, 20, kZQFormatBGRA)
    {
        // Lips closed at rest are the default; tests that need a gap between them replace m_points
        // afterwards.
        RigPoint landmarks[kLandmarkCount];
        for (int i = 0; i < kLandmarkCount; ++i)
            landmarks[i] = FixtureClosedLips(i);
        m_points = FixtureControlPoints(landmarks);
        // Six points from landmark 36 outline one eye and six from 42 the other. At 0.7 a rim of
        // face pattern stays between the blue and the lid edge.
        const std::vector<RigPoint> leftEye = Shrunk(&landmarks[36], 6, 0.7f);
        const std::vector<RigPoint> rightEye = Shrunk(&landmarks[42], 6, 0.7f);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
            {
                BYTE* p = m_face.At(x, y);
                // Two ramps and a checker of 3-pixel squares, whose red is 60 or 180, make a shift
                // in either direction visible. As x stays below kW, the ramp ends at 254 at most
                // and fits a byte.
                p[0] = static_cast<BYTE>(x * 255 / kW);
                p[1] = static_cast<BYTE>(y * 255 / kH);
                p[2] = static_cast<BYTE>(((x / 3 + y / 3) % 2) * 120 + 60);
                const float dx = (x - 160.0f) / 110.0f;
                const float dy = (y - 230.0f) / 150.0f;
                // The mask is all or nothing: opaque within half-axes of 110 and 150 pixels around
                // (160, 230), clear beyond.
                p[3] = dx * dx + dy * dy < 1.0f ? 255 : 0;
                // Polygons are tested at the pixel's centre, here and in the counts below, so both
                // sides agree on which pixels belong to a shape.
                const float fx = x + 0.5f;
                const float fy = y + 0.5f;
                // Three bytes only, so the mask value written just above survives under the eyes.
                if (InsidePolygon(leftEye.data(), 6, fx, fy) || InsidePolygon(rightEye.data(), 6, fx, fy))
                    std::memcpy(p, kEyeBlue, 3);
                BYTE* b = m_background.At(x, y);
                // One flat colour, so a change over the background cannot come from the
                // background's own detail.
                b[0] = 30;
                b[1] = 140;
                b[2] = 200;
            }
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                std::memset(m_teeth.At(x, y), 255, 4);
        // The sources point at the fixture's own members, which live as long as the test. The
        // teeth picture is deliberately not among them: a test that wants it sets pTeeth itself.
        m_sources.pFace = &m_face.image;
        m_sources.pBackground = &m_background.image;
        m_sources.pCtrlPoints = &m_points;
    }

    // Keys every channel at rest at time 0, so nothing moves by itself.
    static CAnimationBlock StillBlock()
    {
        // A channel keyed at zero is not the same as one without keys: a head without keys sways,
        // as a later test uses. Tests add further keys on top of these.
        CAnimationBlock block;
        block.Add(0, 0, 0).Add(1, 0, 0).Add(2, 0, 0).Add(3, 0, 0);
        return block;
    }

    // Renders one frame with a fresh renderer, so nothing carries over from an earlier call. A
    // failed ASSERT leaves only this helper, not the calling test, which then goes on with
    // whatever pOut holds. m_sources keeps the built animation afterwards, until the next call
    // replaces it.
    void Render(CAnimationBlock& block, uint32_t nTimeMs, OwnedImage* pOut)
    {
        m_sources.pAnimation = block.Build();
        CFrameRenderer renderer;
        ASSERT_TRUE(renderer.Prepare(m_sources));
        ASSERT_TRUE(renderer.Render(nTimeMs, &pOut->image));
        ASSERT_EQ(pOut->image.nWidth, kW);
        ASSERT_EQ(pOut->image.nHeight, kH);
    }

    // The rig as the renderer makes it, from the face picture too.
    FaceRig RendererRig() const
    {
        // Reads m_face as it is now, so call this after painting the face, not before. The plane
        // is premultiplied to match what the renderer hands to the rig. The check is an EXPECT
        // because ASSERT cannot be used in a function that returns a value.
        PixelPlane face;
        EXPECT_TRUE(ReadPixelPlane(&m_face.image, &face));
        PremultiplyPlane(&face);
        return BuildFaceRig(m_points, kW, kH, {}, &face);
    }

    // m_sources holds the addresses of the members above it, so a fixture must not be copied or
    // moved.
    OwnedImage m_face;
    OwnedImage m_background;
    OwnedImage m_teeth;
    _VXPCControlPoint m_points;
    FrameSources m_sources;
};

// The largest single difference, not a sum: {10, 20, 30} against {12, 15, 30} gives 5. nChannels
// may also be the byte count of a whole frame, which compares two frames in one call.
int MaxChannelDifference(const BYTE* a, const BYTE* b, int nChannels)
{
    int nMax = 0;
    for (int c = 0; c < nChannels; ++c)
        nMax = std::max(nMax, std::abs(int{a[c]} - int{b[c]}));
    return nMax;
}

TEST_F(FrameRendererTest, TheClosedNeutralPoseIsTheComposedStill)
{
    // The only keys are at time 0, so at 700 ms the pose must still be the resting one.
    CAnimationBlock block = StillBlock();
    OwnedImage frame;
    Render(block, 700, &frame);
    // The frame over black, as the player's canvas shows it.
    OwnedImage canvas(kW, kH, kZQFormatBGR);
    // Without a face argument the rendered frame itself is the layer laid on the canvas, which
    // gives it the same three-channel form as the still.
    ASSERT_TRUE(ComposeCanvas(nullptr, &frame.image, &canvas.image));
    OwnedImage still(kW, kH, kZQFormatBGR);
    ASSERT_TRUE(ComposeCanvas(&m_face.image, &m_background.image, &still.image));
    int nWorst = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            nWorst = std::max(nWorst, MaxChannelDifference(canvas.At(x, y), still.At(x, y), 3));
    // One level is left for rounding on the two routes. Any real warp would show far more, since
    // neighbouring checker squares differ by 120 in red.
    EXPECT_LE(nWorst, 1);
}

// Triangles with a vertex that the pose moved bound every pixel that may
// change; everything outside them must stay as it was.
TEST_F(FrameRendererTest, AnOpenJawShowsCavityAndTeethInsideTheLipsAndChangesNothingElse)
{
    // The picture is plain white, which is what the teeth count below looks for.
    m_sources.pTeeth = &m_teeth.image;
    CAnimationBlock closed = StillBlock();
    OwnedImage before;
    Render(closed, 0, &before);
    CAnimationBlock open = StillBlock();
    // This is a second key for channel 0 at time 0, after the resting one from StillBlock. The
    // test relies on the later key taking effect.
    open.Add(0, 0, 1000);
    OwnedImage after;
    Render(open, 0, &after);

    const FaceRig rig = RendererRig();
    // Without a rig there are no posed vertices to compare, so the rest of the test would mean
    // nothing.
    ASSERT_TRUE(rig.bRigged) << rig.strReason;
    // The posed inner lip, from a pose of the same channels.
    RigPose pose;
    // Must match the value keyed above; with another opening the polygon would not lie where the
    // frame shows the mouth.
    ChannelState channels;
    channels.fJawOpen = 1000;
    PoseRig(rig, channels, {}, &pose);
    int nCavity = 0;
    int nTeeth = 0;
    int nOutsideChanged = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            // Four channels, so a pixel that changed only in its alpha counts as changed too.
            const bool bChanged = MaxChannelDifference(before.At(x, y), after.At(x, y), 4) > 0;
            const float fx = x + 0.5f;
            const float fy = y + 0.5f;
            // Pixels in the opening are expected to change, so they are counted by brightness and
            // left out of the search for stray changes.
            if (InsidePolygon(pose.cavity, kInnerLipCount, fx, fy))
            {
                const BYTE* p = after.At(x, y);
                // White in all three colours is teeth, dark in all three is cavity. Anything
                // between, such as a blended edge, counts as neither.
                nTeeth += p[0] > 240 && p[1] > 240 && p[2] > 240;
                nCavity += p[0] < 80 && p[1] < 80 && p[2] < 80;
                continue;
            }
            if (!bChanged)
                continue;
            bool bMovedRegion = false;
            for (const RigTriangle& t : rig.triangles)
            {
                bool bMoved = false;
                // The box starts inside out, so the first point sets all four sides.
                float fMinX = 1e9f, fMinY = 1e9f, fMaxX = -1e9f, fMaxY = -1e9f;
                for (const uint16_t v : t.v)
                {
                    // Exact comparison is meant: a vertex the pose leaves alone is expected to
                    // keep its rest coordinates to the bit.
                    bMoved =
                        bMoved || pose.vertices[v].x != rig.rest[v].x || pose.vertices[v].y != rig.rest[v].y;
                    // The box takes in both places, as pixels change where a triangle was as well
                    // as where it went.
                    for (const RigPoint& p : {rig.rest[v], pose.vertices[v]})
                    {
                        fMinX = std::min(fMinX, p.x);
                        fMaxX = std::max(fMaxX, p.x);
                        fMinY = std::min(fMinY, p.y);
                        fMaxY = std::max(fMaxY, p.y);
                    }
                }
                // Only a triangle with a moved vertex can excuse a changed pixel. The box with its
                // one-pixel margin is wider than the triangle, so the check leans towards
                // accepting pixels close to its edges.
                bMovedRegion = bMovedRegion || (bMoved && fx >= fMinX - 1 && fx <= fMaxX + 1 &&
                                                fy >= fMinY - 1 && fy <= fMaxY + 1);
            }
            nOutsideChanged += !bMovedRegion;
        }
    // Lower bounds keep the test from passing on a mouth that never opened, where no pixel would
    // have changed.
    EXPECT_GT(nCavity, 50);
    EXPECT_GT(nTeeth, 20);
    EXPECT_EQ(nOutsideChanged, 0);
    // The chin went down, so the jaw region did change.
    EXPECT_NE(std::memcmp(before.image.pPixels, after.image.pPixels, before.image.nPitch * kH), 0);
}

// Pixels inside the posed inner lip at jaw nJaw that are near a colour.
int CountInMouth(const FaceRig& rig, const OwnedImage& frame, float fJaw, const BYTE (&colour)[3])
{
    // The mouth is posed anew from fJaw, so the value has to be the one the frame was rendered
    // with.
    RigPose pose;
    ChannelState channels;
    channels.fJawOpen = fJaw;
    PoseRig(rig, channels, {}, &pose);
    int nCount = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            nCount += InsidePolygon(pose.cavity, kInnerLipCount, x + 0.5f, y + 0.5f) &&
                      MaxChannelDifference(frame.At(x, y), colour, 3) < 40;
    return nCount;
}

// Writes four bytes a pixel, so the picture must have an alpha channel, and the rows asked for
// must exist because nothing is clipped. The alpha becomes 255, so the colour arrives in the mouth
// unthinned.
void FillPicture(OwnedImage* pImage, int nFirstRow, int nRows, const BYTE (&colour)[3])
{
    for (int y = nFirstRow; y < nFirstRow + nRows; ++y)
        for (int x = 0; x < pImage->image.nWidth; ++x)
        {
            std::memcpy(pImage->At(x, y), colour, 3);
            pImage->At(x, y)[3] = 255;
        }
}

TEST_F(FrameRendererTest, AnOpenJawShowsBothTeethRowsAndTheTongue)
{
    // In blue, green, red order these are yellow, cyan and magenta. Any two differ by 255 in some
    // channel, so with a tolerance of 40 no pixel can count for two of them.
    constexpr BYTE kUpper[3] = {0, 255, 255};
    constexpr BYTE kLower[3] = {255, 255, 0};
    constexpr BYTE kTongue[3] = {255, 0, 255};
    // The 20 rows are split evenly: rows 0 to 9 serve as upper teeth, 10 to 19 as lower teeth.
    FillPicture(&m_teeth, 0, 10, kUpper);
    FillPicture(&m_teeth, 10, 10, kLower);
    OwnedImage tongue(30, 20, kZQFormatBGRA);
    FillPicture(&tongue, 0, 20, kTongue);
    m_sources.pTeeth = &m_teeth.image;
    m_sources.pTongue = &tongue.image;
    CAnimationBlock open = StillBlock();
    open.Add(0, 0, 1000);
    OwnedImage frame;
    Render(open, 0, &frame);
    const FaceRig rig = RendererRig();
    // Each part is asked for on its own, so one that hides another completely makes the test fail.
    EXPECT_GT(CountInMouth(rig, frame, 1000, kUpper), 40);
    EXPECT_GT(CountInMouth(rig, frame, 1000, kLower), 40);
    EXPECT_GT(CountInMouth(rig, frame, 1000, kTongue), 40);
}

TEST_F(FrameRendererTest, WithoutPicturesTheMouthShowsBuiltInTeethAndTongueOverAShadedCavity)
{
    // The fixture leaves the teeth and tongue pictures unset, which is the case under test.
    CAnimationBlock open = StillBlock();
    open.Add(0, 0, 1000);
    OwnedImage frame;
    Render(open, 0, &frame);
    const FaceRig rig = RendererRig();
    RigPose pose;
    ChannelState channels;
    channels.fJawOpen = 1000;
    PoseRig(rig, channels, {}, &pose);
    int nTeeth = 0, nTongue = 0;
    // Started the wrong way round: if no dark pixel is found the difference is -255, and the
    // shading check fails instead of passing on nothing.
    int nDarkest = 255, nLightestDark = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            if (!InsidePolygon(pose.cavity, kInnerLipCount, x + 0.5f, y + 0.5f))
                continue;
            const BYTE* p = frame.At(x, y);
            const int b = p[0], g = p[1], r = p[2];
            // Teeth are bright and nearly grey, the tongue is clearly redder than it is green or
            // blue.
            nTeeth += r > 150 && g > 150 && std::abs(r - b) < 60;
            nTongue += r > 100 && r > g + 50 && r > b + 40;
            // The classes may overlap. A pixel of blue 60, green 40, red 105 passes the tongue
            // test and this one, so the two counts do not add up to the mouth's area.
            if (r < 110 && g < 50)
            {
                nDarkest = std::min(nDarkest, r);
                nLightestDark = std::max(nLightestDark, r);
            }
        }
    EXPECT_GT(nTeeth, 40);
    EXPECT_GT(nTongue, 20);
    EXPECT_GT(nLightestDark - nDarkest, 25) << "the cavity is shaded, not flat";
}

// A photo whose lips are apart at rest, showing light grey teeth.
TEST_F(FrameRendererTest, APhotosOpenMouthMovesWithItsLipsAndClosesAtJawZero)
{
    constexpr BYTE kInside[3] = {235, 235, 235};
    // Replaces the closed lips of the constructor by the fixture's own landmarks, whose inner lip
    // outline encloses the painted gap.
    m_points = FixtureControlPoints();
    int nPainted = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (InsidePolygon(&kFixtureLandmarks[kInnerLeft], kInnerLipCount, x + 0.5f, y + 0.5f))
            {
                std::memcpy(m_face.At(x, y), kInside, 3);
                ++nPainted;
            }
    // Keeps the fractions of nPainted below meaningful. With 200 painted pixels they ask for 180
    // to 220 at jaw 194, fewer than 10 at jaw 0 and more than 160 at jaw 1000.
    ASSERT_GT(nPainted, 150);
    const FaceRig rig = RendererRig();
    ASSERT_TRUE(rig.mouthRest.bOpen);
    // Counts over the whole frame, not just the mouth. That works because no other painted colour
    // comes near: the checker's red ends at 180 and the background's blue is 30. Despite its name,
    // nRed counts the light grey of kInside.
    const auto inside = [&](int16_t nJaw)
    {
        CAnimationBlock block = StillBlock();
        block.Add(0, 0, nJaw);
        OwnedImage frame;
        Render(block, 0, &frame);
        int nRed = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                nRed += MaxChannelDifference(frame.At(x, y), kInside, 3) < 25;
        return nRed;
    };
    // Jaw 194 drops the lower lip by the rest opening: the photo as it is.
    EXPECT_NEAR(inside(194), nPainted, nPainted / 10);
    EXPECT_LT(inside(0), nPainted / 20) << "the lips close over it";
    EXPECT_GT(inside(1000), nPainted * 8 / 10) << "both parts go with their lips, none is painted over";
}

// Landmarks a little apart on lips that meet: the gap holds lip colour, not
// a mouth's inside, so the built-in teeth show when the jaw opens.
TEST_F(FrameRendererTest, AGapAtRestHoldingOnlyLipsOpensOnTheBuiltInTeeth)
{
    constexpr BYTE kLip[3] = {200, 210, 240}; // light, but redder than teeth
    // The same open landmarks as in the test before; only the colour in the gap differs.
    m_points = FixtureControlPoints();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (InsidePolygon(&kFixtureLandmarks[kInnerLeft], kInnerLipCount, x + 0.5f, y + 0.5f))
                std::memcpy(m_face.At(x, y), kLip, 3);
    // Built after the gap is painted, because the rig is made from the face's pixels as well as
    // its landmarks.
    const FaceRig rig = RendererRig();
    // The gap still counts as open at rest although it holds lip colour, so what the test shows is
    // the choice of what to draw in it.
    ASSERT_TRUE(rig.mouthRest.bOpen);
    CAnimationBlock open = StillBlock();
    open.Add(0, 0, 1000);
    OwnedImage frame;
    Render(open, 0, &frame);
    RigPose pose;
    ChannelState channels;
    channels.fJawOpen = 1000;
    PoseRig(rig, channels, {}, &pose);
    int nTeeth = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            if (!InsidePolygon(pose.cavity, kInnerLipCount, x + 0.5f, y + 0.5f))
                continue;
            const BYTE* p = frame.At(x, y);
            // The limit of 30 is what separates the two: kLip has red 240 and blue 200, a
            // difference of 40, so stretched lip pixels are not taken for teeth.
            nTeeth += p[2] > 150 && p[1] > 150 && std::abs(p[2] - p[0]) < 30; // greyer than the lips
        }
    EXPECT_GT(nTeeth, 40);
}

TEST_F(FrameRendererTest, ClosedLidsCoverTheEyes)
{
    // The rectangle holds both eyes. Face pattern inside it cannot be mistaken for them, since its
    // red is at least 60 while the eyes have none and the tolerance is below 40.
    const auto blueInEyes = [](const OwnedImage& frame)
    {
        int nBlue = 0;
        for (int y = 150; y < 190; ++y)
            for (int x = 90; x < 230; ++x)
                nBlue += MaxChannelDifference(frame.At(x, y), kEyeBlue, 3) < 40;
        return nBlue;
    };
    CAnimationBlock open = StillBlock();
    OwnedImage openFrame;
    Render(open, 0, &openFrame);
    // Proves that the count finds the eyes when they are open; without it the zero below could
    // come from looking in the wrong place.
    EXPECT_GT(blueInEyes(openFrame), 100);

    CAnimationBlock closed = StillBlock();
    closed.Add(1, 0, 1000);
    OwnedImage closedFrame;
    Render(closed, 0, &closedFrame);
    EXPECT_EQ(blueInEyes(closedFrame), 0);
}

// A drawn character: flat skin, eye whites painted as ellipses through the
// eye corners but taller than the landmarks' outline, dark pupils and brows.
TEST_F(FrameRendererTest, ClosedLidsHideEyeWhitePaintedBeyondTheLandmarks)
{
    // Three flat colours far apart, so each can be counted with a tolerance of 30. The mask stays
    // the one from the constructor, as only colour bytes are written.
    constexpr BYTE kSkin[3] = {150, 170, 210};
    constexpr BYTE kWhite[3] = {245, 245, 245};
    constexpr BYTE kDark[3] = {30, 30, 40};
    const RigPoint centres[2] = {{116, 170}, {204, 170}};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            const BYTE* colour = kSkin;
            for (const RigPoint& c : centres)
            {
                // Later shapes win: the white ellipse reaches 18 pixels sideways and 10 up and
                // down, a pupil of radius 5 is drawn over it, and the brow fills rows 140 to 145.
                const float dx = (x + 0.5f - c.x) / 18.0f, dy = (y + 0.5f - c.y) / 10.0f;
                if (dx * dx + dy * dy < 1.0f)
                    colour = kWhite;
                if (std::hypot(x + 0.5f - c.x, y + 0.5f - c.y) < 5.0f)
                    colour = kDark;
                if (std::fabs(x + 0.5f - c.x) < 20 && y >= 140 && y < 146)
                    colour = kDark;
            }
            std::memcpy(m_face.At(x, y), colour, 3);
        }
    // Columns 80 to 239 take in both eyes; the caller picks the rows, which is how dark pupils and
    // dark brows are told apart.
    const auto count = [&](const OwnedImage& frame, const BYTE(&colour)[3], int nTop, int nBottom)
    {
        int n = 0;
        for (int y = nTop; y < nBottom; ++y)
            for (int x = 80; x < 240; ++x)
                n += MaxChannelDifference(frame.At(x, y), colour, 3) < 30;
        return n;
    };
    // The lowest dark row of the brows in each column band.
    const auto browBottom = [&](const OwnedImage& frame, int nX)
    {
        // Stays 0 when no row matches. The last matching row wins, which is the lower edge of the
        // brow.
        int bottom = 0;
        for (int y = 130; y < 156; ++y)
            bottom = MaxChannelDifference(frame.At(nX, y), kDark, 3) < 60 ? y : bottom;
        return bottom;
    };
    CAnimationBlock open = StillBlock();
    OwnedImage openFrame;
    Render(open, 0, &openFrame);
    // Each ellipse covers about 565 pixels, less about 79 for its pupil, so some 970 white pixels
    // are painted and 400 leaves room for lids and blending.
    ASSERT_GT(count(openFrame, kWhite, 155, 185), 400);
    CAnimationBlock closed = StillBlock();
    closed.Add(1, 0, 1000);
    OwnedImage closedFrame;
    Render(closed, 0, &closedFrame);
    EXPECT_EQ(count(closedFrame, kWhite, 155, 185), 0) << "eye white under a closed lid";
    EXPECT_EQ(count(closedFrame, kDark, 160, 180), 0) << "pupil under a closed lid";
    // Closing the lids must not drag the brows along: their area may vary by 20 pixels, and their
    // lower edge by one row.
    EXPECT_NEAR(count(closedFrame, kDark, 130, 156), count(openFrame, kDark, 130, 156), 20);
    // Three columns for each eye, the centre and 12 pixels to either side, all well within the
    // brow's half-width of 20.
    for (const int x : {104, 116, 128, 192, 204, 216})
        EXPECT_LE(std::abs(browBottom(closedFrame, x) - browBottom(openFrame, x)), 1) << x;
}

// Without a mask the head's turn stays near the head: outside an ellipse a
// little larger than the face (its box from landmarks 0-26, width W; centred
// 0.15 W above the box's centre, half-axes 0.5 W + 60 across and 0.75 W + 60
// down) the picture stays as it was.
TEST_F(FrameRendererTest, AHeadTurnWithoutAMaskLeavesTheWorldAroundTheHeadStill)
{
    // An opaque face everywhere amounts to no mask, so there is no edge to tell the renderer where
    // the head ends.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            m_face.At(x, y)[3] = 255;
    m_sources.pBackground = nullptr;
    CAnimationBlock still = StillBlock();
    OwnedImage before;
    Render(still, 0, &before);
    CAnimationBlock turned = StillBlock();
    turned.Add(3, 0, 80, 40, 30);
    OwnedImage after;
    Render(turned, 0, &after);

    // Inside out at first, so the first landmark sets the box.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int i = 0; i <= kBrowLast; ++i)
    {
        minX = std::min(minX, kFixtureLandmarks[i].x);
        maxX = std::max(maxX, kFixtureLandmarks[i].x);
        minY = std::min(minY, kFixtureLandmarks[i].y);
        maxY = std::max(maxY, kFixtureLandmarks[i].y);
    }
    // With a box 160 wide the half-axes are 140 and 180, and the centre moves up by 24, as y grows
    // downwards.
    const float w = maxX - minX;
    const float cx = (minX + maxX) / 2, cy = (minY + maxY) / 2 - 0.15f * w;
    const float rx = 0.5f * w + 60, ry = 0.75f * w + 60;
    int nOutside = 0, nStill = 0, nInsideChanged = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            // Scaled so that the ellipse becomes the unit circle; a sum of squares above 1 is
            // outside.
            const float u = (x + 0.5f - cx) / rx, v = (y + 0.5f - cy) / ry;
            const bool bStill = MaxChannelDifference(before.At(x, y), after.At(x, y), 3) <= 2;
            if (u * u + v * v <= 1.0f)
            {
                nInsideChanged += !bStill;
                continue;
            }
            ++nOutside;
            nStill += bStill;
        }
    // Guards against passing because nothing turned at all: a still frame would satisfy the check
    // that follows.
    EXPECT_GT(nInsideChanged, 5000) << "the head did turn";
    // Up to three in a hundred outside pixels may change by more than 2 levels. Of 10000, at least
    // 9700 must hold.
    EXPECT_GE(nStill, nOutside * 97 / 100);
}

TEST_F(FrameRendererTest, AFrameIsTheSameEveryTimeAndOnEveryThread)
{
    CAnimationBlock block;
    block.Add(0, 0, 0)
        .Add(0, 400, 900, 300)
        .Add(1, 0, 0)
        .Add(1, 300, 700)
        .Add(3, 0, 0)
        .Add(3, 500, 40, -20, 30);
    m_sources.pTeeth = &m_teeth.image;
    m_sources.pAnimation = block.Build();
    CFrameRenderer renderer;
    ASSERT_TRUE(renderer.Prepare(m_sources));
    // The latest key is the one at 500 on channel 3, and that alone sets the length.
    EXPECT_EQ(renderer.KeyedLengthMs(), 500u);
    // The last time lies far beyond the keys, so the held end state is compared as well.
    constexpr uint32_t kTimes[] = {0, 170, 333, 480, 2000};
    std::vector<std::vector<BYTE>> first;
    for (const uint32_t t : kTimes)
    {
        OwnedImage frame;
        ASSERT_TRUE(renderer.Render(t, &frame.image));
        // The bytes are copied out because the frame is freed at the end of each turn.
        first.emplace_back(frame.image.pPixels, frame.image.pPixels + frame.image.nPitch * kH);
    }
    // Shows that the block moves something; equal frames at all times would make the thread
    // comparison worthless.
    EXPECT_NE(first[0], first[2]);
    // Sized before the threads start, so each writes to its own element and nothing is moved under
    // them. No lock is needed for that.
    std::vector<std::vector<BYTE>> threaded(std::size(kTimes));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(kTimes); ++i)
        threads.emplace_back(
            [&, i]
            {
                OwnedImage frame;
                // Drawing three times into one image also checks that a frame already filled is
                // overwritten completely. The result of Render is not tested here; a failure would
                // show in the comparison after the join.
                for (int repeat = 0; repeat < 3; ++repeat)
                    renderer.Render(kTimes[i], &frame.image);
                threaded[i].assign(frame.image.pPixels, frame.image.pPixels + frame.image.nPitch * kH);
            });
    // All threads must be joined before their results are read, and before the renderer and
    // vectors they refer to go out of scope. Destroying a thread that is still joinable would end
    // the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(threaded, first);
}

// A voice's length known before its wave (the player's, while the voice
// still decodes) seeds blinking and idle motion as the wave itself does:
// over a silent voice every frame is the same with or without the wave.
TEST_F(FrameRendererTest, TheVoiceLengthKnownBeforeItsWaveGivesTheSameFrames)
{
    constexpr DWORD kRate = 8000;
    constexpr uint32_t kLengthMs = 6000;
    CZQWave wave;
    // Mono, 16 bits: 2 bytes a sample and 16000 a second.
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, kRate, kRate * 2, 2, 16, 0};
    ASSERT_TRUE(wave.SetFormat(&format));
    // 8000 * 2 * 6000 / 1000 is 96000 bytes. Multiplying first gives 96 million, which still fits
    // 32 bits.
    wave.m_dwSize = kRate * 2 * kLengthMs / 1000;
    ASSERT_TRUE(wave.CreateBuffer(wave.m_dwSize));
    void* pSamples = wave.Lock();
    // Zero is silence in signed 16-bit samples, so the lips have nothing to follow and only the
    // seed can tell the runs apart.
    std::memset(pSamples, 0, wave.m_dwSize);
    wave.Unlock(pSamples);

    const LipSyncCurve curve = AnalyseLipSync(wave);
    const auto frames =
        [&](const CZQWave* pWave, std::optional<uint32_t> seedMs, const LipSyncCurve* pCurve = nullptr)
    {
        // All three are set on every call, null or empty included, so no run inherits a source
        // from the one before.
        m_sources.pWave = pWave;
        m_sources.seedMs = seedMs;
        m_sources.pLipSync = pCurve;
        CFrameRenderer renderer;
        EXPECT_TRUE(renderer.Prepare(m_sources));
        std::vector<std::vector<BYTE>> out;
        // Both ends are included, which makes 61 frames.
        for (uint32_t t = 0; t <= kLengthMs; t += 100)
        {
            OwnedImage frame;
            EXPECT_TRUE(renderer.Render(t, &frame.image));
            out.emplace_back(frame.image.pPixels, frame.image.pPixels + frame.image.nPitch * kH);
        }
        return out;
    };
    // The reference run: the wave is given and the length has to be taken from it.
    const std::vector<std::vector<BYTE>> loaded = frames(&wave, std::nullopt);
    EXPECT_EQ(frames(nullptr, kLengthMs), loaded);
    EXPECT_EQ(frames(&wave, kLengthMs), loaded);
    EXPECT_EQ(frames(&wave, kLengthMs, &curve), loaded) << "a curve analysed elsewhere";
    // With neither wave nor length the frames must differ. Otherwise the equalities above would
    // hold even if the seed had no effect.
    EXPECT_NE(frames(nullptr, std::nullopt), loaded) << "the seed moves the blinks";
}

constexpr int32_t kBalloon = 0;
constexpr int32_t kSubtitle = 1;

// A comic block of one 7288-byte template: start, end, tail x and y in
// thousandths, style, then the text.
std::vector<BYTE> ComicBlock(int32_t nStart, int32_t nEnd, int32_t nStyle, const char* pszText)
{
    // Four bytes of count and one template, all zero. The count is little-endian, so setting its
    // first byte makes it 1.
    std::vector<BYTE> block(4 + 7288, 0);
    block[0] = 1;
    // 500 and 700 put the tail in the middle of the width and at 70 % of the height.
    const int32_t fields[5] = {nStart, nEnd, 500, 700, nStyle};
    std::memcpy(block.data() + 4, fields, sizeof(fields));
    // The five fields take 20 bytes, so the text starts at byte 24. Its terminator is not copied
    // but comes from the zero fill, so a text may have at most 7267 bytes; longer ones are not
    // caught here.
    std::memcpy(block.data() + 4 + 20, pszText, std::strlen(pszText));
    return block;
}

TEST_F(FrameRendererTest, CaptionsShowForTheirTimeOnly)
{
    for (const int32_t nStyle : {kBalloon, kSubtitle})
    {
        // Kept in a named variable because m_sources only stores its address, which must hold
        // until the last render of this turn.
        const std::vector<BYTE> comics = ComicBlock(100, 200, nStyle, "Hello there, this is a caption.");
        m_sources.pComics = comics.data();
        CAnimationBlock block = StillBlock();
        m_sources.pAnimation = block.Build();
        CFrameRenderer renderer;
        ASSERT_TRUE(renderer.Prepare(m_sources));
        OwnedImage before, during, after;
        // The caption runs from 100 to 200. The end is exclusive: the frame at exactly 200 must
        // already equal the one from before the start.
        ASSERT_TRUE(renderer.Render(50, &before.image));
        ASSERT_TRUE(renderer.Render(150, &during.image));
        ASSERT_TRUE(renderer.Render(200, &after.image));
        const size_t nBytes = before.image.nPitch * kH;
        EXPECT_EQ(std::memcmp(before.image.pPixels, after.image.pPixels, nBytes), 0) << nStyle;
        int nChanged = 0;
        int nChangedTop = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
            {
                const bool bChanged = MaxChannelDifference(before.At(x, y), during.At(x, y), 4) > 0;
                nChanged += bChanged;
                nChangedTop += bChanged && y < kH / 4;
            }
        EXPECT_GT(nChanged, 500) << nStyle;
        // The balloon sits above its tail at 70 % of the height; the bar at
        // the bottom.
        EXPECT_EQ(nChangedTop, 0) << nStyle;
    }
}

TEST_F(FrameRendererTest, SubtitleBandKeepsClearOfTheMouthAtItsWidestOpening)
{
    // The face cut off below the chin: a band along the bottom would cover
    // the open mouth.
    constexpr int kShortH = 345;
    // The rows are taken from m_face, so the fixture has to be at least kShortH high. The
    // landmarks stay valid unchanged, because only the bottom is cut away.
    OwnedImage face(kW, kShortH, kZQFormatBGRA);
    for (int y = 0; y < kShortH; ++y)
        std::memcpy(face.At(0, y), m_face.At(0, y), static_cast<size_t>(kW) * 4);
    m_sources.pFace = &face.image;
    m_sources.pBackground = nullptr;
    const std::vector<BYTE> comics = ComicBlock(100, 200, kSubtitle, "Two lines of caption\nover the face");
    m_sources.pComics = comics.data();
    CAnimationBlock block = StillBlock();
    m_sources.pAnimation = block.Build();
    CFrameRenderer renderer;
    ASSERT_TRUE(renderer.Prepare(m_sources));
    OwnedImage before, during;
    ASSERT_TRUE(renderer.Render(50, &before.image));
    ASSERT_TRUE(renderer.Render(150, &during.image));

    // Built for the shortened height, since the rig has to match the picture the renderer was
    // given.
    const FaceRig rig = BuildFaceRig(m_points, kW, kShortH);
    ASSERT_TRUE(rig.bRigged);
    RigPose pose;
    ChannelState channels;
    channels.fJawOpen = 1000;
    PoseRig(rig, channels, ExpressionTemplates{}, &pose);
    float fMouthTop = kShortH;
    float fMouthBottom = 0;
    // Runs over all mouth landmarks, outer lip included, so the span covers the lips and not just
    // the opening.
    for (int i = kMouthLeft; i < kLandmarkCount; ++i)
    {
        fMouthTop = std::min(fMouthTop, pose.vertices[i].y);
        fMouthBottom = std::max(fMouthBottom, pose.vertices[i].y);
    }
    // The open mouth must reach below row 303, into the lowest 12 % of the picture. Otherwise a
    // band at the bottom would miss it anyway and the test would show nothing.
    ASSERT_GT(fMouthBottom, kShortH * 0.88f);
    int nChanged = 0;
    for (int y = 0; y < kShortH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            if (MaxChannelDifference(before.At(x, y), during.At(x, y), 4) == 0)
                continue;
            ++nChanged;
            // Only rows are compared, so the caption has to clear the mouth's whole height even
            // far to its left or right.
            ASSERT_TRUE(y < fMouthTop || y > fMouthBottom) << x << "," << y;
        }
    // A caption that was left out altogether would also keep clear of the mouth, so it must have
    // changed something.
    EXPECT_GT(nChanged, 500);
}

TEST_F(FrameRendererTest, ContentPicturesShowAtTheirPlacementAndWeight)
{
    // Its pixels are never painted; the halving checked below relies on them being black.
    OwnedImage sample(30, 30, kZQFormatBGR);
    _ZQImage sampleArray[256] = {};
    // The array element only lends the picture out. sample remains its owner and has to live until
    // both renders are done.
    sampleArray[1] = sample.image;
    m_sources.pSamples = sampleArray;
    CAnimationBlock block = StillBlock();
    // At 50 the value -1 is in force and no picture shows; from 100 on the value 1 picks
    // sampleArray[1]. Weight 128 is the half opacity.
    block.Add(5, 0, -1).Add(5, 100, 1, 2).Weight(5, 128);
    OwnedImage hidden, shown;
    Render(block, 50, &hidden);
    Render(block, 150, &shown);
    // Picture in picture: top right, black at half opacity.
    const BYTE* pHidden = hidden.At(kW - 20, 20);
    const BYTE* pShown = shown.At(kW - 20, 20);
    // Black at half weight halves what lies below: a channel of 200 should come out near 100, give
    // or take 2.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(pShown[c], pHidden[c] / 2.0, 2.0);
    // The opposite corner must be untouched, which rules out a picture laid over the whole frame.
    EXPECT_EQ(MaxChannelDifference(hidden.At(20, kH - 20), shown.At(20, kH - 20), 4), 0);
}

// Counts that claim more templates than the blocks' given sizes hold are
// read no further than those sizes: the frame is the one without them.
TEST_F(FrameRendererTest, BlocksAreReadNoFurtherThanTheirSizes)
{
    // Room for a single template, while the little-endian count reads 0x1000.
    std::vector<uint8_t> expressions(4 + kExpressionTemplateBytes, 0);
    expressions[0] = 0x00;
    expressions[1] = 0x10; // 4096 templates
    // Only the count itself, claiming 64 comics with no byte behind it.
    std::vector<uint8_t> comics(4, 0);
    comics[0] = 64;
    CAnimationBlock block = StillBlock();
    OwnedImage without, with;
    // Rendered before the blocks are set, so this is the frame without expressions or comics.
    Render(block, 0, &without);
    m_sources.pExpressions = expressions.data();
    m_sources.nExpressionBytes = expressions.size();
    m_sources.pComics = comics.data();
    m_sources.nComicBytes = comics.size();
    Render(block, 0, &with);
    EXPECT_EQ(MaxChannelDifference(without.image.pPixels, with.image.pPixels, without.image.nPitch * kH), 0);
}

TEST(FrameRendererSourcesTest, NoFaceNoFrames)
{
    // A renderer whose Prepare failed must still answer calls: Render refuses and the queries give
    // zero.
    CFrameRenderer renderer;
    EXPECT_FALSE(renderer.Prepare(FrameSources{}));
    _ZQImage out{};
    EXPECT_FALSE(renderer.Render(0, &out));
    EXPECT_EQ(renderer.Width(), 0);
    EXPECT_EQ(renderer.KeyedLengthMs(), 0u);
}

// The fixture's face scaled to nWidth x nHeight with teeth and eyeballs,
// keyed to open the jaw, turn the head and blink, so every layer moves.
struct ScaledPresentation
{
    // The sources point at the members of this same object, so it must stay where it was made; its
    // OwnedImage members already forbid copying.
    OwnedImage face;
    OwnedImage teeth{24, 12, kZQFormatBGRA};
    OwnedImage eye{20, 12, kZQFormatBGRA};
    _VXPCControlPoint points{};
    CAnimationBlock block;
    FrameSources sources;

    ScaledPresentation(int nWidth, int nHeight) : face(nWidth, nHeight, kZQFormatBGRA)
    {
        // The smaller ratio keeps the face's proportions, and half of the space left over shifts
        // it to the middle. In a picture twice the fixture's width and equally high the scale is 1
        // and the points move right by kW / 2.
        const float fScale = std::min(nWidth / float{kW}, nHeight / float{kH});
        RigPoint landmarks[kLandmarkCount];
        for (int i = 0; i < kLandmarkCount; ++i)
            landmarks[i] = {FixtureClosedLips(i).x * fScale + (nWidth - kW * fScale) / 2,
                            FixtureClosedLips(i).y * fScale + (nHeight - kH * fScale) / 2};
        points = FixtureControlPoints(landmarks);
        for (int y = 0; y < nHeight; ++y)
            for (int x = 0; x < nWidth; ++x)
            {
                BYTE* p = face.At(x, y);
                // The products run past 255 and wrap, which gives steep jumps that show the
                // slightest misplacement. Every seventeenth diagonal is half transparent, so
                // blending is exercised too.
                p[0] = static_cast<BYTE>(x * 7);
                p[1] = static_cast<BYTE>(y * 5);
                p[2] = static_cast<BYTE>((x ^ y) * 3);
                p[3] = (x + y) % 17 == 0 ? 128 : 255;
            }
        // One value from 200 to 249 fills all four bytes, alpha included, so both pictures are
        // slightly see-through and their blending counts in the comparison.
        for (OwnedImage* pPicture : {&teeth, &eye})
            for (int y = 0; y < pPicture->image.nHeight; ++y)
                for (int x = 0; x < pPicture->image.nWidth; ++x)
                    std::memset(pPicture->At(x, y), 200 + x % 50, 4);
        block.Add(0, 0, 0)
            .Add(0, 300, 900, 300)
            .Add(1, 0, 0)
            .Add(1, 200, 700)
            .Add(3, 0, 0)
            .Add(3, 400, 40, -20, 30);
        sources.pFace = &face.image;
        sources.pTeeth = &teeth.image;
        sources.pEye = &eye.image;
        sources.pCtrlPoints = &points;
        // A test that replaces block afterwards has to build again and set pAnimation anew.
        sources.pAnimation = block.Build();
    }
};

TEST(FrameRendererBandsTest, BandsOnSeveralThreadsDrawTheBytesOfOneThread)
{
    // One band, a few whole bands, and many bands with a short last one.
    constexpr int kSizes[][2] = {{160, 200}, {320, 400}, {700, 530}, {97, 1300}};
    constexpr uint32_t kTimes[] = {0, 150, 260, 3100};
    for (const auto& size : kSizes)
    {
        ScaledPresentation presentation(size[0], size[1]);
        CFrameRenderer renderer;
        ASSERT_TRUE(renderer.Prepare(presentation.sources));
        for (const uint32_t t : kTimes)
        {
            // The frame drawn on one thread is the reference for every thread count at this time.
            OwnedImage single;
            ASSERT_TRUE(renderer.Render(t, &single.image, 1));
            // Full rows by pitch are compared, so a band that starts or ends one row off cannot go
            // unnoticed.
            const size_t nBytes = size_t{single.image.nPitch} * single.image.nHeight;
            for (const int nThreads : {2, 3, 4})
            {
                OwnedImage banded;
                ASSERT_TRUE(renderer.Render(t, &banded.image, nThreads));
                EXPECT_EQ(std::memcmp(single.image.pPixels, banded.image.pPixels, nBytes), 0)
                    << size[0] << "x" << size[1] << " at " << t << " ms on " << nThreads << " threads";
            }
        }
    }
}

TEST(FrameRendererStillTest, OnlyWhatMovesDrawnOverTheStillGivesTheWholeFrame)
{
    // The lids close and open while a subtitle shows below the face and a
    // picture in picture comes, then the mouth opens with the head still,
    // then the head turns.
    ScaledPresentation presentation(320, 400);
    // Drops the constructor's keys, whose overlapping movements would leave no phase in which only
    // one part of the face moves.
    presentation.block = CAnimationBlock();
    presentation.block.Add(0, 0, 0)
        .Add(0, 500, 0)
        .Add(0, 700, 900, 300)
        .Add(1, 0, 0)
        .Add(1, 200, 700)
        .Add(1, 400, 0)
        .Add(3, 0, 0)
        .Add(3, 800, 0)
        .Add(3, 1000, 40, -20, 30)
        .Add(5, 0, -1)
        .Add(5, 250, 1, 2)
        .Weight(5, 128);
    presentation.sources.pAnimation = presentation.block.Build();
    OwnedImage sample(30, 30, kZQFormatBGR);
    _ZQImage samples[256] = {};
    samples[1] = sample.image;
    presentation.sources.pSamples = samples;
    const std::vector<BYTE> comics = ComicBlock(100, 350, kSubtitle, "Only the face moves.");
    presentation.sources.pComics = comics.data();
    CFrameRenderer renderer;
    // One renderer serves all the times in turn, so anything it keeps from an earlier frame must
    // not leak into a later one.
    ASSERT_TRUE(renderer.Prepare(presentation.sources));
    // The times pick out the phases: 150 has the subtitle with moving lids, 300 the subtitle and
    // the picture together, 750 follows the jaw's last key, 900 falls between the head's keys and
    // 1200 lies after them all.
    for (const uint32_t t : {0u, 150u, 300u, 600u, 750u, 900u, 1200u})
    {
        OwnedImage whole;
        OwnedImage overStill;
        // The reference is drawn whole on one thread; the other draws over the still on three, so
        // both shortcuts are tested together.
        ASSERT_TRUE(renderer.Render(t, &whole.image, 1, false));
        ASSERT_TRUE(renderer.Render(t, &overStill.image, 3, true));
        const size_t nBytes = size_t{whole.image.nPitch} * whole.image.nHeight;
        EXPECT_EQ(std::memcmp(whole.image.pPixels, overStill.image.pPixels, nBytes), 0) << t << " ms";
    }
}

TEST(FrameRendererStillTest, ASwayingMaskedHeadOverTheStillGivesTheWholeFrame)
{
    // Without head keys the head sways all the time. The mask leaves the
    // picture clear around an ellipse over the face, with a soft edge, so
    // triangles reaching from the face to the picture's border draw only
    // near it; the frames held still settle a still of their own pose.
    ScaledPresentation presentation(320, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 320; ++x)
        {
            const float dx = (x - 160) / 95.0f;
            const float dy = (y - 190) / 140.0f;
            const float d = dx * dx + dy * dy;
            // The soft rim reaches to about 1.07 times the half-axes, roughly 7 pixels across and
            // 10 down, with an alpha of 90.
            presentation.face.At(x, y)[3] = d < 1.0f ? 255 : d < 1.15f ? 90 : 0;
        }
    // Channel 3 gets no key at all, which is what leaves the head swaying. After the last key at
    // 2000 that sway goes on.
    presentation.block = CAnimationBlock();
    presentation.block.Add(0, 0, 0).Add(0, 2000, 900, 300).Add(1, 0, 0).Add(1, 1500, 700);
    presentation.sources.pAnimation = presentation.block.Build();
    CFrameRenderer renderer;
    ASSERT_TRUE(renderer.Prepare(presentation.sources));
    // 2900 and 5333 come several times in a row to hold the pose, while the other steps change it.
    for (const uint32_t t : {0u, 700u, 1700u, 2900u, 2900u, 2900u, 4100u, 5333u, 5333u})
    {
        OwnedImage whole;
        OwnedImage overStill;
        ASSERT_TRUE(renderer.Render(t, &whole.image, 1, false));
        ASSERT_TRUE(renderer.Render(t, &overStill.image, 2, true));
        const size_t nBytes = size_t{whole.image.nPitch} * whole.image.nHeight;
        EXPECT_EQ(std::memcmp(whole.image.pPixels, overStill.image.pPixels, nBytes), 0) << t << " ms";
    }
}

} // namespace
