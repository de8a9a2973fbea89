// The player's dialogs find the player's own resources, as at program start.
#include "app/cameo_resources.h"

namespace
{

struct CameoResourcesInstaller
{
    CameoResourcesInstaller() { InstallCameoResources(); }
};

const CameoResourcesInstaller g_resources;

} // namespace
