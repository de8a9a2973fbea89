/*
 * Ties a window object to an SDL window and a message handle, and turns messages into calls of
 * handler virtuals. Attach sets up both; a message sent to the handle then reaches WindowProc,
 * which picks a handler, and the base handlers pass the message through Default to DefWindowProc.
 * SDL events and frames take a second path, to the listeners, through DeliverWindowEvent and
 * RunDueFrames. DestroyWindow ends both paths in a fixed order, and the null handle it leaves
 * tells the destructor that nothing remains to be done.
 */
#include "platform/ui/wnd.h"

#include "platform/tick.h"
#include "platform/ui/resources.h"
#include "platform/ui/sdl_event_loop.h"

#include <algorithm>

namespace
{

// Ticks wrap at 2^32; a due time counts as reached once it is no more than
// half the range ahead.
bool TickReached(DWORD now, DWORD due)
{
    // The unsigned difference wraps along with the ticks, and its sign tells past from future.
    // With due 0xFFFFFFFB and now 5 it is 10, so the time is reached; with due 15 and now 5 it is
    // -10, so it is not. A plain now >= due would get the first case wrong.
    return static_cast<int32_t>(now - due) >= 0;
}

} // namespace

int GetSystemMetrics(int index)
{
    switch (index)
    {
    case SM_CXICON:
    case SM_CYICON:
        return kIconSize;
    case SM_CXSCREEN:
    case SM_CYSCREEN:
    {
        SDL_Rect bounds{};
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDisplayBounds(0, &bounds) != 0)
            return 0;
        return index == SM_CXSCREEN ? bounds.w : bounds.h;
    }
    default:
        return 0;
    }
}

CWnd::~CWnd()
{
    // A window still alive here is retired without its handlers or
    // listeners: the derived parts, and maybe the listeners, are gone.
    if (m_hWnd == nullptr)
        return;
    UnregisterWindowTarget(m_hWnd);
    if (m_pSdlWindow != nullptr)
    {
        UnregisterSdlWindow(this);
        SDL_DestroyWindow(m_pSdlWindow);
    }
}

void CWnd::SetWindowText(const char* pszText)
{
    SDL_Window* window = GetSdlWindow();
    if (window != nullptr && pszText != nullptr)
        SDL_SetWindowTitle(window, pszText);
}

SDL_Window* CWnd::GetSdlWindow() const
{
    for (const CWnd* wnd = this; wnd != nullptr; wnd = wnd->m_pParentWnd)
    {
        if (wnd->m_pSdlWindow != nullptr)
            return wnd->m_pSdlWindow;
    }
    return nullptr;
}

Uint32 CWnd::GetSdlWindowId() const
{
    // SDL numbers its windows from 1, so 0 matches no window.
    return m_pSdlWindow != nullptr ? SDL_GetWindowID(m_pSdlWindow) : 0;
}

void CWnd::Attach(SDL_Window* window, CWnd* parent)
{
    m_pSdlWindow = window;
    m_pParentWnd = parent;
    m_hWnd = RegisterWindowTarget(this);
    // RequestFrame may run on another thread, so it reads this atomic copy instead of the plain
    // m_hWnd.
    m_hwndForWake = m_hWnd;
    if (m_pSdlWindow != nullptr)
        RegisterSdlWindow(this);
}

BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == nullptr)
        return FALSE;
    // Sent while the handle and the SDL window still exist, so that OnDestroy can use both.
    SendMessage(WM_DESTROY);
    for (const ListenerEntry& entry : std::vector(m_listeners))
    {
        if (HasListener(entry.pListener))
            entry.pListener->OnWindowDestroy();
    }
    // Cleared before the handle is unregistered, so that a RequestFrame from another thread stops
    // picking up a handle about to go.
    m_hwndForWake = nullptr;
    UnregisterWindowTarget(m_hWnd);
    m_hWnd = nullptr;
    if (m_pSdlWindow != nullptr)
    {
        UnregisterSdlWindow(this);
        SDL_DestroyWindow(m_pSdlWindow);
        m_pSdlWindow = nullptr;
    }
    m_hIconBig = nullptr;
    m_hIconSmall = nullptr;
    return TRUE;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessageA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageA(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR idEvent, UINT elapseMs, TIMERPROC timerProc)
{
    // The member hides the free function of the same name, hence the leading colons.
    return ::SetTimer(m_hWnd, idEvent, elapseMs, timerProc);
}

BOOL CWnd::KillTimer(UINT_PTR idEvent)
{
    return ::KillTimer(m_hWnd, idEvent);
}

void CWnd::GetClientRect(LPRECT rect) const
{
    int width = 0;
    int height = 0;
    // Looks at this window's own SDL window, not a parent's as GetSdlWindow does; without one the
    // rectangle is empty. SDL gives the size in screen coordinates, which can differ from pixels
    // on a high-density display.
    if (m_pSdlWindow != nullptr)
        SDL_GetWindowSize(m_pSdlWindow, &width, &height);
    *rect = RECT{0, 0, width, height};
}

BOOL CWnd::IsIconic() const
{
    return m_pSdlWindow != nullptr && (SDL_GetWindowFlags(m_pSdlWindow) & SDL_WINDOW_MINIMIZED) != 0 ? TRUE
                                                                                                     : FALSE;
}

HICON CWnd::SetIcon(HICON icon, BOOL bBigIcon)
{
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL bBigIcon) const
{
    return bBigIcon ? m_hIconBig : m_hIconSmall;
}

bool CWnd::HasListener(const IWindowEventListener* listener) const
{
    return std::any_of(m_listeners.begin(), m_listeners.end(),
                       [&](const ListenerEntry& entry) { return entry.pListener == listener; });
}

void CWnd::AddEventListener(IWindowEventListener* listener)
{
    if (listener == nullptr || HasListener(listener))
        return;
    // The first frame is due at once, so the next RunDueFrames calls OnFrame without a
    // RequestFrame.
    m_listeners.push_back(ListenerEntry{listener, GetTickCount(), true});
}

void CWnd::RemoveEventListener(IWindowEventListener* listener)
{
    std::erase_if(m_listeners, [&](const ListenerEntry& entry) { return entry.pListener == listener; });
}

void CWnd::RequestFrame()
{
    // WM_NULL only wakes the loop; one is enough until the frames have run.
    if (!m_bFrameRequested.exchange(true))
        PostMessageA(m_hwndForWake.load(), WM_NULL, 0, 0);
}

void CWnd::DeliverWindowEvent(const SDL_Event& event)
{
    // Walks a copy because a listener may change the list during the call. HasListener compares
    // pointers without following them, so a listener removed earlier in this round is skipped even
    // if it no longer exists; one added now gets its first event next time.
    for (const ListenerEntry& entry : std::vector(m_listeners))
    {
        if (HasListener(entry.pListener))
            entry.pListener->OnWindowEvent(event);
    }
}

DWORD CWnd::RunDueFrames(DWORD now)
{
    // The flag is cleared before any frame runs. A RequestFrame made during OnFrame therefore sets
    // it again and posts a new wake-up, instead of being lost in this round.
    if (m_bFrameRequested.exchange(false))
    {
        for (ListenerEntry& entry : m_listeners)
        {
            entry.bFrameDue = true;
            entry.dwNextFrame = now;
        }
    }

    // Only pointers are gathered here, since OnFrame may add or remove listeners and so invalidate
    // iterators and references into m_listeners.
    std::vector<IWindowEventListener*> due;
    for (const ListenerEntry& entry : m_listeners)
    {
        if (entry.bFrameDue && TickReached(now, entry.dwNextFrame))
            due.push_back(entry.pListener);
    }
    for (IWindowEventListener* listener : due)
    {
        auto entry = std::find_if(m_listeners.begin(), m_listeners.end(),
                                  [&](const ListenerEntry& e) { return e.pListener == listener; });
        // An earlier listener in this round may have removed this one.
        if (entry == m_listeners.end())
            continue;
        const DWORD waitMs = listener->OnFrame();
        // The call may have changed the list.
        entry = std::find_if(m_listeners.begin(), m_listeners.end(),
                             [&](const ListenerEntry& e) { return e.pListener == listener; });
        if (entry == m_listeners.end())
            continue;
        entry->bFrameDue = waitMs != kNoFrameDue;
        // Counted from the start of the round, not from the end of drawing: with now 1000 and a
        // wait of 16 the next frame is due at 1016, however long OnFrame took.
        entry->dwNextFrame = now + waitMs;
    }

    DWORD nextWait = kNoFrameDue;
    for (const ListenerEntry& entry : m_listeners)
    {
        if (!entry.bFrameDue)
            continue;
        // An overdue frame counts as 0, as the subtraction would wrap to a huge wait. At now 1000,
        // frames due at 1016 and 1005 give 16 and 5, and the result is 5. kNoFrameDue is the
        // largest DWORD, so any real wait replaces it.
        const DWORD waitMs = TickReached(now, entry.dwNextFrame) ? 0 : entry.dwNextFrame - now;
        nextWait = std::min(nextWait, waitMs);
    }
    return nextWait;
}

BOOL CWnd::PreTranslateMessage(MSG* msg)
{
    (void)msg;
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A handler may send this window another message and re-enter here. Saving the outer message
    // and restoring it afterwards keeps a later Default call in the outer handler on its own
    // message. The object must outlive the handler, because m_current is written after it returns.
    const CurrentMessage outer = m_current;
    m_current = CurrentMessage{message, wParam, lParam};
    LRESULT result = 0;
    switch (message)
    {
    case WM_PAINT:
        OnPaint();
        break;
    case WM_QUERYDRAGICON:
        result = reinterpret_cast<LRESULT>(OnQueryDragIcon());
        break;
    case WM_DESTROY:
        OnDestroy();
        break;
    case WM_TIMER:
        OnTimer(wParam);
        break;
    case WM_CLOSE:
        OnClose();
        break;
    default:
        result = DefWindowProc(message, wParam, lParam);
        break;
    }
    m_current = outer;
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_SETICON:
    {
        HICON icon = reinterpret_cast<HICON>(lParam);
        HICON& slot = wParam == ICON_BIG ? m_hIconBig : m_hIconSmall;
        HICON previous = slot;
        slot = icon;
        // The big icon wins, so setting the small one while a big one exists stores it but leaves
        // the window's picture the same.
        HICON shown = m_hIconBig != nullptr ? m_hIconBig : m_hIconSmall;
        if (m_pSdlWindow != nullptr)
        {
            if (SDL_Surface* surface = CreateIconSurface(shown))
            {
                SDL_SetWindowIcon(m_pSdlWindow, surface);
                // SDL_SetWindowIcon copies the pixels, so the surface can be freed at once.
                SDL_FreeSurface(surface);
            }
        }
        return reinterpret_cast<LRESULT>(previous);
    }
    default:
        return 0;
    }
}

LRESULT CWnd::Default()
{
    // DefWindowProc is virtual, so a derived class's default handling is reached from the base
    // handlers too.
    return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

void CWnd::OnPaint()
{
    Default();
}

HCURSOR CWnd::OnQueryDragIcon()
{
    return reinterpret_cast<HCURSOR>(Default());
}

void CWnd::OnDestroy()
{
    Default();
}

void CWnd::OnTimer(UINT_PTR idEvent)
{
    (void)idEvent;
    Default();
}

void CWnd::OnClose()
{
    Default();
}

CPaintDC::CPaintDC(CWnd* wnd) : m_pWnd(wnd)
{
}

HDC CPaintDC::GetSafeHdc() const
{
    return reinterpret_cast<HDC>(m_pWnd);
}

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon)
{
    SDL_Window* window = m_pWnd != nullptr ? m_pWnd->GetSdlWindow() : nullptr;
    // Finds the renderer already attached to the window and creates none; without one nothing is
    // drawn and the result is FALSE.
    SDL_Renderer* renderer = window != nullptr ? SDL_GetRenderer(window) : nullptr;
    if (renderer == nullptr)
        return FALSE;
    SDL_Surface* surface = CreateIconSurface(icon);
    if (surface == nullptr)
        return FALSE;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    if (texture == nullptr)
        return FALSE;
    const SDL_Rect target{x, y, kIconSize, kIconSize};
    const bool drawn = SDL_RenderCopy(renderer, texture, nullptr, &target) == 0;
    SDL_DestroyTexture(texture);
    // Presenting shows the whole back buffer, including whatever else this renderer has drawn
    // since the last present.
    if (drawn)
        SDL_RenderPresent(renderer);
    return drawn ? TRUE : FALSE;
}
