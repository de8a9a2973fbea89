#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

TEST(UiResourcesTest, DialogTemplateAndUnitConversion)
{
    const DialogTemplate* dialog = FindDialogTemplate(IDD_CAMEOAPP_DIALOG);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->pszCaption, "CameoApp");
    EXPECT_EQ(dialog->cx, 102);
    EXPECT_EQ(dialog->cy, 125);
    EXPECT_EQ(FindDialogTemplate(101), nullptr);

    EXPECT_EQ(DialogUnitsToPixelsX(102), 153);
    EXPECT_EQ(DialogUnitsToPixelsY(125), 203);
    EXPECT_EQ(DialogUnitsToPixelsX(1), 2);
    EXPECT_EQ(DialogUnitsToPixelsY(8), 13);
}

TEST(UiResourcesTest, LinkTemplateHasOnePlaceholder)
{
    std::string linkTemplate;
    ASSERT_TRUE(LoadStringResource(IDS_LINK_TEMPLATE, linkTemplate));
    const size_t at = linkTemplate.find("%s");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(linkTemplate.find('%', at + 1), std::string::npos);

    std::string unknown = "stale";
    EXPECT_FALSE(LoadStringResource(2, unknown));
    EXPECT_TRUE(unknown.empty());
}

TEST(UiResourcesTest, FillLinkTemplateIsPlainTextSubstitution)
{
    struct Case
    {
        const char* linkTemplate;
        const char* text;
        const char* filled;
    };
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

TEST(UiResourcesTest, ApplicationIconIsAFaceOnTransparency)
{
    HICON icon = LoadIconResource(IDR_MAINFRAME);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconResource(IDR_MAINFRAME), icon);
    EXPECT_EQ(LoadIconResource(129), nullptr);
    EXPECT_EQ(GetIconPixels(nullptr), nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), kIconSize);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), kIconSize);

    const uint32_t* pixels = GetIconPixels(icon);
    ASSERT_NE(pixels, nullptr);
    auto alpha = [&](int x, int y) { return pixels[y * kIconSize + x] >> 24; };
    EXPECT_EQ(alpha(0, 0), 0u);
    EXPECT_EQ(alpha(kIconSize - 1, kIconSize - 1), 0u);
    EXPECT_EQ(alpha(kIconSize / 2, kIconSize / 2), 0xFFu);

    SDL_Surface* surface = CreateIconSurface(icon);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, kIconSize);
    EXPECT_EQ(surface->h, kIconSize);
    SDL_FreeSurface(surface);
}

TEST(UiResourcesTest, MessageBoxWithoutDisplayGoesToStderr)
{
    // The tests run under the offscreen video driver.
    testing::internal::CaptureStderr();
    EXPECT_EQ(AfxMessageBox("cannot open the model", MB_ICONERROR), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot open the model\n");
}

} // namespace
