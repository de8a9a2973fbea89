/*
 * Checks how a mesh built from face landmarks is deformed by animation channels. BuildFaceRig
 * makes the rest mesh, PoseRig combines it with a ChannelState and expression templates into a
 * RigPose, and the tests compare posed with rest positions in pixels, y pointing down. RigPoseTest
 * works on lips that meet at rest; the other suites cover a mouth already open, neck anchors close
 * under the jaw and a rig built without a face. Many expected distances are fractions of the mouth
 * width, eye distance or face height, so they follow the fixture's proportions.
 */
#include "render/rig_pose.h"
#include "tests/render/face_fixture.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace
{

constexpr float kMouthWidth = 60.0f; // the fixture's, corner to corner
constexpr float kTolerancePx = 0.01f;

// googletest makes a new fixture object for each test, so a test may change m_rig without touching
// the others. Such a change has to come before Pose, which reads m_rig at each call.
class RigPoseTest : public ::testing::Test
{
protected:
    RigPoseTest() : m_rig(BuildFaceRig(FixtureClosedControlPoints(), kFixtureWidth, kFixtureHeight)) {}

    // The posed minus the rest position of landmark i.
    RigPoint Moved(const RigPose& pose, int i) const
    {
        return {pose.vertices[static_cast<size_t>(i)].x - m_rig.rest[static_cast<size_t>(i)].x,
                pose.vertices[static_cast<size_t>(i)].y - m_rig.rest[static_cast<size_t>(i)].y};
    }

    RigPose Pose(const ChannelState& channels, const ExpressionTemplates& expressions = {}) const
    {
        RigPose pose;
        PoseRig(m_rig, channels, expressions, &pose);
        return pose;
    }

    FaceRig m_rig;
};

// How far a landmark moves for one channel value: (landmark, dx, dy) rows.
struct Move
{
    int nLandmark;
    float dx;
    float dy;
};

struct ChannelRow
{
    const char* pszName;
    std::function<void(ChannelState&)> set;
    std::vector<Move> moves; // exact moves
    std::vector<int> still;  // landmarks that must not move
};

// Lip and jaw moves are fractions of the 60 px mouth: a jaw of 1000 drops the chin by 0.6 * 60 =
// 36 px, and 500 by 18. Landmarks in a still list must match their rest position exactly, while
// listed moves get a tolerance of 0.01 px.
const ChannelRow kRows[] = {
    {"jaw open 1000",
     [](ChannelState& c) { c.fJawOpen = 1000; },
     {{66, 0, 0.6f * kMouthWidth},  // inner lower lip: the whole drop
      {8, 0, 0.6f * kMouthWidth},   // the chin with it
      {57, 0, 0.57f * kMouthWidth}, // outer lower lip nearly
      {7, 0.0f, 0.552f * kMouthWidth},
      {4, 0.0f, 0.216f * kMouthWidth},
      {0, 0, 0},
      {16, 0, 0},                                      // jaw ends at the ears
      {48, 0.05f * kMouthWidth, 0.18f * kMouthWidth}}, // corners drop a little and draw in
     {62, 51, 30, 36, 37, 38, 39, 40, 41, 19}},
    {"jaw open 500 drops half as far",
     [](ChannelState& c) { c.fJawOpen = 500; },
     {{66, 0, 0.3f * kMouthWidth}, {8, 0, 0.3f * kMouthWidth}},
     {62, 30}},
    {"mouth spread 1000",
     [](ChannelState& c) { c.fMouthWidth = 1000; },
     {{48, -0.15f * kMouthWidth, -0.02f * kMouthWidth},
      {54, 0.15f * kMouthWidth, -0.02f * kMouthWidth},
      {51, 0, 0.02f * kMouthWidth}, // lips thin
      {57, 0, -0.02f * kMouthWidth}},
     {8, 30, 37, 0}},
    {"mouth rounded -1000",
     [](ChannelState& c) { c.fMouthWidth = -1000; },
     {{48, 0.15f * kMouthWidth, 0},
      {54, -0.15f * kMouthWidth, 0},
      {51, 0, -0.05f * kMouthWidth}, // lips push forward: more lip shows
      {57, 0, 0.05f * kMouthWidth},
      {62, 0, 0}},
     {8, 30, 37}},
    {"lids closed",
     [](ChannelState& c) { c.fLids = 1000; },
     {{37, 0, 13}, {38, 0, 13}, {43, 0, 13}, {44, 0, 13}},
     {36, 39, 40, 41, 42, 45, 46, 47, 19, 30, 62}},
    {"lids half", [](ChannelState& c) { c.fLids = 500; }, {{37, 0, 6.5f}, {44, 0, 6.5f}}, {40, 41}},
    {"gaze moves no landmark but the upper lids",
     [](ChannelState& c)
     {
         // Looking down lowers the upper lids by a quarter of their full closing distance, 0.25 *
         // 13 = 3.25 px. The sideways part moves no lid.
         c.fGazeX = 1000;
         c.fGazeY = 1000;
     },
     {{37, 0, 0.25f * 13}},
     {36, 39, 40, 41, 30, 62}},
};

TEST_F(RigPoseTest, NeutralChannelsGiveTheRestPose)
{
    // Compared without a tolerance, so neutral channels must add exactly zero. This depends on a
    // rig whose lips meet: with lips apart at rest, a jaw of 0 closes them and the pose differs
    // from the rest.
    const RigPose pose = Pose({});
    ASSERT_EQ(pose.vertices.size(), m_rig.rest.size());
    for (size_t i = 0; i < m_rig.rest.size(); ++i)
    {
        EXPECT_EQ(pose.vertices[i].x, m_rig.rest[i].x) << i;
        EXPECT_EQ(pose.vertices[i].y, m_rig.rest[i].y) << i;
    }
    for (int i = 0; i < kInnerLipCount; ++i)
        EXPECT_EQ(pose.cavity[i].y, m_rig.rest[kInnerLeft + i].y);
}

TEST_F(RigPoseTest, EachChannelMovesItsLandmarks)
{
    for (const ChannelRow& row : kRows)
    {
        SCOPED_TRACE(row.pszName);
        ChannelState channels;
        row.set(channels);
        const RigPose pose = Pose(channels);
        for (const Move& move : row.moves)
        {
            EXPECT_NEAR(Moved(pose, move.nLandmark).x, move.dx, kTolerancePx)
                << "landmark " << move.nLandmark;
            EXPECT_NEAR(Moved(pose, move.nLandmark).y, move.dy, kTolerancePx)
                << "landmark " << move.nLandmark;
        }
        for (int i : row.still)
        {
            EXPECT_EQ(Moved(pose, i).x, 0.0f) << "landmark " << i;
            EXPECT_EQ(Moved(pose, i).y, 0.0f) << "landmark " << i;
        }
        for (size_t i = 0; i < m_rig.rest.size(); ++i)
        {
            if (m_rig.kinds[i] != RigVertexKind::Landmark && m_rig.kinds[i] != RigVertexKind::EyeCurve)
            {
                EXPECT_EQ(Moved(pose, static_cast<int>(i)).y, 0.0f)
                    << "face channels move landmarks and the eyes' curves only";
            }
        }
    }
}

TEST_F(RigPoseTest, JawLineDropsMostAtTheChin)
{
    ChannelState channels;
    channels.fJawOpen = 800;
    const RigPose pose = Pose(channels);
    // Walks from one end of the jaw towards the chin, comparing each landmark with its neighbour
    // nearer the chin and with its mirror image kJawLast - i. The second check is exact, so both
    // halves need the same weights.
    for (int i = kJawFirst; i < kChin; ++i)
    {
        EXPECT_LE(Moved(pose, i).y, Moved(pose, i + 1).y) << i;
        EXPECT_EQ(Moved(pose, i).y, Moved(pose, kJawLast - i).y) << "symmetric " << i;
    }
}

TEST_F(RigPoseTest, ClosedLidsCoverTheEyeOpening)
{
    ChannelState channels;
    channels.fLids = 1000;
    const RigPose pose = Pose(channels);
    for (const RigTriangle& t : m_rig.triangles)
    {
        if (t.region != RigRegion::LeftEyeOpening && t.region != RigRegion::RightEyeOpening)
            continue;
        const RigPoint& a = pose.vertices[t.v[0]];
        const RigPoint& b = pose.vertices[t.v[1]];
        const RigPoint& c = pose.vertices[t.v[2]];
        // The cross product is twice the triangle's signed area. It falls to zero when the three
        // corners lie on one line, as happens to the opening when the upper lid comes down onto
        // the lower one.
        EXPECT_NEAR((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0f, 1e-3f) << "eye opening shut";
    }
}

TEST_F(RigPoseTest, HeadRollTurnsAboutTheNeckAndLeavesTheBorder)
{
    ChannelState channels;
    channels.fRoll = 100; // 10 degrees clockwise on screen
    const RigPose pose = Pose(channels);
    // Roll is in tenths of a degree, so 100 is pi / 18. With y pointing down the formula below
    // turns clockwise: a point 100 px above the neck has dx = 0 and dy = -100, and lands about
    // 17.4 px to the right and 1.5 px lower.
    const float c = std::cos(static_cast<float>(M_PI) / 18), s = std::sin(static_cast<float>(M_PI) / 18);
    for (size_t i = 0; i < m_rig.rest.size(); ++i)
    {
        const RigPoint& rest = m_rig.rest[i];
        const RigPoint& posed = pose.vertices[i];
        // The border and the ring past the head's falloff stay put.
        if (m_rig.kinds[i] == RigVertexKind::Border || m_rig.kinds[i] == RigVertexKind::Body)
        {
            EXPECT_EQ(posed.x, rest.x);
            EXPECT_EQ(posed.y, rest.y);
            continue;
        }
        if (DistanceOutside(m_rig.headRegion, rest) > 0)
            continue; // the falloff and the neck: less than the full turn
        const float dx = rest.x - m_rig.neck.x, dy = rest.y - m_rig.neck.y;
        EXPECT_NEAR(posed.x, m_rig.neck.x + dx * c - dy * s, 1e-3f) << i;
        EXPECT_NEAR(posed.y, m_rig.neck.y + dx * s + dy * c, 1e-3f) << i;
    }
}

TEST_F(RigPoseTest, YawMovesTheNoseMoreThanTheFaceOutline)
{
    ChannelState channels;
    channels.fYaw = 150;
    const RigPose pose = Pose(channels);
    EXPECT_GT(Moved(pose, kNoseTip).x, 0.0f) << "turns towards the picture's right";
    EXPECT_GT(Moved(pose, kNoseTip).x, Moved(pose, 27).x);
    EXPECT_GT(Moved(pose, 27).x, Moved(pose, kJawLast).x);
    EXPECT_LT(Moved(pose, kJawLast).x, 0.0f) << "the far side foreshortens";
}

TEST_F(RigPoseTest, BreathRaisesTheHead)
{
    ChannelState channels;
    channels.fBreath = 4; // thousandths of the face height
    const RigPose pose = Pose(channels);
    // Minus is up. The nose tip and the brow get the same lift, 4 / 1000 of the face height, so
    // breathing shifts them together and does not change their distance.
    EXPECT_NEAR(Moved(pose, kNoseTip).y, -0.004f * m_rig.fFaceHeight, 1e-4f);
    EXPECT_NEAR(Moved(pose, 19).y, -0.004f * m_rig.fFaceHeight, 1e-4f);
}

TEST_F(RigPoseTest, ExpressionOffsetsAreThousandthsOfTheEyeDistance)
{
    // Count 2, then two templates: the second lifts the left brow's middle
    // (19) by 100 and moves the right mouth corner (54) right by 50.
    std::vector<uint8_t> block(4 + 2 * kExpressionTemplateBytes, 0);
    block[0] = 2;
    uint8_t* second = block.data() + 4 + kExpressionTemplateBytes;
    std::memcpy(second, "smile", 5);
    const int16_t brow[2] = {0, -100}, corner[2] = {50, 0};
    // A template's offsets are pairs of 16-bit x and y, four bytes for each landmark, so landmark
    // 19 starts 76 bytes into them. memcpy works whatever the alignment of that position.
    std::memcpy(second + kExpressionOffsetsAt + 19 * 4, brow, 4);
    std::memcpy(second + kExpressionOffsetsAt + 54 * 4, corner, 4);
    const ExpressionTemplates templates = ReadExpressionTemplates(block.data(), block.size());
    ASSERT_EQ(templates.nCount, 2);

    ChannelState channels;
    channels.nExpressionTerms = 1;
    // Index 1 is the second template, here at half strength: the brow's -100 becomes -50
    // thousandths of the eye distance, which lifts it, and the corner's 50 becomes 25.
    channels.expression[0] = {1, 0.5f};
    const RigPose pose = Pose(channels, templates);
    EXPECT_NEAR(Moved(pose, 19).y, -100 * 0.5f * m_rig.fEyeDistance / 1000, kTolerancePx);
    EXPECT_NEAR(Moved(pose, 54).x, 50 * 0.5f * m_rig.fEyeDistance / 1000, kTolerancePx);
    EXPECT_EQ(Moved(pose, 20).y, 0.0f);

    channels.expression[0] = {2, 1.0f};
    EXPECT_EQ(Moved(Pose(channels, templates), 19).y, 0.0f) << "a template past the block is neutral";
    EXPECT_EQ(ReadExpressionTemplates(block.data(), block.size() - 1).nCount, 1)
        << "the count is cut to the block";
    EXPECT_EQ(ReadExpressionTemplates(nullptr, 100).nCount, 0);
    EXPECT_EQ(ReadExpressionTemplates(block.data(), 3).nCount, 0);
}

TEST_F(RigPoseTest, MouthPicturesFollowLipAndJaw)
{
    // A teeth picture of 100 by 40 has its middle at (50, 20), the point the checks below send
    // through the transforms: fA, fB and fTx give x, fC, fD and fTy give y. The lips meet at rest,
    // so the bite line is the lower choice, 0.1 * 60 = 6 px under landmark 62.
    m_rig.pictures.nTeethWidth = 100;
    m_rig.pictures.nTeethHeight = 40;
    m_rig.pictures.nTongueWidth = 80;
    m_rig.pictures.nTongueHeight = 40;
    const RigPose rest = Pose({});
    EXPECT_EQ(std::memcmp(&rest.upperTeeth, &rest.lowerTeeth, sizeof(RigAffine)), 0) << "one picture at rest";
    // The teeth's middle row sits on the bite line: midway between 62 and 66,
    // or 0.1 of the mouth width under 62 when that is lower.
    EXPECT_NEAR(rest.upperTeeth.fC * 50 + rest.upperTeeth.fD * 20 + rest.upperTeeth.fTy, 275.0f,
                kTolerancePx);
    EXPECT_NEAR(rest.upperTeeth.fA * 50 + rest.upperTeeth.fB * 20 + rest.upperTeeth.fTx, 160.0f,
                kTolerancePx);

    ChannelState channels;
    channels.fJawOpen = 1000;
    const RigPose open = Pose(channels);
    EXPECT_EQ(std::memcmp(&open.upperTeeth, &rest.upperTeeth, sizeof(RigAffine)), 0) << "upper teeth stay";
    const float lowerLip = open.cavity[kInnerLowerMid - kInnerLeft].y;
    EXPECT_NEAR(open.lowerTeeth.fC * 50 + open.lowerTeeth.fD * 20 + open.lowerTeeth.fTy,
                lowerLip - 0.05f * kMouthWidth, kTolerancePx)
        << "the lower teeth's tips stand just above the lower inner lip";
    // The tongue follows the jaw by 0.8 of its 36 px drop, which is 28.8 px.
    EXPECT_NEAR(open.tongue.fTy - rest.tongue.fTy, 0.8f * 0.6f * kMouthWidth, kTolerancePx);
    EXPECT_NEAR(lowerLip - open.cavity[kInnerUpperMid - kInnerLeft].y, 0.6f * kMouthWidth, kTolerancePx)
        << "the inner lips part by 0.6 of the mouth width";
}

// The fixture's own lips are 7 px apart at rest, as a photo's may be.
TEST(RigPoseOpenMouthTest, JawZeroClosesAMouthOpenAtRestAndItsInsideFollowsTheLips)
{
    const FaceRig closedRig = BuildFaceRig(FixtureClosedControlPoints(), kFixtureWidth, kFixtureHeight);
    EXPECT_EQ(closedRig.mouthRest.fGap, 0.0f);
    EXPECT_FALSE(closedRig.mouthRest.bOpen) << "lips that meet show no inside";
    const FaceRig rig = BuildFaceRig(FixtureControlPoints(), kFixtureWidth, kFixtureHeight);
    ASSERT_TRUE(rig.bRigged) << rig.strReason;
    EXPECT_FLOAT_EQ(rig.mouthRest.fGap, 7.0f);
    ASSERT_TRUE(rig.mouthRest.bOpen);
    const auto pose = [&](float fJaw)
    {
        ChannelState channels;
        channels.fJawOpen = fJaw;
        RigPose out;
        PoseRig(rig, channels, {}, &out);
        return out;
    };
    const auto gap = [](const RigPose& p, int nUpper, int nLower)
    { return p.cavity[nLower - kInnerLeft].y - p.cavity[nUpper - kInnerLeft].y; };

    const RigPose closed = pose(0);
    for (const auto& pair : {std::pair{61, 67}, {62, 66}, {63, 65}})
        EXPECT_NEAR(gap(closed, pair.first, pair.second), 0.0f, kTolerancePx) << pair.first;
    // A jaw of 0 means lips that touch, not the picture's own opening, so the 7 px gap is taken
    // out and the chin goes up by the same amount.
    EXPECT_NEAR(closed.vertices[kChin].y, kFixtureLandmarks[kChin].y - 7.0f, kTolerancePx)
        << "the chin rises";

    // The drop that equals the rest opening gives the picture as it is.
    const RigPose atRest = pose(1000.0f * 7.0f / (0.6f * kMouthWidth));
    // Jaw values count from closed lips: 1000 * 7 / 36 is about 194.4, which asks for a 7 px drop.
    // That equals the rest gap, so no landmark has to move.
    for (int i = 0; i < kLandmarkCount; ++i)
        EXPECT_NEAR(atRest.vertices[static_cast<size_t>(i)].y, kFixtureLandmarks[i].y, 1e-3f) << i;
    // Its inside then lies where the picture has it: the split row's middle
    // maps onto itself.
    const RigMouthRest& mouth = rig.mouthRest;
    // u and v are relative to the mouth picture's own corner (nLeft, nTop), while the transforms
    // give positions in the whole picture. Since both halves send this point to the same place,
    // they join there without a step.
    const float u = 160.0f - static_cast<float>(mouth.nLeft);
    const float v = static_cast<float>(mouth.nSplit - mouth.nTop);
    for (const RigAffine& a : {atRest.upperInterior, atRest.lowerInterior})
    {
        EXPECT_NEAR(a.fA * u + a.fB * v + a.fTx, 160.0f, 1e-3f);
        EXPECT_NEAR(a.fC * u + a.fD * v + a.fTy, static_cast<float>(mouth.nSplit), 1e-3f);
    }

    const RigPose open = pose(1000);
    EXPECT_NEAR(gap(open, 62, 66), 0.6f * kMouthWidth, kTolerancePx);
    EXPECT_NEAR(open.upperInterior.fTy, atRest.upperInterior.fTy, kTolerancePx) << "upper part stays";
    // The full drop is 36 px, but 7 of them are already open in the picture, so the lower part
    // moves by 29.
    EXPECT_NEAR(open.lowerInterior.fTy - atRest.lowerInterior.fTy, 0.6f * kMouthWidth - 7.0f, kTolerancePx)
        << "lower part goes with the lower lip";
}

TEST_F(RigPoseTest, GazeMovesTheEyeballsWithinTheOpening)
{
    ChannelState channels;
    const RigPose ahead = Pose(channels);
    EXPECT_NEAR(ahead.eyes[0].centre.x, m_rig.eyeCentres[0].x, kTolerancePx);
    channels.fGazeX = 1000;
    channels.fGazeY = -1000;
    const RigPose side = Pose(channels);
    for (int eye = 0; eye < 2; ++eye)
    {
        // The travel scales with each eye's own opening: for one 40 px wide, this gaze moves the
        // eyeball 12 px right and 6 px up.
        const float width = side.eyes[eye].fOpeningWidth;
        EXPECT_NEAR(side.eyes[eye].centre.x - ahead.eyes[eye].centre.x, 0.3f * width, kTolerancePx);
        EXPECT_NEAR(side.eyes[eye].centre.y - ahead.eyes[eye].centre.y, -0.15f * width, kTolerancePx);
    }
}

// No face triangle folds over for any mix of extreme channel values: a fold
// would show as a smear of mirrored skin.
TEST_F(RigPoseTest, ExtremePosesFoldNoTriangle)
{
    for (float jaw : {0.0f, 1000.0f})
        for (float width : {-1000.0f, 0.0f, 1000.0f})
            for (float lids : {0.0f, 1000.0f})
                for (float head : {-150.0f, 0.0f, 150.0f})
                {
                    // Pitch and roll are derived from the yaw value, so a head of 150 gives pitch
                    // -150 and roll 75. The downward gaze stays at its extreme throughout and acts
                    // on the upper lids together with the lid channel.
                    ChannelState channels;
                    channels.fJawOpen = jaw;
                    channels.fMouthWidth = width;
                    channels.fLids = lids;
                    channels.fGazeY = 1000;
                    channels.fYaw = head;
                    channels.fPitch = -head;
                    channels.fRoll = head / 2;
                    const RigPose pose = Pose(channels);
                    for (const RigTriangle& t : m_rig.triangles)
                    {
                        const RigPoint& a = pose.vertices[t.v[0]];
                        const RigPoint& b = pose.vertices[t.v[1]];
                        const RigPoint& c = pose.vertices[t.v[2]];
                        // Triangles are wound so that this cross product is not negative; a fold
                        // reverses the order of the corners and flips the sign. The small
                        // allowance lets triangles squeezed flat, such as those of a closed eye,
                        // pass despite rounding.
                        EXPECT_GE((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), -1e-3f)
                            << "jaw " << jaw << " width " << width << " lids " << lids << " head " << head
                            << " triangle " << t.v[0] << "," << t.v[1] << "," << t.v[2];
                    }
                }
}

TEST(RigPoseAnchorTest, NeckAnchorsGiveWayToTheChin)
{
    // The neck's outline drawn just under the jaw line.
    _VXPCControlPoint control = FixtureControlPoints();
    const RigPoint neck[] = {{130, 330}, {160, 334}, {190, 330}, {125, 360}, {195, 360}};
    for (int i = 0; i < 5; ++i)
        control.points[kLandmarkCount + i] = {FixtureFixed(neck[i].x), FixtureFixed(neck[i].y)};
    const FaceRig rig = BuildFaceRig(control, kFixtureWidth, kFixtureHeight);
    ASSERT_TRUE(rig.bRigged) << rig.strReason;
    ChannelState channels;
    channels.fJawOpen = 1000;
    RigPose pose;
    PoseRig(rig, channels, {}, &pose);
    EXPECT_GT(pose.vertices[kLandmarkCount + 1].y - neck[1].y, 20.0f) << "pushed down by the chin";
    // Anchor 3 rests at y 360 and anchor 0 at 330. The lower one must move less, so the push fades
    // with distance from the jaw and the mesh between them is squeezed.
    EXPECT_LT(pose.vertices[kLandmarkCount + 3].y - neck[3].y, pose.vertices[kLandmarkCount].y - neck[0].y)
        << "less further down";
    for (const RigTriangle& t : rig.triangles)
    {
        const RigPoint& a = pose.vertices[t.v[0]];
        const RigPoint& b = pose.vertices[t.v[1]];
        const RigPoint& c = pose.vertices[t.v[2]];
        EXPECT_GE((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), -1e-3f)
            << t.v[0] << "," << t.v[1] << "," << t.v[2];
    }
}

TEST_F(RigPoseTest, PoseReusesItsBuffer)
{
    RigPose pose;
    PoseRig(m_rig, {}, {}, &pose);
    // The first call sizes the vector. The same rig needs the same number of vertices, so the
    // second call must write into that memory; an equal data pointer shows that no reallocation
    // took place.
    const RigPoint* buffer = pose.vertices.data();
    ChannelState channels;
    channels.fJawOpen = 700;
    PoseRig(m_rig, channels, {}, &pose);
    EXPECT_EQ(pose.vertices.data(), buffer);
}

TEST(RigPoseGridTest, IdleMotionMovesTheMiddleAndKeepsTheBorder)
{
    _VXPCControlPoint none;
    std::memset(&none, 0, sizeof(none));
    // All-zero control points describe no face. The result has bRigged false but still carries
    // vertices that PoseRig moves with the head channels.
    const FaceRig rig = BuildFaceRig(none, kFixtureWidth, kFixtureHeight);
    ASSERT_FALSE(rig.bRigged);
    ChannelState channels;
    channels.fRoll = 10;
    channels.fBreath = 4;
    RigPose pose;
    PoseRig(rig, channels, {}, &pose);
    float most = 0.0f;
    for (size_t i = 0; i < rig.rest.size(); ++i)
    {
        const float moved = PointDistance(rig.rest[i], pose.vertices[i]);
        if (rig.kinds[i] == RigVertexKind::Border)
        {
            EXPECT_EQ(moved, 0.0f);
        }
        most = std::max(most, moved);
    }
    // The largest move is bounded instead of each position being fixed: above 0.5 px shows that
    // the motion arrives at all, below 5 px that a roll of 1 degree with a breath of 4 stays
    // small.
    EXPECT_GT(most, 0.5f);
    EXPECT_LT(most, 5.0f) << "gently";
}

} // namespace
