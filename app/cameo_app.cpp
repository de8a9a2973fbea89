#include "app/cameo_app.h"

#include "app/cameo_dlg.h"
#include "app/cameo_resources.h"
#include "app/presentation_pairing.h"
#include "content/temp_dead_runs.h"
#include "platform/stop_request.h"

#include <SDL.h>
#include <cstdio>

BOOL CCameoApp::InitInstance()
{
    AfxEnableControlContainer();
    Enable3dControls();

    InstallCameoResources();
    RemoveDeadRunLeftovers();
    ParseCommandLine(m_cmdInfo);
    PairPresentationFiles(m_cmdInfo);

    CCameoDlg dlg;
    dlg.m_pCmdInfo = &m_cmdInfo;
    // The presentation loads before the window exists: with nothing to
    // play, no window opens.
    const bool bAnythingRead = dlg.LoadPresentation();
    if (StopRequested())
        return FALSE;
    if (!bAnythingRead)
    {
        std::fputs(
            m_cmdInfo.m_szModelPath[0] == '\0' && m_cmdInfo.m_szScriptPath[0] == '\0'
                ? "cameo: nothing to play: no model (.vxm) or script (.vxs) file given; see cameo --help\n"
                : "cameo: nothing to play: neither the model nor the script could be loaded\n",
            stderr);
        m_nExitCode = 1;
        return FALSE;
    }
    m_pMainWnd = &dlg;
    if (dlg.DoModal() == -1)
    {
        // Without a window there is nothing to play; say why.
        std::fprintf(stderr, "cameo: cannot open the player window: %s\n", SDL_GetError());
        m_nExitCode = 1;
    }
    else if (!dlg.StoppedWhileLoading() && (dlg.LoadFailed() || m_cmdInfo.m_bPathRefused))
    {
        // A file named but refused or not loaded completely; a stop while
        // the voice loaded fails nothing, as one before the window opened.
        m_nExitCode = 1;
    }
    m_pMainWnd = nullptr;
    return FALSE;
}
