// Modal dialog on an SDL window.
//
// DoModal creates the window from the dialog template (hidden), runs
// OnInitDialog, shows it and runs the modal loop: SDL events become queued
// messages (window close -> WM_CLOSE, keys -> WM_KEYDOWN, mouse -> WM_MOUSEMOVE
// and button messages, expose -> WM_PAINT, resize -> WM_SIZE); each message
// taken from the queue is offered to PreTranslateMessage and otherwise
// translated and dispatched. The base PreTranslateMessage turns Escape into
// OnCancel and Enter into OnOK; WM_CLOSE reaches OnClose, whose base calls
// OnCancel. EndDialog ends the loop; the window is then destroyed (WM_DESTROY
// -> OnDestroy, then the listeners' OnWindowDestroy) and DoModal returns the
// result. SIGINT, SIGTERM and SIGHUP post WM_CLOSE to the innermost running dialog.
#pragma once

#include "platform/ui/wnd.h"

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

class CDialog : public CWnd
{
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

    // The EndDialog result; -1 when the window could not be created.
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog();
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    virtual void OnOK();
    virtual void OnCancel();
    void OnClose() override;

private:
    void RunModalLoop();

    UINT m_nIDTemplate;
    CWnd* m_pDialogParent;
    INT_PTR m_nModalResult = -1;
    bool m_bContinueModal = false;
};
