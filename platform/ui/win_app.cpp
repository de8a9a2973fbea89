/*
 * Starts the program and runs its main message loop. A CWinApp object must exist before AfxWinMain
 * is called, since its constructor records it as the application. The arguments are stored and the
 * signal handlers installed before InitInstance, whose result decides whether Run is entered; on
 * both ways the exit code comes from ExitInstance.
 */
#include "platform/ui/win_app.h"

#include "platform/ui/resources.h"
#include "platform/ui/shutdown_signals.h"

#include <cstdio>

namespace
{

CWinApp* g_pApp = nullptr;

} // namespace

CWinApp::CWinApp()
{
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    // Another application object may have been constructed since; its registration is then left in
    // place.
    if (g_pApp == this)
        g_pApp = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0))
    {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // The loop ends on WM_QUIT, whose wParam carries the exit code.
    m_nExitCode = static_cast<int>(msg.wParam);
    return ExitInstance();
}

int CWinApp::ExitInstance()
{
    return m_nExitCode;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    ParseCommandLineArgs(m_argc, m_argv, rCmdInfo);
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return LoadIconResource(nIDResource);
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

int AfxWinMain(int argc, char** argv)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
    {
        std::fputs("no application object\n", stderr);
        return 1;
    }
    app->m_argc = argc;
    app->m_argv = argv;
    InstallShutdownSignalHandlers();
    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}

BOOL AfxEnableControlContainer()
{
    return TRUE;
}

BOOL Enable3dControls()
{
    return TRUE;
}

void ParseCommandLineArgs(int argc, char** argv, CCommandLineInfo& rCmdInfo)
{
    for (int i = 1; i < argc; ++i)
    {
        const char* arg = argv[i];
        if (arg == nullptr)
            continue;
        const BOOL bLast = i == argc - 1 ? TRUE : FALSE;
        if (arg[0] == '-')
        {
            // One or two leading dashes are dropped, so "-x" and "--x" both arrive as "x"; a lone
            // "-" gives an empty flag.
            const char* flag = arg[1] == '-' ? arg + 2 : arg + 1;
            rCmdInfo.ParseParam(flag, TRUE, bLast);
        }
        else
        {
            rCmdInfo.ParseParam(arg, FALSE, bLast);
        }
    }
}
