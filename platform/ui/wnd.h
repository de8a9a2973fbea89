// Window base class over an SDL window: handle, client size, icons, timers,
// message dispatch to the handler virtuals, event listeners.
#pragma once

#include "common/win_types.h"
#include "platform/message_queue.h"
#include "platform/ui/window_event_listener.h"

#include <SDL.h>
#include <atomic>
#include <vector>

struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HDC__;
using HDC = HDC__*;

struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;

class CRect : public RECT
{
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
    LONG Width() const { return right - left; }
    LONG Height() const { return bottom - top; }
};

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;

// Icon metrics are those of the compiled-in icons (32 x 32); screen metrics
// are the bounds of the first display (0 without a video system).
int GetSystemMetrics(int index);

class CWnd : public IMessageTarget
{
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd();

    // Null while the window does not exist.
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The SDL window of this window or of the nearest parent that has one;
    // null while there is none.
    SDL_Window* GetSdlWindow() const;
    CWnd* GetParent() const { return m_pParentWnd; }

    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR idEvent, UINT elapseMs, TIMERPROC timerProc);
    BOOL KillTimer(UINT_PTR idEvent);

    // The caption of the SDL window (UTF-8); nothing while there is none.
    void SetWindowText(const char* pszText);
    void GetClientRect(LPRECT rect) const;
    BOOL IsIconic() const;
    // WM_SETICON; the big icon (else the small one) becomes the SDL window
    // icon. Returns the icon set before.
    HICON SetIcon(HICON icon, BOOL bBigIcon);
    HICON GetIcon(BOOL bBigIcon) const;
    BOOL DestroyWindow();

    void AddEventListener(IWindowEventListener* listener);
    void RemoveEventListener(IWindowEventListener* listener);
    // Makes every listener's frame due now and wakes the loop. Any thread.
    void RequestFrame();

    // Offered every message the modal loop takes out of the queue before it
    // is dispatched; TRUE means handled, not dispatched.
    virtual BOOL PreTranslateMessage(MSG* msg);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Used by the event loop of this library.
    void DeliverWindowEvent(const SDL_Event& event);
    DWORD RunDueFrames(DWORD now);
    Uint32 GetSdlWindowId() const;

protected:
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Default handling of the message being processed.
    LRESULT Default();

    virtual void OnPaint();
    virtual HCURSOR OnQueryDragIcon();
    virtual void OnDestroy();
    virtual void OnTimer(UINT_PTR idEvent);
    virtual void OnClose();

    // Registers this window under a new handle around an existing (or no)
    // SDL window; the SDL window is owned and destroyed with it.
    void Attach(SDL_Window* window, CWnd* parent);

    HWND m_hWnd = nullptr;

private:
    struct CurrentMessage
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    SDL_Window* m_pSdlWindow = nullptr;
    CWnd* m_pParentWnd = nullptr;
    HICON m_hIconBig = nullptr;
    HICON m_hIconSmall = nullptr;
    CurrentMessage m_current{WM_NULL, 0, 0};
    bool HasListener(const IWindowEventListener* listener) const;

    struct ListenerEntry
    {
        IWindowEventListener* pListener;
        DWORD dwNextFrame; // tick at which the next frame is due
        bool bFrameDue;    // false: no frame until one is requested
    };

    std::vector<ListenerEntry> m_listeners;
    std::atomic<bool> m_bFrameRequested{false};
    // m_hWnd for RequestFrame, which any thread may call.
    std::atomic<HWND> m_hwndForWake{nullptr};
};

// Device context of a paint cycle. DrawIcon draws with the window's SDL
// renderer when one exists, else onto the window surface.
class CPaintDC
{
public:
    explicit CPaintDC(CWnd* wnd);
    HDC GetSafeHdc() const;
    BOOL DrawIcon(int x, int y, HICON icon);

private:
    CWnd* m_pWnd;
};
