/*
 * Checks the view's arithmetic with fixed inputs: shrinking a picture to a share of the screen,
 * splitting a window into a picture area and a bar below it, and scaling window points to drawable
 * pixels.
 */
#include "engine/view/view_geometry.h"

#include <gtest/gtest.h>

namespace
{

bool operator==(const SDL_Rect& a, const SDL_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

} // namespace

TEST(ViewGeometry, FitsThePictureIntoTheScreenShareWithItsAspectKept)
{
    struct Case
    {
        SDL_Point picture;
        SDL_Point screen;
        SDL_Point expected;
    };
    const Case cases[] = {
        {{320, 240}, {1920, 1080}, {320, 240}},   // fits: unchanged
        {{4000, 1000}, {1000, 1000}, {900, 225}}, // too wide: width limited
        {{1000, 4000}, {1000, 1000}, {219, 878}}, // too tall: height limited, bar taken off
        {{4000, 4000}, {0, 0}, {4000, 4000}},     // screen unknown
    };
    for (const Case& c : cases)
    {
        // 90 is the screen share in percent and 22 the bar height. For 1000x4000 on a 1000x1000
        // screen the height limit is 900 - 22 = 878, and the width 1000 * 878 / 4000 = 219.5 is
        // cut to 219.
        const SDL_Point size = FitPictureToScreen(c.picture, c.screen, 90, 22);
        EXPECT_EQ(size.x, c.expected.x) << c.picture.x << "x" << c.picture.y;
        EXPECT_EQ(size.y, c.expected.y) << c.picture.x << "x" << c.picture.y;
    }
}

TEST(ViewGeometry, CentresThePictureAboveTheBar)
{
    // Above the bar 400x400 remain; the picture doubles to 400x200 and starts at (400 - 200) / 2 =
    // 100.
    const ViewLayout wide = LayoutView({200, 100}, {400, 422}, 22);
    EXPECT_TRUE(wide.bar == (SDL_Rect{0, 400, 400, 22}));
    EXPECT_TRUE(wide.picture == (SDL_Rect{0, 100, 400, 200}));
    const ViewLayout tall = LayoutView({100, 200}, {400, 222}, 22);
    EXPECT_TRUE(tall.picture == (SDL_Rect{150, 0, 100, 200}));
    const ViewLayout empty = LayoutView({0, 0}, {400, 10}, 22);
    EXPECT_TRUE(empty.bar == (SDL_Rect{0, 0, 400, 10}));
    EXPECT_TRUE(empty.picture == (SDL_Rect{0, 0, 400, 0}));
}

TEST(ViewGeometry, MapsWindowPointsIntoALargerDrawable)
{
    const SDL_Point point = WindowToDrawable({10, 20}, {100, 100}, {200, 300});
    EXPECT_EQ(point.x, 20);
    EXPECT_EQ(point.y, 60);
    // A window size of 0x0 leaves the point unscaled.
    const SDL_Point unknown = WindowToDrawable({10, 20}, {0, 0}, {200, 300});
    EXPECT_EQ(unknown.x, 10);
    EXPECT_EQ(unknown.y, 20);
}
