/*
 * Draws the application icon in code and installs it with the dialog template and the link string
 * as one table. The first InstallCameoResources call runs DrawFaceIcon; the icon row then points
 * into those pixels and the table refers to the icon row. All three are static because
 * InstallResources is handed only an address.
 */
#include "app/cameo_resources.h"

#include "platform/ui/resources.h"

#include <array>
#include <cmath>

namespace
{

constexpr DialogTemplate kDialogTemplates[] = {
    {IDD_CAMEOAPP_DIALOG, "CameoApp", 0, 0, 102, 125, true},
};

// Link template of the frame player's tooltip; the %s receives the link text.
constexpr StringResource kStrings[] = {
    {IDS_LINK_TEMPLATE, "%s"},
};

constexpr uint32_t kTransparent = 0x00000000;
constexpr uint32_t kFaceColour = 0xFFFFCC33;
constexpr uint32_t kInkColour = 0xFF4A3000;

using IconPixels = std::array<uint32_t, kIconSize * kIconSize>;

// A round yellow face with two eyes and a smile.
IconPixels DrawFaceIcon()
{
    IconPixels pixels{};
    // For a 32-pixel icon this is 15.5, the midpoint of the fixed eye positions 10.5 and 20.5;
    // another size needs new eye and mouth constants.
    constexpr double kCentre = (kIconSize - 1) / 2.0;
    constexpr double kRadius = kIconSize / 2.0 - 0.5;
    for (int y = 0; y < kIconSize; ++y)
    {
        for (int x = 0; x < kIconSize; ++x)
        {
            const double dx = x - kCentre;
            const double dy = y - kCentre;
            const double fromCentre = std::hypot(dx, dy);
            // Shrinking the vertical distance makes the eyes taller than wide: the limit 2.0
            // reaches about 2.9 pixels up and down.
            const double fromLeftEye = std::hypot(x - 10.5, (y - 11.5) * 0.7);
            const double fromRightEye = std::hypot(x - 20.5, (y - 11.5) * 0.7);
            const double fromMouthCentre = std::hypot(dx, y - 14.0);

            // Later tests overwrite earlier ones, so rim, eyes and mouth must follow the face
            // fill.
            uint32_t colour = kTransparent;
            if (fromCentre <= kRadius)
                colour = kFaceColour;
            if (fromCentre > kRadius - 1.5 && fromCentre <= kRadius)
                colour = kInkColour;
            if (fromLeftEye <= 2.0 || fromRightEye <= 2.0)
                colour = kInkColour;
            // Cutting the ring off above row 19 leaves only its lower arc, the smile.
            if (y >= 19 && fromMouthCentre >= 7.5 && fromMouthCentre <= 9.2)
                colour = kInkColour;
            pixels[static_cast<size_t>(y * kIconSize + x)] = colour;
        }
    }
    return pixels;
}

} // namespace

void InstallCameoResources()
{
    // Drawn once, on the first call; lives for the whole process.
    static const IconPixels s_facePixels = DrawFaceIcon();
    static const IconResource s_icons[] = {{IDR_MAINFRAME, s_facePixels.data()}};
    static const ResourceTable s_table{kDialogTemplates, s_icons, kStrings};
    InstallResources(&s_table);
}
