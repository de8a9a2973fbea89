/*
 * Pumps SDL events into the window message queue. An event is matched to a window by its SDL
 * window id, or else to the innermost modal dialog, shown to that window's listeners, then
 * translated and posted as a Windows-style message. The loop object is created by the first
 * EnsureSdlVideo call; when SDL video is ready it installs itself as the message pump, and it puts
 * the previous pump back when destroyed. Windows must be registered to be found by id and to lend
 * their display connection to the wait. Wake ends a wait early through a descriptor and an SDL
 * event.
 */
#include "platform/ui/sdl_event_loop.h"

#include "platform/ui/shutdown_signals.h"

#include <SDL_syswm.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
// WM_KEYDOWN's lParam: repeat count 1, bit 30 set for an auto-repeat.
constexpr LPARAM kKeyRepeatCount = 1;
constexpr LPARAM kKeyWasDownBit = LPARAM{1} << 30;

// Letters map to their upper-case codes and digits to their own: SDLK_c is 'A' + 2, which is 'C'.
// Other keys not listed give nullopt, and no message is posted for them.
std::optional<WPARAM> VirtualKeyOf(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<WPARAM>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<WPARAM>('0' + (key - SDLK_0));
    switch (key)
    {
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    default:
        return std::nullopt;
    }
}

WPARAM MouseKeyState(Uint32 buttons)
{
    WPARAM state = 0;
    if ((buttons & SDL_BUTTON_LMASK) != 0)
        state |= MK_LBUTTON;
    if ((buttons & SDL_BUTTON_RMASK) != 0)
        state |= MK_RBUTTON;
    return state;
}

// The SDL window an event names; 0 when it names none.
Uint32 WindowIdOf(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    default:
        // SDL_QUIT and other unlisted types below the user range give 0, which sends them to the
        // innermost modal dialog.
        return event.type >= SDL_USEREVENT ? event.user.windowID : 0;
    }
}

// Posts at most one message for an event. Text input and wheel events have no case here, so they
// reach only the window's listeners.
void PostWindowMessage(CWnd* wnd, const SDL_Event& event)
{
    const HWND hwnd = wnd->GetSafeHwnd();
    switch (event.type)
    {
    case SDL_QUIT:
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_CLOSE:
            PostMessageA(hwnd, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            PostMessageA(hwnd, WM_PAINT, 0, 0);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The width goes in the low word and the height in the high word: 640 by 480 gives
            // 0x01E00280.
            PostMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(event.window.data1, event.window.data2));
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            PostMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            PostMessageA(hwnd, WM_SIZE, SIZE_MAXIMIZED, 0);
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (std::optional<WPARAM> key = VirtualKeyOf(event.key.keysym.sym))
        {
            // A first press gives 1, an auto-repeat of a held key 0x40000001.
            const LPARAM flags = kKeyRepeatCount | (event.key.repeat != 0 ? kKeyWasDownBit : 0);
            PostMessageA(hwnd, event.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, *key, flags);
        }
        break;
    case SDL_MOUSEMOTION:
        PostMessageA(hwnd, WM_MOUSEMOVE, MouseKeyState(event.motion.state),
                     MAKELPARAM(event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        // WM_NULL stands for a button without a message here, such as the middle one; nothing is
        // posted for it.
        UINT message = WM_NULL;
        if (event.button.button == SDL_BUTTON_LEFT)
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        else if (event.button.button == SDL_BUTTON_RIGHT)
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        // SDL's button event names only the button that changed, so the buttons held are asked
        // from SDL at this moment.
        if (message != WM_NULL)
            PostMessageA(hwnd, message, MouseKeyState(SDL_GetMouseState(nullptr, nullptr)),
                         MAKELPARAM(event.button.x, event.button.y));
        break;
    }
    default:
        break;
    }
}

// Windows with an SDL window, and the running modal dialogs, innermost last.
struct WindowRegistry
{
    // Neither list owns its windows. A window must leave both before it is destroyed, or routing
    // would use a dead pointer.
    std::vector<CWnd*> windows;
    std::vector<CWnd*> modal;
};

WindowRegistry& Registry()
{
    // Built on first use, so windows can register before the event loop exists.
    static WindowRegistry registry;
    return registry;
}

// Only compares pointers, so it can be asked about a window that is already destroyed, provided it
// has left both lists.
bool IsRegistered(CWnd* wnd)
{
    const WindowRegistry& registry = Registry();
    return std::find(registry.windows.begin(), registry.windows.end(), wnd) != registry.windows.end() ||
           std::find(registry.modal.begin(), registry.modal.end(), wnd) != registry.modal.end();
}

// SDL falls back to its offscreen driver when no display is reachable; a
// window nobody can see would leave the program running unseen. Headless
// drivers count only when they were asked for by name.
bool FellBackToHeadlessVideo()
{
    const char* pszDriver = SDL_GetCurrentVideoDriver();
    if (pszDriver == nullptr ||
        (SDL_strcmp(pszDriver, "offscreen") != 0 && SDL_strcmp(pszDriver, "dummy") != 0))
        return false;
    const char* pszRequested = SDL_getenv("SDL_VIDEODRIVER");
    // An unset variable with the offscreen driver running counts as a fallback;
    // SDL_VIDEODRIVER=dummy with the dummy driver does not.
    return pszRequested == nullptr || SDL_strcasecmp(pszRequested, pszDriver) != 0;
}

class CSdlEventLoop : public IMessagePump
{
public:
    CSdlEventLoop()
    {
        // Both hints are set before SDL starts. The first leaves SIGINT and SIGTERM to this
        // program's own handlers; the second stops SDL from adding an SDL_QUIT to the close event
        // of the last window, which would post a second WM_CLOSE.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        m_bReady = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        if (!m_bReady)
            return;
        if (FellBackToHeadlessVideo())
        {
            // Undone here because the destructor skips its teardown when the loop is not ready.
            // The error text is set afterwards, so that the teardown cannot replace it.
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            SDL_SetError("no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not usable)");
            m_bReady = false;
            return;
        }
        m_wakeEventType = SDL_RegisterEvents(1);
        // Non-blocking, so that the draining loop in Wait ends once the counter is empty. If this
        // fails, the descriptor stays negative and Wait uses SDL's own wait.
        m_nWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        m_pPrevious = SetMessagePump(this);
    }

    ~CSdlEventLoop()
    {
        if (!m_bReady)
            return;
        // The previous pump goes back first, so that the queue no longer points at this one while
        // its parts are taken down.
        SetMessagePump(m_pPrevious);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        if (m_nWakeFd >= 0)
            ::close(m_nWakeFd);
    }

    bool IsReady() const { return m_bReady; }

    void Pump() override
    {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0)
            Route(event);
    }

    // On X the wait is a poll of the display connection and of the wake
    // descriptor. SDL's own timed wait is kept for other drivers: on X it
    // wakes itself through a second connection, with requests aimed at our
    // window that the server may still be working through when the window
    // is destroyed, which Xlib treats as fatal.
    void Wait(DWORD timeoutMs) override
    {
        // INT_MAX and above become -1, which both poll and SDL take as no time limit; smaller
        // values fit an int unchanged.
        const int timeout = timeoutMs >= static_cast<DWORD>(INT_MAX) ? -1 : static_cast<int>(timeoutMs);
        const int nDisplayFd = DisplayFd();
        if (nDisplayFd < 0 || m_nWakeFd < 0)
        {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, timeout) != 0)
                Route(event);
            // The wait hands over a single event; others that are already queued are routed in the
            // same call.
            Pump();
            return;
        }
        // What Xlib has already read shows on no descriptor: take it first.
        SDL_PumpEvents();
        // Sleeps only when SDL's queue is empty: an event already in it makes no descriptor
        // readable, so the poll could sleep past it.
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0)
        {
            pollfd fds[2] = {{nDisplayFd, POLLIN, 0}, {m_nWakeFd, POLLIN, 0}};
            // A failed poll returns at once, and the short delay keeps a looping caller from
            // spinning. EINTR only means that a signal came in.
            if (::poll(fds, 2, timeout) < 0 && errno != EINTR)
                SDL_Delay(1);
            uint64_t nCount = 0;
            // One read returns the whole count and resets it; the next fails and ends the loop.
            // Left undrained, the descriptor would make each later poll return at once.
            while (::read(m_nWakeFd, &nCount, sizeof nCount) > 0)
            {
            }
        }
        Pump();
    }

    // Coalesced: one wake event is in flight at a time. The descriptor
    // wakes a poll; the event wakes SDL's own wait.
    void Wake() override
    {
        // Written even when a wake event is already pending, since a poll does not see SDL's
        // queue.
        if (m_nWakeFd >= 0)
        {
            const uint64_t nOne = 1;
            (void)!::write(m_nWakeFd, &nOne, sizeof nOne);
        }
        // The exchange lets one caller through even when several threads wake at once; the others
        // rely on the event already on its way.
        if (m_wakeEventType == static_cast<Uint32>(-1) || m_bWakePending.exchange(true))
            return;
        SDL_Event event{};
        event.type = m_wakeEventType;
        // Without a queued event Route would never clear the flag, and later calls would push
        // nothing, so a failed push clears it here.
        if (SDL_PushEvent(&event) != 1)
            m_bWakePending = false;
    }

private:
    // The X display connection's descriptor, found through a window of ours;
    // -1 on other drivers or before a window exists.
    int DisplayFd()
    {
        // The search repeats until some window gives an answer, which is then kept, including -1
        // for a driver other than X11.
        if (m_nDisplayFd >= 0 || m_bDisplayFdKnown)
            return m_nDisplayFd;
        const WindowRegistry& registry = Registry();
        for (CWnd* wnd : registry.windows)
        {
            SDL_SysWMinfo info;
            // SDL checks the version stored here before it fills the structure, so it must be set
            // before the query.
            SDL_VERSION(&info.version);
            SDL_Window* window = wnd->GetSdlWindow();
            if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE)
                continue;
            m_bDisplayFdKnown = true;
            if (info.subsystem == SDL_SYSWM_X11)
                m_nDisplayFd = ConnectionNumber(info.info.x11.display);
            break;
        }
        return m_nDisplayFd;
    }

    CWnd* TargetOf(const SDL_Event& event) const
    {
        const WindowRegistry& registry = Registry();
        if (const Uint32 id = WindowIdOf(event); id != 0)
        {
            for (CWnd* wnd : registry.windows)
            {
                if (wnd->GetSdlWindowId() == id)
                    return wnd;
            }
            // A window event for an unregistered id is dropped, so a late close or resize does not
            // hit the modal dialog. Input events with such an id go on to that dialog.
            if (event.type == SDL_WINDOWEVENT)
                return nullptr;
        }
        return registry.modal.empty() ? nullptr : registry.modal.back();
    }

    void Route(const SDL_Event& event)
    {
        if (event.type == m_wakeEventType)
        {
            // Cleared as the event leaves the queue, so that the next Wake can push a new one.
            m_bWakePending = false;
            return;
        }
        CWnd* target = TargetOf(event);
        if (target == nullptr)
            return;
        target->DeliverWindowEvent(event);
        // A listener may have destroyed the window.
        if (IsRegistered(target))
            PostWindowMessage(target, event);
    }

    bool m_bReady = false;
    // The same value SDL_RegisterEvents returns on failure, so Wake needs one test for both cases.
    Uint32 m_wakeEventType = static_cast<Uint32>(-1);
    std::atomic<bool> m_bWakePending{false};
    int m_nWakeFd = -1;
    int m_nDisplayFd = -1;
    bool m_bDisplayFdKnown = false;
    IMessagePump* m_pPrevious = nullptr;
};

CSdlEventLoop& Loop()
{
    // Constructed once, even if SDL fails to start, so later EnsureSdlVideo calls repeat the first
    // answer without another try.
    static CSdlEventLoop loop;
    return loop;
}

} // namespace

bool EnsureSdlVideo()
{
    return Loop().IsReady();
}

void RegisterSdlWindow(CWnd* wnd)
{
    Registry().windows.push_back(wnd);
}

void UnregisterSdlWindow(CWnd* wnd)
{
    std::erase(Registry().windows, wnd);
}

void PushModalWindow(CWnd* wnd)
{
    Registry().modal.push_back(wnd);
    // The window needs its HWND by now, as a null one would mean no shutdown target.
    SetShutdownTarget(wnd->GetSafeHwnd());
}

void PopModalWindow(CWnd* wnd)
{
    std::vector<CWnd*>& modal = Registry().modal;
    // Removed by value rather than from the end, so dialogs may leave in any order. The target
    // then becomes the innermost one left, or none.
    std::erase(modal, wnd);
    SetShutdownTarget(modal.empty() ? nullptr : modal.back()->GetSafeHwnd());
}

CWnd* GetActiveModalWindow()
{
    const std::vector<CWnd*>& modal = Registry().modal;
    return modal.empty() ? nullptr : modal.back();
}
