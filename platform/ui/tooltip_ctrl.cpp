/*
 * Holds the state of a tooltip and draws nothing. Its setters can be called directly or reached
 * through TTM_ messages, which WindowProc unpacks into the same calls. Relayed mouse messages
 * update the last position and tick, from which the drawing side can tell how long the pointer has
 * rested.
 */
#include "platform/ui/tooltip_ctrl.h"

CToolTipCtrl::~CToolTipCtrl() = default;

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    (void)dwStyle;
    // A control that already has a handle is refused, so Create cannot move it to another parent.
    if (GetSafeHwnd() != nullptr || pParentWnd == nullptr || pParentWnd->GetSafeHwnd() == nullptr)
        return FALSE;
    Attach(nullptr, pParentWnd);
    return TRUE;
}

void CToolTipCtrl::Activate(BOOL bActivate)
{
    m_bActive = bActivate ? TRUE : FALSE;
}

void CToolTipCtrl::SetDelayTime(DWORD dwDuration, int iTime)
{
    switch (dwDuration)
    {
    case TTDT_AUTOMATIC:
    {
        // A time of 800 gives 800, 8000 and 160 ms; a negative one gives the defaults 500, 5000
        // and 100.
        const int initialMs = iTime < 0 ? kDefaultInitialMs : iTime;
        m_nInitialMs = initialMs;
        m_nAutoPopMs = 10 * initialMs;
        m_nReshowMs = initialMs / 5;
        break;
    }
    case TTDT_INITIAL:
        m_nInitialMs = iTime < 0 ? kDefaultInitialMs : iTime;
        break;
    case TTDT_AUTOPOP:
        m_nAutoPopMs = iTime < 0 ? 10 * kDefaultInitialMs : iTime;
        break;
    case TTDT_RESHOW:
        m_nReshowMs = iTime < 0 ? kDefaultInitialMs / 5 : iTime;
        break;
    default:
        break;
    }
}

int CToolTipCtrl::GetDelayTime(DWORD dwDuration) const
{
    switch (dwDuration)
    {
    case TTDT_INITIAL:
        return m_nInitialMs;
    case TTDT_AUTOPOP:
        return m_nAutoPopMs;
    case TTDT_RESHOW:
        return m_nReshowMs;
    // TTDT_AUTOMATIC ends here too, since it stands for three times and not one.
    default:
        return 0;
    }
}

void CToolTipCtrl::UpdateTipText(const char* text)
{
    m_strText = text != nullptr ? text : "";
}

void CToolTipCtrl::RelayEvent(const MSG* msg)
{
    // Messages outside this range of mouse moves and button messages leave the position and tick
    // alone, so a key press does not restart the rest time.
    if (msg == nullptr || msg->message < WM_MOUSEMOVE || msg->message > WM_RBUTTONUP)
        return;
    m_ptLast = POINT{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
    m_dwLastTick = msg->time;
    m_bPointerSeen = TRUE;
}

LRESULT CToolTipCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case TTM_ACTIVATE:
        Activate(wParam != 0 ? TRUE : FALSE);
        return 0;
    // A low word of 0x01F4 is 500 ms; 0xFFFF is read as -1.
    case TTM_SETDELAYTIME:
        // The time is the signed low word; a negative one restores the default.
        SetDelayTime(static_cast<DWORD>(wParam),
                     static_cast<int16_t>(static_cast<uint32_t>(lParam) & 0xFFFFu));
        return 0;
    case TTM_RELAYEVENT:
        RelayEvent(reinterpret_cast<const MSG*>(lParam));
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}
