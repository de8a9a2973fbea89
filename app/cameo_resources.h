// The player's resources: its dialog template, application icon and link
// template string.
#pragma once

#include "common/win_types.h"

inline constexpr UINT IDD_CAMEOAPP_DIALOG = 102;
inline constexpr UINT IDR_MAINFRAME = 128;
inline constexpr UINT IDS_LINK_TEMPLATE = 1;

// Makes the player's resources the ones every resource lookup answers from;
// done once at start, before the dialog is made. Calling it again is harmless.
void InstallCameoResources();
