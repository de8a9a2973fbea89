#include "app/cameo_app.h"

#include "app/cameo_dlg.h"
#include "app/cameo_resources.h"

#include <SDL.h>
#include <cstdio>

BOOL CCameoApp::InitInstance()
{
    AfxEnableControlContainer();
    Enable3dControls();

    InstallCameoResources();
    ParseCommandLine(m_cmdInfo);

    CCameoDlg dlg;
    dlg.m_pCmdInfo = &m_cmdInfo;
    m_pMainWnd = &dlg;
    if (dlg.DoModal() == -1)
    {
        // Without a window there is nothing to play; say why.
        std::fprintf(stderr, "cameo: cannot open the player window: %s\n", SDL_GetError());
        m_nExitCode = 1;
    }
    m_pMainWnd = nullptr;
    return FALSE;
}
