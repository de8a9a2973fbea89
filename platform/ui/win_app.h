// The application object. The program defines exactly one global object of a
// class derived from CWinApp; its constructor makes it the application that
// AfxGetApp returns. main calls AfxWinMain, which runs InitInstance and, when
// that returns TRUE, a message loop until WM_QUIT, then ExitInstance.
#pragma once

#include "common/win_types.h"
#include "platform/ui/command_line_info.h"
#include "platform/ui/wnd.h"

class CWinApp
{
public:
    CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual ~CWinApp();

    virtual BOOL InitInstance();
    // Message loop until WM_QUIT; returns ExitInstance's result.
    virtual int Run();
    // The process exit code.
    virtual int ExitInstance();

    // Arguments as POSIX delivers them, already split: an argument starting
    // with '-' is a flag with one or two dashes stripped; any other (an
    // absolute path starting with '/' too) is a file argument.
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);

    HICON LoadIcon(UINT nIDResource) const;

    CWnd* m_pMainWnd = nullptr;
    int m_argc = 0;
    char** m_argv = nullptr;
    int m_nExitCode = 0;
};

CWinApp* AfxGetApp();

// Entry of the program: stores argv in the application object, arranges for
// SIGINT/SIGTERM/SIGHUP to close the running dialog, runs InitInstance; returns the
// process exit code (1 when no application object exists).
int AfxWinMain(int argc, char** argv);

// Dialog-look switches kept for the calling shape; nothing to do here.
BOOL AfxEnableControlContainer();
BOOL Enable3dControls();

// Splits argv[1..argc-1] per the rules of CWinApp::ParseCommandLine.
void ParseCommandLineArgs(int argc, char** argv, CCommandLineInfo& rCmdInfo);
