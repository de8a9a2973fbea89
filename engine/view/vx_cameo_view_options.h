// How the frame player's window behaves beyond the parameter block; the
// program fills it from its own command-line options.
#pragma once

#include "engine/view/sound_output.h"

struct CameoViewOptions
{
    bool bAutoExit = false;                  // close the window when the presentation ends
    bool bFullscreen = false;                // start fullscreen
    int nVolumePercent = kFullVolumePercent; // starting volume, 0-100
};
