// The application object: parses the command line, runs the player dialog
// modally and ends the process when it closes. Exactly one global instance
// exists; it outlives the dialog, so the command-line record (and the
// parameter block the frame player keeps) stays valid throughout.
#pragma once

#include "app/cameo_command_line_info.h"
#include "platform/ui/win_app.h"

class CCameoApp : public CWinApp
{
public:
    // Always FALSE: the process ends when the dialog has closed.
    BOOL InitInstance() override;

    CCameoCommandLineInfo m_cmdInfo;
};
