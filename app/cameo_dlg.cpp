#include "app/cameo_dlg.h"

#include "app/cameo_resources.h"
#include "app/presentation_title.h"
#include "codec/celp_decoder.h"
#include "platform/stop_request.h"
#include "platform/tick.h"
#include "platform/ui/resources.h"

#include <cassert>

namespace
{

constexpr int kToolTipDelayMs = 250;
constexpr DWORD kStopGraceMs = 100;
// How often the window looks whether the voice worker is done.
constexpr UINT kVoiceTimerMs = 10;

} // namespace

CCameoDlg::CCameoDlg(CWnd* pParent)
    : CDialog(IDD_CAMEOAPP_DIALOG, pParent), m_pToolTip(nullptr), m_canvasImage{}, m_faceImage{},
      m_nAnimSize(0), m_pAnimData(nullptr), m_nExpressionSize(0), m_pExpressions(nullptr), m_nComicSize(0),
      m_pComics(nullptr), m_pCmdInfo(nullptr), m_hIcon(LoadIconResource(IDR_MAINFRAME))
{
}

CCameoDlg::~CCameoDlg()
{
    delete m_pToolTip;
    JoinVoiceWorker();
    // A presentation loaded for a window that never opened is released
    // here; after OnDestroy this finds nothing left.
    ReleasePresentation();
}

BOOL CCameoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Voice tracks are decoded while the script loads; a table that fails
    // to build only makes CELP tracks fail.
    CelpBuildPitchTable();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    InitPlayer();
    return TRUE;
}

BOOL CCameoDlg::InitPlayer()
{
    assert(m_pCmdInfo != nullptr);

    m_pToolTip = new CToolTipCtrl;
    if (m_pToolTip->Create(this, 0))
        m_pToolTip->SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, kToolTipDelayMs);

    m_api.CreatePlayer(this, 0, 1);
    m_api.SetParameter(&m_pCmdInfo->m_param);
    m_api.SetToolTip(m_pToolTip);
    m_api.SetFrame(m_pCmdInfo->m_szFramePath);
    m_api.SetViewOptions(m_pCmdInfo->m_viewOptions);
    SetWindowText(PresentationTitle(m_pCmdInfo->m_szModelPath, m_pCmdInfo->m_szScriptPath).c_str());

    LoadStringResource(IDS_LINK_TEMPLATE, m_api.m_strLinkTemplate);
    const char* pszUrl = m_pCmdInfo->m_param.pszUrl;
    if (pszUrl != nullptr && pszUrl[0] != '\0')
        m_pToolTip->SendMessage(TTM_ACTIVATE, TRUE);

    if (!m_bPresentationLoaded)
        LoadPresentation();

    SuspendPlayer();
    m_player.Initialize(1);
    m_api.AttachPlayerObject(&m_player);
    m_api.ShowWindow(kSwShow);

    m_events.m_pOwner = this;
    m_api.RegistEventInterface(&m_events);

    FeedPlayer();
    ApplyCropFile();

    m_api.FinalInitialize();
    if (m_bVoiceDeferred)
    {
        StartVoiceWorker();
        SetTimer(kVoiceTimerId, kVoiceTimerMs, nullptr);
    }
    return TRUE;
}

void CCameoDlg::SuspendPlayer()
{
    m_player.SetPlayerProperty(kPlayerPropSuspend, 1, 0);
    m_player.StartSync(0);
    m_player.EndSync(0);
}

void CCameoDlg::ResumePlayer()
{
    m_player.SetPlayerProperty(kPlayerPropSuspend, 0, 0);
}

void CCameoDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kVoiceTimerId)
    {
        if (m_bVoiceDecoded.load())
        {
            KillTimer(kVoiceTimerId);
            FinishVoiceWorker();
        }
        return;
    }
    // The frame player arms timer 0 when playback is to begin; it fires once.
    KillTimer(kStartTimerId);
    if (m_player.IsPlaying() == 0)
        m_api.Play();
    CDialog::OnTimer(nIDEvent);
}

void CCameoDlg::OnOK()
{
    // Enter never closes the window.
}

void CCameoDlg::OnCancel()
{
    m_api.Stop();
    if (m_api.IsPlaying() != 0)
    {
        // Give playback a moment to end, and close once more afterwards.
        Sleep(kStopGraceMs);
        PostMessage(WM_CLOSE);
    }
    m_api.DetachPlayerObject();
    CDialog::OnCancel();
}

void CCameoDlg::OnClose()
{
    OnCancel();
}

void CCameoDlg::OnDestroy()
{
    if (m_voiceWorker.joinable() && StopRequested())
        m_bStoppedWhileLoading = true;
    JoinVoiceWorker();
    SuspendPlayer();
    m_api.RegistEventInterface(nullptr);
    CDialog::OnDestroy();
    m_player.Finalize();
    // Only now does the player use none of the content any more.
    ReleasePresentation();
}

BOOL CCameoDlg::PreTranslateMessage(MSG* pMsg)
{
    if (m_pToolTip != nullptr)
        m_pToolTip->SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg));
    return CDialog::PreTranslateMessage(pMsg);
}

void CCameoDlg::OnPaint()
{
    if (!IsIconic())
    {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    const int x = (rect.Width() - cxIcon + 1) / 2;
    const int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CCameoDlg::OnQueryDragIcon()
{
    return m_hIcon;
}
