// The player's word on a model whose face is not rigged: given with the
// command that rigs a copy, and only for such a model.
#include "app/rig_hint.h"
#include "content/content_store.h"
#include "tests/render/face_fixture.h"

#include <gtest/gtest.h>

namespace
{

TEST(RigHintTest, OnlyAnUnriggedFaceGetsTheCommandThatRigsIt)
{
    CPicture face;
    ASSERT_TRUE(ImageAlloc(&face.image, kFixtureWidth, kFixtureHeight, kZQFormatBGR));
    FaceModel model{};
    model.pForeground = &face.image;
    model.ctrlPoints = FixtureControlPoints();
    EXPECT_EQ(UnriggedModelHint("face.vxm", model), "");

    // Points of another layout: the eyes below the mouth.
    RigPoint landmarks[kLandmarkCount];
    std::copy(std::begin(kFixtureLandmarks), std::end(kFixtureLandmarks), landmarks);
    for (int i = 36; i < 48; ++i)
        landmarks[i].y += 200;
    model.ctrlPoints = FixtureControlPoints(landmarks);
    const std::string hint = UnriggedModelHint("old\x1b.vxm", model);
    EXPECT_EQ(hint.rfind("cameo: old\\x1B.vxm: the face is not rigged (", 0), 0u) << hint;
    EXPECT_NE(hint.find("), so it only sways; cameo-tool pack-model --from old\\x1B.vxm --landmarks auto -o "
                        "RIGGED.vxm writes a rigged copy\n"),
              std::string::npos)
        << hint;

    // Without a foreground there is no face to rig.
    model.pForeground = nullptr;
    EXPECT_EQ(UnriggedModelHint("face.vxm", model), "");
}

} // namespace
