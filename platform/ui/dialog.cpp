/*
 * Runs a dialog as a nested message loop on its own SDL window. DoModal creates the window, enters
 * the modal stack and hands control to RunModalLoop, which runs due frames and then takes at most
 * one message per turn. EndDialog only stores the result and clears a flag, so the current handler
 * finishes before the loop stops and DoModal destroys the window.
 */
#include "platform/ui/dialog.h"

#include "platform/tick.h"
#include "platform/ui/resources.h"
#include "platform/ui/sdl_event_loop.h"

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pDialogParent(pParentWnd)
{
}

INT_PTR CDialog::DoModal()
{
    if (GetSafeHwnd() != nullptr || !EnsureSdlVideo())
        return -1;
    const DialogTemplate* dialogTemplate = FindDialogTemplate(m_nIDTemplate);
    if (dialogTemplate == nullptr)
        return -1;

    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (dialogTemplate->bResizable)
        flags |= SDL_WINDOW_RESIZABLE;
    SDL_Window* window =
        SDL_CreateWindow(dialogTemplate->pszCaption, DialogUnitsToPixelsX(dialogTemplate->x),
                         DialogUnitsToPixelsY(dialogTemplate->y), DialogUnitsToPixelsX(dialogTemplate->cx),
                         DialogUnitsToPixelsY(dialogTemplate->cy), flags);
    if (window == nullptr)
        return -1;

    Attach(window, m_pDialogParent);
    // Set before OnInitDialog, which may itself call EndDialog; resetting later would lose that
    // result. The -1 remains if the window goes away without EndDialog.
    m_nModalResult = -1;
    m_bContinueModal = true;
    {
        // Leaves the modal stack even when a handler throws.
        struct ModalScope
        {
            CDialog* pDialog;
            ~ModalScope() { PopModalWindow(pDialog); }
        } scope{this};
        PushModalWindow(this);

        OnInitDialog();
        // A dialog ended or destroyed during OnInitDialog is never shown.
        if (m_bContinueModal && GetSafeHwnd() != nullptr)
        {
            SDL_ShowWindow(window);
            RunModalLoop();
        }
    }
    DestroyWindow();
    return m_nModalResult;
}

void CDialog::RunModalLoop()
{
    while (m_bContinueModal && GetSafeHwnd() != nullptr)
    {
        // Frames run every turn, so a stream of messages cannot starve them.
        const DWORD frameWaitMs = RunDueFrames(GetTickCount());
        // A frame may have ended the dialog; leaving now keeps queued messages for the outer loop.
        if (!m_bContinueModal || GetSafeHwnd() == nullptr)
            break;

        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            // With an empty queue the wait lasts until the next frame is due, or without limit
            // when none is.
            WaitMessageTimeout(frameWaitMs == kNoFrameDue ? INFINITE : frameWaitMs);
            continue;
        }
        if (msg.message == WM_QUIT)
        {
            // Leave the quit for the outer loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            EndDialog(-1);
            break;
        }
        if (!PreTranslateMessage(&msg))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    m_bContinueModal = false;
}

BOOL CDialog::OnInitDialog()
{
    return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    // Keys sent to any other window, such as a child, are left to normal dispatch.
    if (msg->message != WM_KEYDOWN || msg->hwnd != GetSafeHwnd())
        return FALSE;
    if (msg->wParam == VK_ESCAPE)
    {
        OnCancel();
        return TRUE;
    }
    if (msg->wParam == VK_RETURN)
    {
        OnOK();
        return TRUE;
    }
    return FALSE;
}

void CDialog::OnOK()
{
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::OnClose()
{
    OnCancel();
}
