// Tooltip control. It has no SDL window of its own: it keeps its text, delay
// times, active state and the pointer activity relayed to it, and whoever
// draws the parent window (the frame player) shows the tip from them. It
// starts inactive: only an activated tooltip is shown.
#pragma once

#include "platform/ui/wnd.h"

#include <string>

inline constexpr UINT TTM_ACTIVATE = WM_USER + 1;     // wParam TRUE/FALSE
inline constexpr UINT TTM_SETDELAYTIME = WM_USER + 3; // wParam TTDT_*, lParam ms
inline constexpr UINT TTM_RELAYEVENT = WM_USER + 7;   // lParam MSG*

inline constexpr WPARAM TTDT_AUTOMATIC = 0;
inline constexpr WPARAM TTDT_RESHOW = 1;
inline constexpr WPARAM TTDT_AUTOPOP = 2;
inline constexpr WPARAM TTDT_INITIAL = 3;

class CToolTipCtrl : public CWnd
{
public:
    CToolTipCtrl() = default;
    ~CToolTipCtrl() override;

    // FALSE when the parent has no window.
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);

    void Activate(BOOL bActivate);
    // TTDT_AUTOMATIC sets initial = ms, autopop = 10 * ms, reshow = ms / 5.
    void SetDelayTime(DWORD dwDuration, int iTime);
    int GetDelayTime(DWORD dwDuration) const;
    void UpdateTipText(const char* text);
    void RelayEvent(const MSG* msg);

    BOOL IsActive() const { return m_bActive; }
    const std::string& GetText() const { return m_strText; }
    // Last pointer position relayed (client coordinates) and its tick; a tip
    // is due once the pointer has rested for the initial delay.
    POINT GetLastPointerPos() const { return m_ptLast; }
    DWORD GetLastPointerTick() const { return m_dwLastTick; }
    BOOL HasPointerActivity() const { return m_bPointerSeen; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static constexpr int kDefaultInitialMs = 500;

    std::string m_strText;
    BOOL m_bActive = FALSE;
    int m_nInitialMs = kDefaultInitialMs;
    int m_nAutoPopMs = 10 * kDefaultInitialMs;
    int m_nReshowMs = kDefaultInitialMs / 5;
    POINT m_ptLast{0, 0};
    DWORD m_dwLastTick = 0;
    BOOL m_bPointerSeen = FALSE;
};
