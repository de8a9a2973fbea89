/*
 * Keeps one process-wide message queue with its window handles and timers, shared by all threads
 * under a single mutex. PostMessageA appends to the queue and SetTimer arms timers; both then wake
 * a waiting thread. PeekMessageA first lets the calling thread's pump feed input in, then takes a
 * posted message or builds a WM_TIMER from a due timer, and GetMessageA repeats that around
 * WaitMessageTimeout. DispatchMessageA ends in a timer procedure or, through SendMessageA, in the
 * window's WindowProc. Pump, Wait, WindowProc and timer procedures run with the mutex released,
 * because they may call back into these functions.
 */
#include "platform/message_queue.h"

#include "platform/tick.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr UINT kFirstMouseMessage = WM_MOUSEMOVE;
constexpr UINT kLastMouseMessage = 0x020E;

// One armed timer, identified by hwnd and idEvent together. A null proc means that its WM_TIMER
// goes to the window instead.
struct Timer
{
    HWND hwnd;
    UINT_PTR idEvent;
    Milliseconds elapse;
    TIMERPROC proc;
    // The next tick on the steady clock, so changes to the wall clock do not disturb it.
    Clock::time_point due;
};

// The mutex guards all the other fields. It is not recursive, so code that holds it must not call
// a public function of the queue.
struct QueueState
{
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<MSG> messages;
    // Handle value to target. The queue does not own the targets; one must stay alive for as long
    // as it is registered.
    std::unordered_map<uintptr_t, IMessageTarget*> windows;
    // Starts at 1 so that no handle equals null, which stands for the thread itself.
    uintptr_t nextHandle = 1;
    std::vector<Timer> timers;
    // Position from the latest mouse message posted; it is stamped on later messages of other
    // kinds and on WM_TIMER.
    POINT lastPointer{0, 0};
    IMessagePump* pump = nullptr;
    // The thread that last called SetMessagePump; it has a meaning only while pump is set.
    std::thread::id pumpThread;
};

QueueState& State()
{
    static QueueState state;
    return state;
}

uintptr_t HandleValue(HWND hwnd)
{
    return reinterpret_cast<uintptr_t>(hwnd);
}

bool IsMouseMessage(UINT message)
{
    return message >= kFirstMouseMessage && message <= kLastMouseMessage;
}

// The range is inclusive: 0x0200 to 0x0202 accepts WM_MOUSEMOVE and WM_LBUTTONUP but not
// WM_RBUTTONDOWN (0x0204). With a window given, messages to the thread itself, WM_QUIT among them,
// do not match.
bool Matches(const MSG& msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (hwnd != nullptr && msg.hwnd != hwnd)
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

// The caller must hold the mutex, as for the other functions whose names end in Locked.
bool IsKnownWindowLocked(const QueueState& state, HWND hwnd)
{
    return state.windows.count(HandleValue(hwnd)) != 0;
}

// Calls the pump's Wake under the queue lock, so that the pump cannot be
// removed while it is being called. The pump's own thread is running this
// code, so it is not blocked in Wait and needs no wake.
void WakeLocked(QueueState& state)
{
    // Reaches threads waiting without a pump. Since Wake runs under the mutex, an implementation
    // of it must not call back into the queue.
    state.posted.notify_all();
    if (state.pump != nullptr && state.pumpThread != std::this_thread::get_id())
        state.pump->Wake();
}

// Returns the pump rather than calling it, so that Pump runs after the lock is released and can
// post what it finds.
IMessagePump* PumpOfThisThread(QueueState& state)
{
    std::lock_guard lock(state.mutex);
    if (state.pump != nullptr && state.pumpThread == std::this_thread::get_id())
        return state.pump;
    return nullptr;
}

// The first matching message: a posted one, else a due timer's WM_TIMER.
std::optional<MSG> TakeLocked(QueueState& state, HWND hwnd, UINT filterMin, UINT filterMax, bool remove)
{
    // Searches from the front, so the oldest match wins and messages that the filter rejects keep
    // their places.
    auto posted = std::find_if(state.messages.begin(), state.messages.end(),
                               [&](const MSG& msg) { return Matches(msg, hwnd, filterMin, filterMax); });
    if (posted != state.messages.end())
    {
        MSG msg = *posted;
        if (remove)
            state.messages.erase(posted);
        return msg;
    }

    // Timers are looked at only when no posted message matched.
    const Clock::time_point now = Clock::now();
    Timer* earliest = nullptr;
    for (Timer& timer : state.timers)
    {
        if (timer.due > now)
            continue;
        // Matches reads just the window and the message id, so the other fields of the probe can
        // stay zero.
        MSG probe{timer.hwnd, WM_TIMER, timer.idEvent, 0, 0, {0, 0}};
        if (!Matches(probe, hwnd, filterMin, filterMax))
            continue;
        if (earliest == nullptr || timer.due < earliest->due)
            earliest = &timer;
    }
    if (earliest == nullptr)
        return std::nullopt;

    MSG msg{earliest->hwnd, WM_TIMER,         earliest->idEvent, reinterpret_cast<LPARAM>(earliest->proc),
            GetTickCount(), state.lastPointer};
    // Counts the next period from now, so missed ticks merge into one: a 100 ms timer due at 1000
    // and taken at 1350 yields one WM_TIMER and is next due at 1450. Without remove it stays due
    // and is found again.
    if (remove)
        earliest->due = now + earliest->elapse;
    return msg;
}

std::optional<Clock::time_point> NextTimerDueLocked(const QueueState& state)
{
    std::optional<Clock::time_point> next;
    for (const Timer& timer : state.timers)
    {
        if (!next || timer.due < *next)
            next = timer.due;
    }
    return next;
}

// Milliseconds from now to when, rounded up so a wait never ends early.
DWORD MillisecondsUntil(Clock::time_point when)
{
    const Clock::time_point now = Clock::now();
    if (when <= now)
        return 0;
    // 0.4 ms becomes 1, since 0 would make the caller spin. The cap keeps a very long finite wait
    // from turning into INFINITE.
    const auto ms = std::chrono::ceil<Milliseconds>(when - now).count();
    return static_cast<DWORD>(std::min<long long>(ms, INFINITE - 1));
}

bool TimerDueLocked(const QueueState& state)
{
    const Clock::time_point now = Clock::now();
    return std::any_of(state.timers.begin(), state.timers.end(),
                       [&](const Timer& timer) { return timer.due <= now; });
}

} // namespace

HWND RegisterWindowTarget(IMessageTarget* target)
{
    QueueState& state = State();
    std::lock_guard lock(state.mutex);
    const uintptr_t handle = state.nextHandle++;
    state.windows[handle] = target;
    return reinterpret_cast<HWND>(handle);
}

// The handle, messages and timers go under one lock, so no post can slip in between. A message
// already taken out finds no target when it is dispatched and yields 0.
void UnregisterWindowTarget(HWND hwnd)
{
    QueueState& state = State();
    std::lock_guard lock(state.mutex);
    state.windows.erase(HandleValue(hwnd));
    std::erase_if(state.messages, [hwnd](const MSG& msg) { return msg.hwnd == hwnd; });
    std::erase_if(state.timers, [hwnd](const Timer& timer) { return timer.hwnd == hwnd; });
}

BOOL IsWindow(HWND hwnd)
{
    if (hwnd == nullptr)
        return FALSE;
    QueueState& state = State();
    std::lock_guard lock(state.mutex);
    return IsKnownWindowLocked(state, hwnd) ? TRUE : FALSE;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    QueueState& state = State();
    std::lock_guard lock(state.mutex);
    if (hwnd != nullptr && !IsKnownWindowLocked(state, hwnd))
        return FALSE;
    // The pointer is updated before the message is built, so a mouse message carries its own
    // position: lParam 0x0014000A gives x 10, y 20.
    if (IsMouseMessage(message))
        state.lastPointer = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    state.messages.push_back(MSG{hwnd, message, wParam, lParam, GetTickCount(), state.lastPointer});
    WakeLocked(state);
    return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    IMessageTarget* target = nullptr;
    {
        QueueState& state = State();
        std::lock_guard lock(state.mutex);
        auto found = state.windows.find(HandleValue(hwnd));
        if (found == state.windows.end())
            return 0;
        // Only the lookup is locked. WindowProc then runs on the calling thread, whichever that
        // is, and may post, send or set timers itself.
        target = found->second;
    }
    return target->WindowProc(message, wParam, lParam);
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    QueueState& state = State();
    // Pumping comes before the lock and the search, so input that has just arrived can already be
    // returned by this call.
    if (IMessagePump* pump = PumpOfThisThread(state))
        pump->Pump();

    std::lock_guard lock(state.mutex);
    std::optional<MSG> taken = TakeLocked(state, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0);
    // When nothing matches, *msg is left as it was.
    if (!taken)
        return FALSE;
    *msg = *taken;
    return TRUE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    while (!PeekMessageA(msg, hwnd, filterMin, filterMax, PM_REMOVE))
        WaitMessageTimeout(INFINITE);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessageTimeout(DWORD timeoutMs)
{
    QueueState& state = State();
    // Fixed once, so wake-ups that bring nothing do not extend the total wait. A timeout of 0
    // checks once and returns.
    const std::optional<Clock::time_point> deadline =
        timeoutMs == INFINITE ? std::nullopt : std::optional(Clock::now() + Milliseconds(timeoutMs));

    for (;;)
    {
        // Held from the check until the condition variable releases it, so a post in between
        // cannot be missed.
        std::unique_lock lock(state.mutex);
        // Tested before the deadline, so a message that arrives just as time runs out still
        // counts. No filter is applied here.
        if (!state.messages.empty() || TimerDueLocked(state))
            return TRUE;
        if (deadline && Clock::now() >= *deadline)
            return FALSE;

        // Sleeps until the nearer of the two: with 500 ms left and a timer due in 200 ms it waits
        // 200, then loops and finds the timer due.
        std::optional<Clock::time_point> until = NextTimerDueLocked(state);
        if (deadline && (!until || *deadline < *until))
            until = deadline;
        const DWORD waitMs = until ? MillisecondsUntil(*until) : INFINITE;

        if (state.pump != nullptr && state.pumpThread == std::this_thread::get_id())
        {
            IMessagePump* pump = state.pump;
            // Wait pumps input into the queue, and other threads need the mutex to post, so it
            // cannot be held here.
            lock.unlock();
            pump->Wait(waitMs);
        }
        else if (waitMs == INFINITE)
        {
            state.posted.wait(lock);
        }
        else
        {
            state.posted.wait_for(lock, Milliseconds(waitMs));
        }
    }
}

BOOL TranslateMessageA(const MSG* msg)
{
    if (msg == nullptr || msg->message != WM_KEYDOWN)
        return FALSE;

    const WPARAM key = msg->wParam;
    WPARAM typed = 0;
    // 'K' (0x4B) becomes 'k' (0x6B); the state of Shift is not consulted.
    if (key >= 'A' && key <= 'Z')
        typed = key - 'A' + 'a';
    else if ((key >= '0' && key <= '9') || key == VK_SPACE || key == VK_RETURN || key == VK_ESCAPE ||
             key == VK_TAB || key == VK_BACK)
        typed = key;
    else
        return FALSE;
    // Goes to the back of the queue, behind messages that are already waiting.
    return PostMessageA(msg->hwnd, WM_CHAR, typed, msg->lParam);
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (msg == nullptr || msg->hwnd == nullptr)
        return 0;

    if (msg->message == WM_TIMER && msg->lParam != 0)
    {
        // Only a procedure that was armed with the timer is ever called, so a
        // posted WM_TIMER cannot jump to an arbitrary address.
        TIMERPROC proc = nullptr;
        {
            QueueState& state = State();
            std::lock_guard lock(state.mutex);
            for (const Timer& timer : state.timers)
            {
                if (timer.hwnd == msg->hwnd && timer.idEvent == msg->wParam &&
                    reinterpret_cast<LPARAM>(timer.proc) == msg->lParam)
                    proc = timer.proc;
            }
        }
        if (proc == nullptr)
            return 0;
        // Called after the lock is released, so the procedure may re-arm or kill its own timer. If
        // the timer was killed or given another procedure since the message was taken, the search
        // above finds nothing.
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode)
{
    // Queued like any other message, so those posted earlier come out first. The exit code is then
    // in the wParam of the message with which GetMessageA returned FALSE.
    PostMessageA(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapseMs, TIMERPROC timerProc)
{
    QueueState& state = State();
    std::lock_guard lock(state.mutex);
    if (hwnd == nullptr || !IsKnownWindowLocked(state, hwnd))
        return 0;

    // A period of 0 would leave the timer permanently due.
    const Milliseconds elapse(std::max<UINT>(elapseMs, 1));
    const Clock::time_point due = Clock::now() + elapse;
    auto existing =
        std::find_if(state.timers.begin(), state.timers.end(),
                     [&](const Timer& timer) { return timer.hwnd == hwnd && timer.idEvent == idEvent; });
    // Re-arming replaces the period, procedure and due time, so a window has at most one timer per
    // id.
    if (existing != state.timers.end())
        *existing = Timer{hwnd, idEvent, elapse, timerProc, due};
    else
        state.timers.push_back(Timer{hwnd, idEvent, elapse, timerProc, due});
    // A thread already asleep may have to wake sooner for this timer, so it must work out its wait
    // again.
    WakeLocked(state);
    // 0 means failure, so timer 0 reports 1, though it is still stored, and killed, under id 0.
    return idEvent != 0 ? idEvent : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR idEvent)
{
    QueueState& state = State();
    std::lock_guard lock(state.mutex);
    // Ticks are built when the queue is examined, not stored in advance, so dropping the entry is
    // enough to stop them.
    const size_t removed = std::erase_if(state.timers, [&](const Timer& timer)
                                         { return timer.hwnd == hwnd && timer.idEvent == idEvent; });
    return removed != 0 ? TRUE : FALSE;
}

IMessagePump* SetMessagePump(IMessagePump* pump)
{
    QueueState& state = State();
    // WakeLocked holds the same lock, so once this returns no other thread is still inside the old
    // pump's Wake.
    std::lock_guard lock(state.mutex);
    IMessagePump* previous = state.pump;
    state.pump = pump;
    state.pumpThread = std::this_thread::get_id();
    return previous;
}
