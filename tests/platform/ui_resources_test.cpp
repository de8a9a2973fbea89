/*
 * Checks lookups in the installed resource table, dialog unit conversion, link filling, icon
 * surfaces and the message box without a display. The table is state shared by the whole process,
 * so the test that removes it has to install it again for the others. An icon handle from
 * LoadIconResource is what both the pixel lookup and the surface creation start from.
 */
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "tests/fixtures/test_resources.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

TEST(UiResourcesTest, LookupsAnswerFromTheInstalledTable)
{
    const DialogTemplate* dialog = FindDialogTemplate(kTestDialogId);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->cx, 102);
    EXPECT_EQ(FindDialogTemplate(101), nullptr);

    std::string text;
    ASSERT_TRUE(LoadStringResource(kTestStringId, text));
    EXPECT_EQ(text, "see %s");
    // The old text shows that a failed lookup empties its output instead of leaving it alone.
    std::string unknown = "stale";
    EXPECT_FALSE(LoadStringResource(2, unknown));
    EXPECT_TRUE(unknown.empty());

    HICON icon = LoadIconResource(kTestIconId);
    ASSERT_NE(icon, nullptr);
    // Looking up the same id again gives the same handle, so handles can be compared directly.
    EXPECT_EQ(LoadIconResource(kTestIconId), icon);
    EXPECT_EQ(LoadIconResource(129), nullptr);
    EXPECT_EQ(GetIconPixels(nullptr), nullptr);
    // This address is not null but belongs to no icon, so the handle has to be checked against the
    // known icons before it is used.
    EXPECT_EQ(GetIconPixels(reinterpret_cast<HICON>(&text)), nullptr);

    // Without a table nothing is found; the test table comes back after.
    InstallResources(nullptr);
    EXPECT_EQ(FindDialogTemplate(kTestDialogId), nullptr);
    EXPECT_EQ(LoadIconResource(kTestIconId), nullptr);
    EXPECT_FALSE(LoadStringResource(kTestStringId, text));
    InstallTestResources();
    EXPECT_EQ(LoadIconResource(kTestIconId), icon);
}

TEST(UiResourcesTest, DialogUnitConversion)
{
    EXPECT_EQ(DialogUnitsToPixelsX(102), 153);
    EXPECT_EQ(DialogUnitsToPixelsY(125), 203);
    // Results are rounded to the nearest pixel: one unit is 1 * 6 / 4 = 1.5 pixels wide and
    // becomes 2.
    EXPECT_EQ(DialogUnitsToPixelsX(1), 2);
    EXPECT_EQ(DialogUnitsToPixelsY(8), 13);
}

TEST(UiResourcesTest, FillLinkTemplateIsPlainTextSubstitution)
{
    struct Case
    {
        const char* linkTemplate;
        const char* text;
        const char* filled;
    };
    // Only %s is replaced. In the third case %d and the doubled percent sign come through
    // unchanged, which a printf-style call would not do.
    const Case cases[] = {
        {"https://h/?u=%s", "abc", "https://h/?u=abc"},
        // Format sequences in the text or elsewhere in the template stay literal.
        {"https://h/?u=%s", "%s%n%x", "https://h/?u=%s%n%x"},
        {"%d/%s/%%", "t", "%d/t/%%"},
        {"no placeholder", "t", "no placeholder"},
        {"%s", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillLinkTemplate(c.linkTemplate, c.text), c.filled) << c.linkTemplate;
}

TEST(UiResourcesTest, IconSurfaceHoldsTheIconsPixels)
{
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), kIconSize);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), kIconSize);
    HICON icon = LoadIconResource(kTestIconId);
    const uint32_t* pixels = GetIconPixels(icon);
    ASSERT_NE(pixels, nullptr);

    SDL_Surface* surface = CreateIconSurface(icon);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->w, kIconSize);
    ASSERT_EQ(surface->h, kIconSize);
    // The first, middle and last rows are compared; a wrong row stride would show up in the later
    // ones.
    for (int y : {0, kIconSize / 2, kIconSize - 1})
    {
        // Rows are found by the surface's pitch in bytes, which may be larger than the width times
        // four.
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                            y * surface->pitch);
        for (int x = 0; x < kIconSize; ++x)
            EXPECT_EQ(row[x], pixels[y * kIconSize + x]) << x << "," << y;
    }
    // The surface belongs to the caller, who has to free it.
    SDL_FreeSurface(surface);
    EXPECT_EQ(CreateIconSurface(nullptr), nullptr);
}

TEST(UiResourcesTest, MessageBoxWithoutDisplayGoesToStderr)
{
    // The tests run under the offscreen video driver.
    testing::internal::CaptureStderr();
    // With no display to show a box on, the call answers IDOK without waiting and writes the text
    // followed by a line break.
    EXPECT_EQ(AfxMessageBox("cannot open the model", MB_ICONERROR), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot open the model\n");
}

} // namespace
