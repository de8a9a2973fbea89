/*
 * Checks that the fixture face builds into a face marked rigged, with more than 100 triangles.
 */
#include "engine/anim/face_rig.h"
#include "tests/anim/face_fixture.h"

#include <gtest/gtest.h>

namespace
{

TEST(FaceRigTest, FixtureFaceIsRigged)
{
    const FaceRig rig = BuildFaceRig(FixtureControlPoints(), kFixtureWidth, kFixtureHeight);
    EXPECT_TRUE(rig.bRigged) << rig.strReason;
    EXPECT_GT(rig.triangles.size(), 100u);
}

} // namespace
