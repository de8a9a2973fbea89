// Resource lookup: dialog templates, icons and strings by id, from the
// table the program installs at start (a Windows program's resources are
// bound into its executable; here the program hands its table over).
#pragma once

#include "common/win_types.h"
#include "platform/ui/wnd.h"

#include <SDL.h>
#include <cstdint>
#include <span>
#include <string>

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

inline constexpr int kIconSize = 32;

struct IconResource
{
    UINT nID;
    // kIconSize * kIconSize pixels, ARGB8888 in native order, row by row.
    const uint32_t* pPixels;
};

struct StringResource
{
    UINT nID;
    const char* pszText;
};

struct ResourceTable
{
    std::span<const DialogTemplate> dialogs;
    std::span<const IconResource> icons;
    std::span<const StringResource> strings;
};

// Makes table the one every lookup answers from; it must outlive every
// window and handle taken from it. Null leaves no resources.
void InstallResources(const ResourceTable* pTable);

// Null for an unknown id.
const DialogTemplate* FindDialogTemplate(UINT nID);

// Pixels of dialog units: 1.5 px per unit across, 1.625 px per unit down
// (the base units of a 9-point dialog font), rounded to the nearest pixel.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

// Null for an unknown id. A handle lives as long as the installed table.
HICON LoadIconResource(UINT nID);
// The icon's pixels (see IconResource); null for an invalid handle.
const uint32_t* GetIconPixels(HICON icon);

// A new ARGB8888 surface holding the icon, for SDL_SetWindowIcon and
// drawing; null for an invalid handle. The caller frees it.
SDL_Surface* CreateIconSurface(HICON icon);

// FALSE (and out emptied) for an unknown id.
BOOL LoadStringResource(UINT nID, std::string& out);

// Replaces the first "%s" of linkTemplate with text, as plain text: no other
// '%' sequence has a meaning. Without "%s" the template comes back unchanged.
std::string FillLinkTemplate(const std::string& linkTemplate, const std::string& text);
