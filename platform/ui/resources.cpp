#include "platform/ui/resources.h"

#include <array>
#include <cmath>
#include <cstring>

namespace
{

constexpr DialogTemplate kDialogTemplates[] = {
    {IDD_CAMEOAPP_DIALOG, "CameoApp", 0, 0, 102, 125, true},
};

// Link template of the frame player's tooltip; the %s receives the link text.
constexpr const char kLinkTemplate[] = "https://example.invalid/link?u=%s";

struct Icon
{
    UINT nID;
    std::array<uint32_t, kIconSize * kIconSize> pixels;
};

constexpr uint32_t kTransparent = 0x00000000;
constexpr uint32_t kFaceColour = 0xFFFFCC33;
constexpr uint32_t kInkColour = 0xFF4A3000;

// A round yellow face with two eyes and a smile, drawn once.
Icon DrawFaceIcon()
{
    Icon icon{IDR_MAINFRAME, {}};
    constexpr double kCentre = (kIconSize - 1) / 2.0;
    constexpr double kRadius = kIconSize / 2.0 - 0.5;
    for (int y = 0; y < kIconSize; ++y)
    {
        for (int x = 0; x < kIconSize; ++x)
        {
            const double dx = x - kCentre;
            const double dy = y - kCentre;
            const double fromCentre = std::hypot(dx, dy);
            const double fromLeftEye = std::hypot(x - 10.5, (y - 11.5) * 0.7);
            const double fromRightEye = std::hypot(x - 20.5, (y - 11.5) * 0.7);
            const double fromMouthCentre = std::hypot(dx, y - 14.0);

            uint32_t colour = kTransparent;
            if (fromCentre <= kRadius)
                colour = kFaceColour;
            if (fromCentre > kRadius - 1.5 && fromCentre <= kRadius)
                colour = kInkColour;
            if (fromLeftEye <= 2.0 || fromRightEye <= 2.0)
                colour = kInkColour;
            if (y >= 19 && fromMouthCentre >= 7.5 && fromMouthCentre <= 9.2)
                colour = kInkColour;
            icon.pixels[static_cast<size_t>(y * kIconSize + x)] = colour;
        }
    }
    return icon;
}

// Not const: a handle is the address of its icon.
std::array<Icon, 1>& Icons()
{
    static std::array<Icon, 1> icons = {DrawFaceIcon()};
    return icons;
}

const Icon* IconOf(HICON handle)
{
    for (Icon& icon : Icons())
    {
        if (reinterpret_cast<HICON>(&icon) == handle)
            return &icon;
    }
    return nullptr;
}

} // namespace

const DialogTemplate* FindDialogTemplate(UINT nID)
{
    for (const DialogTemplate& dialogTemplate : kDialogTemplates)
    {
        if (dialogTemplate.nID == nID)
            return &dialogTemplate;
    }
    return nullptr;
}

int DialogUnitsToPixelsX(int units)
{
    return static_cast<int>(std::lround(units * 1.5));
}

int DialogUnitsToPixelsY(int units)
{
    return static_cast<int>(std::lround(units * 1.625));
}

HICON LoadIconResource(UINT nID)
{
    for (Icon& icon : Icons())
    {
        if (icon.nID == nID)
            return reinterpret_cast<HICON>(&icon);
    }
    return nullptr;
}

const uint32_t* GetIconPixels(HICON icon)
{
    const Icon* found = IconOf(icon);
    return found != nullptr ? found->pixels.data() : nullptr;
}

SDL_Surface* CreateIconSurface(HICON icon)
{
    const uint32_t* pixels = GetIconPixels(icon);
    if (pixels == nullptr)
        return nullptr;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, kIconSize, kIconSize, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr)
        return nullptr;
    const size_t rowBytes = kIconSize * sizeof(uint32_t);
    for (int y = 0; y < kIconSize; ++y)
        std::memcpy(static_cast<uint8_t*>(surface->pixels) +
                        static_cast<size_t>(y) * static_cast<size_t>(surface->pitch),
                    pixels + static_cast<size_t>(y) * kIconSize, rowBytes);
    return surface;
}

BOOL LoadStringResource(UINT nID, std::string& out)
{
    if (nID == IDS_LINK_TEMPLATE)
    {
        out = kLinkTemplate;
        return TRUE;
    }
    out.clear();
    return FALSE;
}

std::string FillLinkTemplate(const std::string& linkTemplate, const std::string& text)
{
    const size_t at = linkTemplate.find("%s");
    if (at == std::string::npos)
        return linkTemplate;
    std::string filled = linkTemplate;
    filled.replace(at, 2, text);
    return filled;
}
