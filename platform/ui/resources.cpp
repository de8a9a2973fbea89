/*
 * Answers lookups by id from one table that the program owns; the pointer to it is the only shared
 * state. Dialogs, icons and strings are found by a linear scan, so the first entry with a given id
 * wins. An icon handle is looked up in the table again before its pixels are read or copied into
 * an SDL surface. Until a table is installed, lookups by id find nothing.
 */
#include "platform/ui/resources.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{

// Atomic, so a lookup on another thread sees either the old pointer or the new one. The table
// itself is not copied.
std::atomic<const ResourceTable*> g_pResources{nullptr};

std::span<const IconResource> Icons()
{
    const ResourceTable* pTable = g_pResources.load();
    return pTable != nullptr ? pTable->icons : std::span<const IconResource>{};
}

// A handle is the address of its icon's entry in the table.
const IconResource* IconOf(HICON handle)
{
    // The handle is only compared with entry addresses, never dereferenced, so a stale value gives
    // null.
    for (const IconResource& icon : Icons())
    {
        if (reinterpret_cast<HICON>(const_cast<IconResource*>(&icon)) == handle)
            return &icon;
    }
    return nullptr;
}

} // namespace

void InstallResources(const ResourceTable* pTable)
{
    g_pResources.store(pTable);
}

const DialogTemplate* FindDialogTemplate(UINT nID)
{
    const ResourceTable* pTable = g_pResources.load();
    if (pTable == nullptr)
        return nullptr;
    for (const DialogTemplate& dialogTemplate : pTable->dialogs)
    {
        if (dialogTemplate.nID == nID)
            return &dialogTemplate;
    }
    return nullptr;
}

int DialogUnitsToPixelsX(int units)
{
    // lround takes halves away from zero: 7 units are 10.5, so 11 pixels, and -7 gives -11.
    return static_cast<int>(std::lround(units * 1.5));
}

int DialogUnitsToPixelsY(int units)
{
    return static_cast<int>(std::lround(units * 1.625));
}

HICON LoadIconResource(UINT nID)
{
    for (const IconResource& icon : Icons())
    {
        if (icon.nID == nID)
            return reinterpret_cast<HICON>(const_cast<IconResource*>(&icon));
    }
    return nullptr;
}

const uint32_t* GetIconPixels(HICON icon)
{
    const IconResource* found = IconOf(icon);
    return found != nullptr ? found->pPixels : nullptr;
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
    // Copied row by row, because the surface's pitch may be more than the 128 bytes of an icon
    // row.
    for (int y = 0; y < kIconSize; ++y)
        std::memcpy(static_cast<uint8_t*>(surface->pixels) +
                        static_cast<size_t>(y) * static_cast<size_t>(surface->pitch),
                    pixels + static_cast<size_t>(y) * kIconSize, rowBytes);
    return surface;
}

BOOL LoadStringResource(UINT nID, std::string& out)
{
    const ResourceTable* pTable = g_pResources.load();
    if (pTable != nullptr)
    {
        for (const StringResource& string : pTable->strings)
        {
            if (string.nID == nID)
            {
                out = string.pszText;
                return TRUE;
            }
        }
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
    // The inserted text is not searched again, so a "%s" inside it stays as it is.
    filled.replace(at, 2, text);
    return filled;
}
