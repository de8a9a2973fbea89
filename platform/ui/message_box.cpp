#include "platform/ui/message_box.h"

#include "platform/ui/dialog.h"
#include "platform/ui/sdl_event_loop.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr const char kCaption[] = "CameoApp";
constexpr UINT kIconMask = 0x000000F0;

bool IsHeadlessDriver(const char* driver)
{
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool HasDisplay()
{
    const char* driver =
        SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    if (IsHeadlessDriver(driver))
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

Uint32 SdlFlagsOf(UINT nType)
{
    switch (nType & kIconMask)
    {
    case MB_ICONERROR:
        return SDL_MESSAGEBOX_ERROR;
    case MB_ICONWARNING:
        return SDL_MESSAGEBOX_WARNING;
    default:
        return SDL_MESSAGEBOX_INFORMATION;
    }
}

} // namespace

int AfxMessageBox(const char* text, UINT nType, UINT nIDHelp)
{
    (void)nIDHelp;
    const char* shown = text != nullptr ? text : "";
    if (HasDisplay())
    {
        CWnd* owner = GetActiveModalWindow();
        SDL_Window* parent = owner != nullptr ? owner->GetSdlWindow() : nullptr;
        if (SDL_ShowSimpleMessageBox(SdlFlagsOf(nType), kCaption, shown, parent) == 0)
            return IDOK;
    }
    std::fprintf(stderr, "%s\n", shown);
    return IDOK;
}
