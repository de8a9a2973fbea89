/*
 * Drives the message queue through its public calls: posting, filtered peeking, dispatching,
 * timers, waiting and the installable pump. Messages go from PostMessageA or a due timer into
 * PeekMessageA or GetMessageA, and from there through DispatchMessageA to the WindowProc of a
 * registered target, which records them. The queue outlives a single test, so the fixture drains
 * it first and each window unregisters itself on destruction. Tests with timers use intervals of 1
 * ms and sleep for 5 when a tick has to be due.
 */
#include "platform/message_queue.h"
#include "platform/tick.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{

struct Received
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A window that records what reaches its WindowProc; retiring it on
// destruction drops its queued messages and timers between tests.
class RecordingWindow : public IMessageTarget
{
public:
    RecordingWindow() : m_hwnd(RegisterWindowTarget(this)) {}
    ~RecordingWindow() { UnregisterWindowTarget(m_hwnd); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        m_received.push_back({message, wParam, lParam});
        // The result names the message that was handled and cannot be mistaken for the 0 that a
        // retired window gives.
        return static_cast<LRESULT>(message) + 1000;
    }

    HWND m_hwnd;
    std::vector<Received> m_received;
};

class MessageQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MSG msg;
        // A null window and the range 0 to 0 match everything, so this runs until nothing is left
        // from an earlier test.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }
};

TEST_F(MessageQueueTest, PostedMessagesComeOutInOrderAndNoRemoveLeavesThem)
{
    RecordingWindow window;
    ASSERT_TRUE(PostMessageA(window.m_hwnd, WM_USER + 1, 11, 111));
    ASSERT_TRUE(PostMessageA(window.m_hwnd, WM_USER + 2, 22, 222));
    ASSERT_TRUE(PostMessageA(window.m_hwnd, WM_USER + 3, 33, 333));

    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);

    for (UINT i = 1; i <= 3; ++i)
    {
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.hwnd, window.m_hwnd);
        EXPECT_EQ(msg.message, WM_USER + i);
        // The values scale with the order of posting, so the second message has to bring 22 and
        // 222; a swap or a mixed-up field shows at once.
        EXPECT_EQ(msg.wParam, 11u * i);
        EXPECT_EQ(msg.lParam, 111 * static_cast<LPARAM>(i));
    }
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, WindowAndRangeFiltersSkipOtherMessages)
{
    RecordingWindow first;
    RecordingWindow second;
    PostMessageA(first.m_hwnd, WM_USER, 1, 0);
    PostMessageA(second.m_hwnd, WM_USER, 2, 0);
    PostMessageA(first.m_hwnd, WM_CLOSE, 3, 0);

    MSG msg{};
    // The window filter passes over the older message 1 without removing it. The next peek does
    // the same through the range WM_CLOSE to WM_CLOSE, and message 1 comes out last.
    ASSERT_TRUE(PeekMessageA(&msg, second.m_hwnd, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, DispatchAndSendReachTheRegisteredWindowOnly)
{
    RecordingWindow window;
    PostMessageA(window.m_hwnd, WM_USER + 5, 7, 8);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessageA(&msg), static_cast<LRESULT>(WM_USER + 5 + 1000));
    // SendMessageA calls the WindowProc directly and returns its result, so nothing has to be
    // peeked for it.
    EXPECT_EQ(SendMessageA(window.m_hwnd, WM_PAINT, 1, 2), static_cast<LRESULT>(WM_PAINT + 1000));

    ASSERT_EQ(window.m_received.size(), 2u);
    EXPECT_EQ(window.m_received[0].message, WM_USER + 5u);
    EXPECT_EQ(window.m_received[0].wParam, 7u);
    EXPECT_EQ(window.m_received[0].lParam, 8);
    EXPECT_EQ(window.m_received[1].message, WM_PAINT);
}

TEST_F(MessageQueueTest, RetiredWindowLosesItsMessagesAndTimersAndRefusesNewOnes)
{
    HWND stale = nullptr;
    {
        RecordingWindow window;
        stale = window.m_hwnd;
        PostMessageA(stale, WM_USER, 0, 0);
        SetTimer(stale, 4, 1, nullptr);
        // Makes the 1 ms timer due while the window still exists, so that retiring it has both a
        // queued message and a waiting tick to drop.
        Sleep(5);
    }
    EXPECT_FALSE(IsWindow(stale));
    EXPECT_FALSE(PostMessageA(stale, WM_USER, 0, 0));
    EXPECT_EQ(SetTimer(stale, 4, 1, nullptr), 0u);
    EXPECT_EQ(SendMessageA(stale, WM_USER, 0, 0), 0);

    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // A message built by hand with the old handle stands for one that was peeked before the window
    // went away. Dispatching it must do nothing and give 0.
    msg = MSG{stale, WM_USER, 0, 0, 0, {0, 0}};
    EXPECT_EQ(DispatchMessageA(&msg), 0);

    RecordingWindow fresh;
    // A new window must not get the old handle back at once, or messages meant for the old window
    // would reach it.
    EXPECT_NE(fresh.m_hwnd, stale);
}

TEST_F(MessageQueueTest, TimerDeliversItsIdUntilKilled)
{
    RecordingWindow window;
    EXPECT_EQ(SetTimer(window.m_hwnd, 9, 1, nullptr), 9u);
    // An id of 0 cannot be returned as it is, because 0 means failure. The interval of 1000000 ms
    // keeps this timer from firing during the test, even in the waits at its end.
    EXPECT_EQ(SetTimer(window.m_hwnd, 0, 1000000, nullptr), 1u) << "timer 0 still reports success";

    MSG msg{};
    for (int tick = 0; tick < 3; ++tick)
    {
        // GetMessageA blocks until the timer is due, so the loop needs no sleep. The timer repeats
        // by itself without being set again.
        ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
        EXPECT_EQ(msg.hwnd, window.m_hwnd);
        EXPECT_EQ(msg.message, WM_TIMER);
        EXPECT_EQ(msg.wParam, 9u);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(window.m_received.size(), 3u);

    // Let a tick fall due, then kill the timer: the due tick is not delivered.
    Sleep(5);
    EXPECT_TRUE(KillTimer(window.m_hwnd, 9));
    EXPECT_FALSE(KillTimer(window.m_hwnd, 9));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(WaitMessageTimeout(10));
}

TEST_F(MessageQueueTest, PostedMessagesGoBeforeDueTimersAndNoRemoveKeepsTheTick)
{
    RecordingWindow window;
    SetTimer(window.m_hwnd, 3, 1, nullptr);
    Sleep(5);
    PostMessageA(window.m_hwnd, WM_USER, 0, 0);

    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    // Looking at a tick with PM_NOREMOVE must not use it up; the next call still has to find it.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 3u);
}

// Counts the calls across threads and tests, so a test that uses it has to reset it first.
std::atomic<int> g_timerProcCalls{0};

void CountingTimerProc(HWND, UINT message, UINT_PTR idEvent, DWORD)
{
    if (message == WM_TIMER && idEvent == 6)
        ++g_timerProcCalls;
}

TEST_F(MessageQueueTest, TimerProcIsCalledOnlyWhenArmedWithTheTimer)
{
    RecordingWindow window;
    g_timerProcCalls = 0;
    SetTimer(window.m_hwnd, 6, 1, CountingTimerProc);
    MSG msg{};
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    // With a procedure armed, dispatching calls that instead of the WindowProc, which is why the
    // window has received nothing.
    DispatchMessageA(&msg);
    EXPECT_EQ(g_timerProcCalls, 1);
    EXPECT_TRUE(window.m_received.empty());

    KillTimer(window.m_hwnd, 6);
    // The message carries the right id and a function pointer in lParam, but the timer is gone.
    // The pointer alone must not lead to a call, so the count stays at 1.
    MSG forged{window.m_hwnd, WM_TIMER, 6, reinterpret_cast<LPARAM>(&CountingTimerProc), 0, {0, 0}};
    DispatchMessageA(&forged);
    EXPECT_EQ(g_timerProcCalls, 1);
}

TEST_F(MessageQueueTest, PostFromAnotherThreadWakesABlockedGetMessage)
{
    RecordingWindow window;
    std::thread poster(
        [&]
        {
            // Gives the main thread time to block in GetMessageA first. Both the post and the quit
            // then come from this thread, yet they must reach the reader on the other one.
            Sleep(20);
            PostMessageA(window.m_hwnd, WM_USER + 9, 0, 0);
            PostQuitMessage(3);
        });
    MSG msg{};
    // The checks up to the join do not stop the test on failure. An early return would destroy a
    // thread that is still joinable and end the process.
    EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 9u);
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    poster.join();
}

TEST_F(MessageQueueTest, TranslateTurnsCharacterKeysIntoWmChar)
{
    RecordingWindow window;
    struct Case
    {
        WPARAM key;
        WPARAM typed; // 0: no WM_CHAR
    };
    // The key code of a letter is its capital, and without Shift it types the small one. An arrow
    // key types nothing, so TranslateMessage returns FALSE for it.
    const Case cases[] = {{'A', 'a'}, {'7', '7'}, {VK_SPACE, ' '}, {VK_ESCAPE, 0x1B}, {VK_LEFT, 0}};
    for (const Case& c : cases)
    {
        MSG keyDown{window.m_hwnd, WM_KEYDOWN, c.key, 0, 0, {0, 0}};
        EXPECT_EQ(TranslateMessage(&keyDown), c.typed != 0 ? TRUE : FALSE) << c.key;
        MSG msg{};
        if (c.typed != 0)
        {
            ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
            EXPECT_EQ(msg.message, WM_CHAR);
            EXPECT_EQ(msg.wParam, c.typed);
        }
        // The key message itself was never posted, so after the one WM_CHAR the queue has to be
        // empty.
        EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    }
}

// A window-system side that delivers one scripted message per Pump and
// counts wakes.
class ScriptedPump : public IMessagePump
{
public:
    void Pump() override
    {
        ++m_nPumps;
        if (m_nPending > 0)
        {
            --m_nPending;
            PostMessageA(m_hwnd, WM_USER + 20, 0, 0);
        }
    }
    // Notes the timeout and pumps once without sleeping, so a test that asks for a wait of a
    // minute still ends at once.
    void Wait(DWORD timeoutMs) override
    {
        ++m_nWaits;
        m_lastWaitMs = timeoutMs;
        Pump();
    }
    void Wake() override { ++m_nWakes; }

    HWND m_hwnd = nullptr;
    int m_nPending = 0;
    int m_nPumps = 0;
    int m_nWaits = 0;
    // Atomic because Wake can be called from the thread that posts, while the test reads the count
    // on its own.
    std::atomic<int> m_nWakes{0};
    DWORD m_lastWaitMs = 0;
};

TEST_F(MessageQueueTest, InstalledPumpFeedsPeekAndWaitAndIsWokenByPosts)
{
    RecordingWindow window;
    ScriptedPump pump;
    pump.m_hwnd = window.m_hwnd;
    IMessagePump* previous = SetMessagePump(&pump);

    // The queue is empty, so the peek succeeds only if it calls Pump before it looks.
    pump.m_nPending = 1;
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 20u);

    // The wait is capped by the next timer, and input from the pump ends it.
    SetTimer(window.m_hwnd, 1, 60000, nullptr);
    pump.m_nPending = 1;
    EXPECT_TRUE(WaitMessageTimeout(INFINITE));
    EXPECT_GE(pump.m_nWaits, 1);
    EXPECT_GT(pump.m_lastWaitMs, 0u);
    // INFINITE was asked for, but the timer set just before is due in at most 60000 ms, and the
    // pump must not be told to sleep beyond that.
    EXPECT_LE(pump.m_lastWaitMs, 60000u);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

    // The posts made from inside Pump may have counted as wakes already, so only the growth after
    // this point matters.
    const int wakesBefore = pump.m_nWakes;
    std::thread([&] { PostMessageA(window.m_hwnd, WM_USER, 0, 0); }).join();
    EXPECT_GT(pump.m_nWakes, wakesBefore);

    // The pump is a local object and has to be taken out before it is destroyed. The returned
    // pointer shows that it was still the installed one.
    EXPECT_EQ(SetMessagePump(previous), &pump);
}

} // namespace
