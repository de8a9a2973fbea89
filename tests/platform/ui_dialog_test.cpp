/*
 * Runs real modal dialogs on a test template and checks the order in which their handlers fire. A
 * test installs hooks on the logging dialog, and its init hook then queues SDL events, posted
 * messages or timers that the modal loop delivers once init returns. Handlers append to one log,
 * which a frame listener can share, so a single comparison covers both which calls ran and their
 * order. Each dialog must be ended by a hook, an event or a signal, or DoModal would not return.
 */
#include "platform/tick.h"
#include "platform/ui/dialog.h"
#include "tests/fixtures/sdl_events.h"
#include "tests/fixtures/test_resources.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr UINT kEndMessage = WM_USER + 1;

// A dialog on template 102 whose handlers log their calls and run the hooks a
// test installs.
class CLoggingDialog : public CDialog
{
public:
    CLoggingDialog() : CDialog(kTestDialogId) {}

    std::function<void()> m_onInit;
    std::function<void(UINT_PTR)> m_onTimer;
    std::function<void(UINT, WPARAM, LPARAM)> m_onMessage;
    std::vector<std::string> m_log;
    bool m_bWindowAliveInOnDestroy = false;

    // The base runs first and the hook last, so the hook finds the window in place and its entries
    // follow "init".
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_log.push_back("init");
        if (m_onInit)
            m_onInit();
        return TRUE;
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Taken before the hook and the base see it. The poster chooses DoModal's result through
        // wParam.
        if (message == kEndMessage)
        {
            m_log.push_back("end");
            EndDialog(static_cast<int>(wParam));
            return 0;
        }
        // The hook runs ahead of the base class, so what it logs for a message comes before the
        // entries of the handlers that the message leads to.
        if (m_onMessage)
            m_onMessage(message, wParam, lParam);
        return CDialog::WindowProc(message, wParam, lParam);
    }

    // Events this window's SDL window gets, as the loop would see them.
    void Push(const SDL_Event& event) const { PushToWindow(GetSdlWindow(), event); }

protected:
    void OnOK() override
    {
        m_log.push_back("ok");
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        m_log.push_back("cancel");
        CDialog::OnCancel();
    }
    void OnClose() override
    {
        m_log.push_back("close");
        // The base handler goes on to OnCancel, which is why closing a window logs "close" and
        // then "cancel", while Escape logs only "cancel".
        CDialog::OnClose();
    }
    void OnTimer(UINT_PTR idEvent) override
    {
        if (m_onTimer)
            m_onTimer(idEvent);
        CDialog::OnTimer(idEvent);
    }
    void OnDestroy() override
    {
        m_log.push_back("destroy");
        // Sampled before the base handler runs, to show that both the window handle and the SDL
        // window are still usable in OnDestroy.
        m_bWindowAliveInOnDestroy = GetSafeHwnd() != nullptr && GetSdlWindow() != nullptr;
        CDialog::OnDestroy();
    }
};

using Log = std::vector<std::string>;

TEST(UiDialogTest, KeysAndWindowCloseMapToTheDialogHandlers)
{
    struct Case
    {
        const char* name;
        std::function<void(const CLoggingDialog&)> inject;
        INT_PTR result;
        Log log;
    };
    const Case cases[] = {
        {"Escape",
         [](const CLoggingDialog& d) { d.Push(KeyDown(SDLK_ESCAPE)); },
         IDCANCEL,
         {"init", "cancel", "destroy"}},
        {"Enter",
         [](const CLoggingDialog& d) { d.Push(KeyDown(SDLK_RETURN)); },
         IDOK,
         {"init", "ok", "destroy"}},
        {"close button",
         [](const CLoggingDialog& d) { d.Push(WindowEvent(SDL_WINDOWEVENT_CLOSE)); },
         IDCANCEL,
         {"init", "close", "cancel", "destroy"}},
    };
    for (const Case& c : cases)
    {
        CLoggingDialog dialog;
        // The event is pushed during init because the SDL window must exist by then and the loop
        // has not started reading yet.
        dialog.m_onInit = [&] { c.inject(dialog); };
        EXPECT_EQ(dialog.DoModal(), c.result) << c.name;
        EXPECT_EQ(dialog.m_log, c.log) << c.name;
    }
}

TEST(UiDialogTest, EndDialogFromAPostedMessageEndsDoModalThenDestroysTheWindow)
{
    CLoggingDialog dialog;
    HWND hwnd = nullptr;
    CRect client;
    dialog.m_onInit = [&]
    {
        // Saved here because GetSafeHwnd returns null after DoModal, and the old handle is needed
        // to check that it is dead.
        hwnd = dialog.GetSafeHwnd();
        dialog.GetClientRect(&client);
        // Posting only queues the message. It is handled after init returns, so "end" follows
        // "init" in the log.
        dialog.PostMessage(kEndMessage, 42);
    };
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_EQ(dialog.m_log, (Log{"init", "end", "destroy"}));
    EXPECT_TRUE(dialog.m_bWindowAliveInOnDestroy);
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dialog.GetSdlWindow(), nullptr);
    EXPECT_FALSE(IsWindow(hwnd));
    // Template 102 is 102 x 125 dialog units.
    EXPECT_EQ(client.Width(), 153);
    // Dialog units scale by base units of 6 x 13 pixels over 4 and 8: 102 * 6 / 4 is 153, and 125
    // * 13 / 8 is 203.125, cut to 203.
    EXPECT_EQ(client.Height(), 203);
}

TEST(UiDialogTest, EndDialogDuringInitSkipsTheLoopAndUnknownTemplateFails)
{
    CLoggingDialog dialog;
    // With the result set before the loop starts, DoModal returns 7 without pumping, yet the
    // window is still destroyed in the normal way.
    dialog.m_onInit = [&] { dialog.EndDialog(7); };
    EXPECT_EQ(dialog.DoModal(), 7);
    EXPECT_EQ(dialog.m_log, (Log{"init", "destroy"}));

    CDialog missing(999);
    // A template that cannot be found gives -1, which keeps the failure apart from the results
    // passed to EndDialog here.
    EXPECT_EQ(missing.DoModal(), -1);
}

TEST(UiDialogTest, NestedPumpDuringInitReachesTheDialogHandlers)
{
    // A converter deep inside loading dispatches one pending message per
    // block; both a posted message and a window close reach the dialog.
    CLoggingDialog dialog;
    bool bPostedSeen = false;
    dialog.m_onMessage = [&](UINT message, WPARAM, LPARAM)
    {
        if (message == WM_USER + 2)
            bPostedSeen = true;
    };
    dialog.m_onInit = [&]
    {
        dialog.PostMessage(WM_USER + 2);
        dialog.Push(WindowEvent(SDL_WINDOWEVENT_CLOSE));
        // Three entries are "init", "close" and "cancel". The cap of 1000 rounds, each sleeping 1
        // ms, turns a lost event into a failed comparison instead of a hang.
        for (int block = 0; block < 1000 && dialog.m_log.size() < 3; ++block)
        {
            MSG msg;
            // PeekMessageA returns at once when nothing is queued, so the simulated work goes on
            // between messages.
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            Sleep(1);
        }
        dialog.m_log.push_back(bPostedSeen ? "posted seen in init" : "posted missed");
    };
    // The cancel happened while init was still running. Its result holds, and the log shows that
    // the main loop added nothing before "destroy".
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_log, (Log{"init", "close", "cancel", "posted seen in init", "destroy"}));
}

TEST(UiDialogTest, TimerReachesOnTimerWithItsIdAndStopsWhenKilled)
{
    CLoggingDialog dialog;
    std::vector<UINT_PTR> ticks;
    dialog.m_onInit = [&] { dialog.SetTimer(5, 1, nullptr); };
    dialog.m_onTimer = [&](UINT_PTR id)
    {
        ticks.push_back(id);
        if (id == 5 && ticks.size() == 3)
        {
            // Timer 5 is killed from inside its own third tick. A further tick from it would show
            // up as an extra 5 before the 6.
            dialog.KillTimer(5);
            // Long enough for several more ticks of timer 5 had it lived.
            dialog.SetTimer(6, 30, nullptr);
        }
        if (id == 6)
            dialog.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(ticks, (std::vector<UINT_PTR>{5, 5, 5, 6}));
}

TEST(UiDialogTest, ShutdownSignalClosesTheRunningDialog)
{
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
    {
        CLoggingDialog dialog;
        dialog.m_onInit = [&] { dialog.SetTimer(1, 1, nullptr); };
        dialog.m_onTimer = [&](UINT_PTR)
        {
            // Stopping the timer first means the signal is raised once. Raising it from a tick,
            // not from init, makes sure the loop is already running.
            dialog.KillTimer(1);
            std::raise(signalNumber);
        };
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << signalNumber;
        EXPECT_EQ(dialog.m_log, (Log{"init", "close", "cancel", "destroy"})) << signalNumber;
    }
}

TEST(UiDialogTest, SignalWithNoDialogRunningClosesTheNextOne)
{
    CLoggingDialog first;
    first.m_onInit = [&] { first.EndDialog(IDOK); };
    first.DoModal();
    // No loop is running to act on the signal. It has to be remembered without ending the process,
    // and the next dialog still completes its init before it is closed.
    std::raise(SIGTERM);

    CLoggingDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_log, (Log{"init", "close", "cancel", "destroy"}));
}

TEST(UiDialogTest, IconsAreSetAndQueriedThroughMessages)
{
    CLoggingDialog dialog;
    HICON icon = LoadIconResource(kTestIconId);
    dialog.m_onInit = [&]
    {
        // SetIcon returns the icon it replaces, and the big and small icons are separate slots.
        // Both first calls therefore give null, and only the second big one returns the icon.
        EXPECT_EQ(dialog.SetIcon(icon, TRUE), nullptr);
        EXPECT_EQ(dialog.SetIcon(icon, FALSE), nullptr);
        EXPECT_EQ(dialog.SetIcon(icon, TRUE), icon);
        EXPECT_EQ(dialog.GetIcon(FALSE), icon);
        EXPECT_FALSE(dialog.IsIconic());
        dialog.EndDialog(IDOK);
    };
    // The hook does not run until DoModal, so this check still comes before the icon is used.
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

// Records what the dialog's loop gives a frame player.
class CRecordingListener : public IWindowEventListener
{
public:
    // The log is held by reference, so listener and dialog entries interleave in true order. It
    // must outlive the listener.
    explicit CRecordingListener(Log& log) : m_log(log) {}

    void OnWindowEvent(const SDL_Event& event) override
    {
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_SPACE)
            m_log.push_back("listener: space");
        if (event.type == SDL_MOUSEMOTION)
            m_log.push_back("listener: motion");
    }

    // The return value tells the loop when the next frame is due, or with kNoFrameDue that none is
    // until one is requested.
    DWORD OnFrame() override
    {
        ++m_nFrames;
        if (m_onFrame)
            return m_onFrame(m_nFrames);
        return kNoFrameDue;
    }

    void OnWindowDestroy() override { m_log.push_back("listener: window destroy"); }

    Log& m_log;
    int m_nFrames = 0;
    std::function<DWORD(int)> m_onFrame;
};

TEST(UiDialogTest, ListenerSeesEventsBeforeTheDialogAndIsToldOfDestroy)
{
    CLoggingDialog dialog;
    CRecordingListener listener(dialog.m_log);
    dialog.m_onMessage = [&](UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_KEYDOWN && wParam == VK_SPACE)
            dialog.m_log.push_back("dialog: space");
        if (message == WM_MOUSEMOVE)
        {
            dialog.m_log.push_back("dialog: move " + std::to_string(GET_X_LPARAM(lParam)) + "," +
                                   std::to_string(GET_Y_LPARAM(lParam)));
            dialog.EndDialog(IDOK);
        }
    };
    dialog.m_onInit = [&]
    {
        dialog.AddEventListener(&listener);
        dialog.Push(KeyDown(SDLK_SPACE));
        dialog.Push(PointerAt(SDL_MOUSEMOTION, 12, 34));
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Both SDL events reach the listener before the dialog gets the message made from the first.
    // The listener hears of the destruction only after the dialog's own OnDestroy.
    EXPECT_EQ(dialog.m_log, (Log{"init", "listener: space", "listener: motion", "dialog: space",
                                 "dialog: move 12,34", "destroy", "listener: window destroy"}));
}

TEST(UiDialogTest, FramesRunWhileDueAndAgainWhenRequestedFromAnotherThread)
{
    CLoggingDialog dialog;
    Log unused;
    CRecordingListener listener(unused);
    std::thread requester;
    listener.m_onFrame = [&](int frame) -> DWORD
    {
        if (frame < 3)
            return 5;
        if (frame == 3)
        {
            requester = std::thread(
                [&]
                {
                    // The pause lets the loop go idle with no frame due, so the fourth frame
                    // depends on RequestFrame waking it from this thread.
                    Sleep(20);
                    dialog.RequestFrame();
                });
            return kNoFrameDue;
        }
        dialog.EndDialog(IDOK);
        return kNoFrameDue;
    };
    dialog.m_onInit = [&] { dialog.AddEventListener(&listener); };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The thread refers to the dialog, and destroying a joinable std::thread terminates the
    // program, so it is joined before either goes out of scope.
    requester.join();
    // Frames 1 and 2 each ask for another, frame 3 asks for none, and the request brings frame 4,
    // which ends the dialog.
    EXPECT_EQ(listener.m_nFrames, 4);
}

} // namespace
