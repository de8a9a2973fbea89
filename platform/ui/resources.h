// Compiled-in resources: dialog templates, icons and strings.
#pragma once

#include "common/win_types.h"
#include "platform/ui/wnd.h"

#include <SDL.h>
#include <cstdint>
#include <string>

inline constexpr UINT IDD_CAMEOAPP_DIALOG = 102;
inline constexpr UINT IDR_MAINFRAME = 128;
inline constexpr UINT IDS_LINK_TEMPLATE = 1;

struct DialogTemplate
{
    UINT nID;
    const char* pszCaption;
    int x; // position and size in dialog units
    int y;
    int cx;
    int cy;
    bool bResizable;
};

// Null for an unknown id.
const DialogTemplate* FindDialogTemplate(UINT nID);

// Pixels of dialog units: 1.5 px per unit across, 1.625 px per unit down
// (the base units of a 9-point dialog font), rounded to the nearest pixel.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

inline constexpr int kIconSize = 32;

// Null for an unknown id. Icons live for the whole process.
HICON LoadIconResource(UINT nID);
// The icon's kIconSize * kIconSize pixels, ARGB8888 in native order, row by
// row; null for an invalid handle.
const uint32_t* GetIconPixels(HICON icon);

// A new ARGB8888 surface holding the icon, for SDL_SetWindowIcon and
// drawing; null for an invalid handle. The caller frees it.
SDL_Surface* CreateIconSurface(HICON icon);

// FALSE (and out emptied) for an unknown id.
BOOL LoadStringResource(UINT nID, std::string& out);

// Replaces the first "%s" of linkTemplate with text, as plain text: no other
// '%' sequence has a meaning. Without "%s" the template comes back unchanged.
std::string FillLinkTemplate(const std::string& linkTemplate, const std::string& text);
