/*
 * Checks the state a tooltip control keeps: its delays, activation, text and last pointer
 * position. A dialog creates and sets up the tooltip during init and queues one mouse move, which
 * its message filter relays to the tooltip before ending the loop. The results are read from the
 * control after DoModal returns.
 */
#include "platform/ui/dialog.h"
#include "platform/ui/tooltip_ctrl.h"
#include "tests/fixtures/sdl_events.h"
#include "tests/fixtures/test_resources.h"

#include <gtest/gtest.h>

namespace
{

// Relays the pointer messages of its loop to its tooltip, as the player
// dialog does, and ends at the first mouse move.
class CTooltipDialog : public CDialog
{
public:
    CTooltipDialog() : CDialog(kTestDialogId) {}

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_bCreated = m_toolTip.Create(this, 0);
        m_toolTip.SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, 250);
        m_toolTip.SendMessage(TTM_ACTIVATE, TRUE);
        m_toolTip.UpdateTipText("https://example.invalid/");

        PushToWindow(GetSdlWindow(), PointerAt(SDL_MOUSEMOTION, 40, 50));
        return TRUE;
    }

    BOOL PreTranslateMessage(MSG* msg) override
    {
        // Relayed before the base class sees the message, and sent, not posted, because the
        // pointer to msg is good only during this call.
        m_toolTip.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
        if (msg->message == WM_MOUSEMOVE)
            EndDialog(IDOK);
        return CDialog::PreTranslateMessage(msg);
    }

    CToolTipCtrl m_toolTip;
    BOOL m_bCreated = FALSE;
};

TEST(UiTooltipTest, KeepsDelayActivationTextAndRelayedPointer)
{
    CTooltipDialog dialog;
    ASSERT_EQ(dialog.DoModal(), IDOK);
    const CToolTipCtrl& tip = dialog.m_toolTip;
    EXPECT_TRUE(dialog.m_bCreated);
    EXPECT_TRUE(tip.IsActive());
    EXPECT_EQ(tip.GetText(), "https://example.invalid/");
    // One automatic delay sets all three: 250 to appear, ten times that, 2500, to stay, and a
    // fifth, 50, to reappear.
    EXPECT_EQ(tip.GetDelayTime(TTDT_INITIAL), 250);
    EXPECT_EQ(tip.GetDelayTime(TTDT_AUTOPOP), 2500);
    EXPECT_EQ(tip.GetDelayTime(TTDT_RESHOW), 50);
    ASSERT_TRUE(tip.HasPointerActivity());
    EXPECT_EQ(tip.GetLastPointerPos().x, 40);
    EXPECT_EQ(tip.GetLastPointerPos().y, 50);
}

TEST(UiTooltipTest, StartsInactiveAndNeedsAParentWindow)
{
    CToolTipCtrl tip;
    EXPECT_FALSE(tip.IsActive());
    EXPECT_FALSE(tip.Create(nullptr, 0));
    CDialog notRunning(kTestDialogId);
    // The dialog object exists, but without DoModal it has no window to serve as parent.
    EXPECT_FALSE(tip.Create(&notRunning, 0));
    EXPECT_EQ(tip.GetSafeHwnd(), nullptr);

    // Only pointer messages count as activity; a negative delay restores the default.
    MSG timer{nullptr, WM_TIMER, 0, MAKELPARAM(1, 2), 5, {0, 0}};
    tip.RelayEvent(&timer);
    EXPECT_FALSE(tip.HasPointerActivity());
    tip.SetDelayTime(TTDT_INITIAL, 100);
    tip.SetDelayTime(TTDT_INITIAL, -1);
    EXPECT_EQ(tip.GetDelayTime(TTDT_INITIAL), 500);
}

} // namespace
