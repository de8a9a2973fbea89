// The pupil search on drawn eyes: a light opening of six landmarks with a
// dark iris in it, partly under the upper lid as in photos.
#include "tools/author/pupil_finder.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

constexpr int kSize = 200;
constexpr uint8_t kSkin = 170;
constexpr uint8_t kWhite = 235;

// An eye 80 pixels wide around (100, 100), its lids opening apart
// above and below the middle; the iris a disc of radius 16 at (irisX,
// irisY) of level iris; lashes: a dark line along the upper lid.
struct DrawnEye
{
    double opening = 14;
    double irisX = 112;
    double irisY = 103;
    uint8_t iris = 60;
    bool lashes = true;
};

void Outline(const DrawnEye& eye, LandmarkPoint (&outline)[6])
{
    outline[0] = {60, 100};
    outline[1] = {85, 100 - eye.opening};
    outline[2] = {115, 100 - eye.opening};
    outline[3] = {140, 100};
    outline[4] = {115, 100 + eye.opening};
    outline[5] = {85, 100 + eye.opening};
}

GreyPicture Draw(const DrawnEye& eye)
{
    LandmarkPoint outline[6];
    Outline(eye, outline);
    GreyPicture picture;
    picture.nWidth = kSize;
    picture.nHeight = kSize;
    picture.levels.assign(kSize * kSize, kSkin);
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            uint8_t& level = picture.levels[static_cast<size_t>(y * kSize + x)];
            const bool inIris = std::hypot(x - eye.irisX, y - eye.irisY) <= 16;
            if (InsideEyeOutline(outline, x, y))
                level = inIris ? eye.iris : kWhite;
            // The upper lid's lashes, darker than any iris, just inside it.
            if (eye.lashes && x > 75 && x < 125 && std::abs(y - (100 - eye.opening + 1)) < 1.5)
                level = 20;
        }
    }
    return picture;
}

TEST(PupilFinderTest, FindsTheIrisCentreInsideTheOutline)
{
    const struct
    {
        const char* name;
        DrawnEye eye;
    } cases[] = {
        {"centred, lashes along the lid", {}},
        {"looking left", {.irisX = 82}},
        {"light iris", {.iris = 150}},
        {"no lashes", {.lashes = false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LandmarkPoint outline[6];
        Outline(c.eye, outline);
        const std::optional<LandmarkPoint> pupil = FindPupil(Draw(c.eye), outline);
        ASSERT_TRUE(pupil.has_value());
        EXPECT_NEAR(pupil->x, c.eye.irisX, 3.0);
        // The lids cut the iris at the top and bottom; the centre stays
        // within the opening, not on the lashes.
        EXPECT_NEAR(pupil->y, c.eye.irisY, 4.0);
        EXPECT_TRUE(InsideEyeOutline(outline, pupil->x, pupil->y));
    }
}

TEST(PupilFinderTest, NoPupilWhereNoneIsClear)
{
    const struct
    {
        const char* name;
        DrawnEye eye;
    } cases[] = {
        {"closed eye", {.opening = 3}},
        {"iris as light as the white", {.iris = kWhite, .lashes = false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LandmarkPoint outline[6];
        Outline(c.eye, outline);
        EXPECT_FALSE(FindPupil(Draw(c.eye), outline).has_value());
    }
}

TEST(PupilFinderTest, AnEyeWithoutAClearPupilIsLeftAtZero)
{
    DrawnEye open;
    const GreyPicture picture = Draw(open);
    std::array<LandmarkPoint, kLandmarkFilePoints> landmarks{};
    LandmarkPoint outline[6];
    Outline(open, outline);
    for (int i = 0; i < 6; ++i)
    {
        landmarks[static_cast<size_t>(36 + i)] = outline[i];
        // The second eye lies on plain skin.
        landmarks[static_cast<size_t>(42 + i)] = {outline[i].x, outline[i].y + 60};
    }
    const std::array<LandmarkPoint, 2> pupils = FindPupils(picture, landmarks);
    EXPECT_NEAR(pupils[0].x, open.irisX, 3.0);
    EXPECT_EQ(pupils[1].x, 0.0);
    EXPECT_EQ(pupils[1].y, 0.0);
}

} // namespace
