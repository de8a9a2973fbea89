/*
 * Looks up the player's dialog template, link text and icon by their identifiers and checks the
 * properties the dialog relies on. The lookups need the resources to be registered beforehand; the
 * icon test registers them once more itself and expects the icon handle to stay the same.
 */
#include "app/cameo_resources.h"
#include "platform/ui/resources.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

TEST(CameoResourcesTest, DialogTemplateIsTheResizable102By125Units)
{
    const DialogTemplate* dialog = FindDialogTemplate(IDD_CAMEOAPP_DIALOG);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->pszCaption, "CameoApp");
    EXPECT_EQ(dialog->cx, 102);
    EXPECT_EQ(dialog->cy, 125);
    EXPECT_TRUE(dialog->bResizable);
}

TEST(CameoResourcesTest, LinkTemplateHasOnePlaceholder)
{
    std::string linkTemplate;
    ASSERT_TRUE(LoadStringResource(IDS_LINK_TEMPLATE, linkTemplate));
    const size_t at = linkTemplate.find("%s");
    ASSERT_NE(at, std::string::npos);
    // The search starts just after the percent sign of "%s", so a later one fails the test, even
    // in an escaped "%%".
    EXPECT_EQ(linkTemplate.find('%', at + 1), std::string::npos);
}

TEST(CameoResourcesTest, ApplicationIconIsAFaceOnTransparency)
{
    InstallCameoResources();
    HICON icon = LoadIconResource(IDR_MAINFRAME);
    const uint32_t* pixels = GetIconPixels(icon);
    ASSERT_NE(pixels, nullptr);
    // Alpha is the top byte of a 32-bit pixel, and rows follow each other without padding.
    auto alpha = [&](int x, int y) { return pixels[y * kIconSize + x] >> 24; };
    EXPECT_EQ(alpha(0, 0), 0u);
    EXPECT_EQ(alpha(kIconSize - 1, kIconSize - 1), 0u);
    EXPECT_EQ(alpha(kIconSize / 2, kIconSize / 2), 0xFFu);
    // Installing again keeps the handles.
    EXPECT_EQ(LoadIconResource(IDR_MAINFRAME), icon);
}

} // namespace
