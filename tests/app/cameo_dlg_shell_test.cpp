#include "app/cameo_resources.h"
#include "codec/delta_codec_params.h"
#include "codec/delta_voice_decoder.h"
#include "platform/ui/resources.h"
#include "render/wave_duration.h"
#include "tests/app/cameo_dlg_harness.h"
#include "tests/fixtures/scoped_tmpdir.h"
#include "tests/fixtures/sdl_events.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

constexpr UINT_PTR kEndTimerId = 7;
constexpr UINT kEndTimerMs = 300;
// CELP frames of 18 bytes, 30 ms each: about a second and a half of voice.
constexpr size_t kCelpVoiceBytes = 18 * 50;

// The player dialog run modally on the offscreen video driver, with hooks
// after its initialisation and on its timers.
class CShellDlg : public CCameoDlgHarness
{
public:
    explicit CShellDlg(CCameoCommandLineInfo* info) { m_pCmdInfo = info; }

    BOOL OnInitDialog() override
    {
        const BOOL bResult = CCameoDlgHarness::OnInitDialog();
        if (m_onInit)
            m_onInit();
        return bResult;
    }

    void Push(const SDL_Event& event) const { PushToWindow(GetSdlWindow(), event); }

    std::function<void()> m_onInit;
    // Called after the dialog's own handling of a timer; the end timer of
    // a test is not passed to the dialog.
    std::function<void(UINT_PTR)> m_onTimer;

protected:
    void OnTimer(UINT_PTR nIDEvent) override
    {
        if (nIDEvent != kEndTimerId)
            CCameoDlgHarness::OnTimer(nIDEvent);
        if (nIDEvent == kVoiceTimerId)
            return;
        if (m_onTimer)
            m_onTimer(nIDEvent);
    }
};

TEST(PlayerDialogTest, InitialisesTheWindowAndClosesOnEscapeWithoutFiles)
{
    CCameoCommandLineInfo info;
    info.ParseParam("skin.pak", FALSE, TRUE);
    CShellDlg dlg(&info);
    HICON icon = LoadIconResource(IDR_MAINFRAME);
    std::string linkTemplate;
    ASSERT_TRUE(LoadStringResource(IDS_LINK_TEMPLATE, linkTemplate));
    dlg.m_onInit = [&]
    {
        EXPECT_EQ(dlg.m_api.m_strLinkTemplate, linkTemplate);
        EXPECT_EQ(dlg.m_api.GetSkinPath(), "skin.pak");
        EXPECT_EQ(dlg.m_hIcon, icon);
        EXPECT_EQ(dlg.GetIcon(TRUE), icon);
        EXPECT_EQ(dlg.GetIcon(FALSE), icon);
        EXPECT_EQ(dlg.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(icon));
        ASSERT_NE(dlg.m_pToolTip, nullptr);
        EXPECT_NE(dlg.m_pToolTip->GetSafeHwnd(), nullptr);
        EXPECT_EQ(dlg.m_pToolTip->GetDelayTime(TTDT_INITIAL), 250);
        EXPECT_TRUE(dlg.m_player.IsInitialized());
        EXPECT_FALSE(dlg.m_player.IsPlaying());
        dlg.Push(PointerAt(SDL_MOUSEMOTION, 12, 34));
        dlg.Push(KeyDown(SDLK_ESCAPE));
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Pointer messages reached the tooltip on their way to the window.
    ASSERT_TRUE(dlg.m_pToolTip->HasPointerActivity());
    EXPECT_EQ(dlg.m_pToolTip->GetLastPointerPos().x, 12);
    EXPECT_EQ(dlg.m_pToolTip->GetLastPointerPos().y, 34);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(dlg.m_player.IsInitialized());
    EXPECT_EQ(dlg.m_canvasImage.pPixels, nullptr);
}

TEST(PlayerDialogTest, TooltipIsActivatedOnlyForANonEmptyLinkText)
{
    struct Case
    {
        const char* name;
        const char* flag; // null: no link flag
        bool bActive;
    };
    const Case cases[] = {
        {"no link", nullptr, false},
        {"empty link text", "url:", false},
        {"link text", "url:example", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CCameoCommandLineInfo info;
        if (c.flag != nullptr)
            info.ParseParam(c.flag, TRUE, TRUE);
        CShellDlg dlg(&info);
        bool bActive = !c.bActive;
        dlg.m_onInit = [&]
        {
            bActive = dlg.m_pToolTip->IsActive();
            dlg.Push(KeyDown(SDLK_ESCAPE));
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(bActive, c.bActive);
    }
}

TEST(PlayerDialogTest, EnterDoesNotCloseTheWindow)
{
    CCameoCommandLineInfo info;
    CShellDlg dlg(&info);
    dlg.m_onInit = [&]
    {
        dlg.Push(KeyDown(SDLK_RETURN));
        dlg.Push(KeyDown(SDLK_ESCAPE));
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// With the play flag the frame player arms timer 0; the dialog kills it on
// the first tick and starts playback. A second timer message finds the
// player playing and leaves it so; Escape then stops and closes.
TEST(PlayerDialogTest, PlayFlagStartsPlaybackOnceAndEscapeStopsIt)
{
    ScopedTmpDir tmp;
    CChunkFileWriter script("xs0");
    script.AddVoice(2, ByteVector(kCelpVoiceBytes, 0x5A));
    CCameoCommandLineInfo info;
    FillCommandLine(info, {.script = script.Save(tmp.Path() + "/s.vxs")});
    info.ParseParam("play", TRUE, TRUE);

    CShellDlg dlg(&info);
    std::vector<UINT_PTR> ticks;
    std::vector<int> playing;
    dlg.m_onTimer = [&](UINT_PTR id)
    {
        ticks.push_back(id);
        playing.push_back(dlg.m_player.IsPlaying());
        if (ticks.size() == 1)
        {
            dlg.PostMessage(WM_TIMER, 0);
            // Long enough for more ticks of timer 0 had it lived.
            dlg.SetTimer(kEndTimerId, kEndTimerMs, nullptr);
        }
        if (id == kEndTimerId)
        {
            dlg.KillTimer(kEndTimerId);
            dlg.Push(KeyDown(SDLK_ESCAPE));
        }
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(ticks, (std::vector<UINT_PTR>{0, 0, kEndTimerId}));
    EXPECT_EQ(playing, (std::vector<int>{1, 1, 1}));
    EXPECT_FALSE(dlg.m_player.IsPlaying());
}

// A long voice decodes after the window opened: the window shows, and
// -play's start (asked for while the voice still decodes) waits for the
// voice and then plays it.
TEST(PlayerDialogTest, TheWindowShowsWhileALongVoiceDecodesAndPlayStartsWhenItIsIn)
{
    // Three minutes of voice each, out of no data: tens of milliseconds of
    // decoding, well past the start timer's delay.
    DeltaCodecParams params{};
    params.sampleRate = 48000;
    params.codeBits = 1;
    params.outputBits = 8;
    params.sampleCount = kMaxDeltaSampleCount;
    ByteVector record(sizeof(params));
    std::memcpy(record.data(), &params, sizeof(params));
    ScopedTmpDir tmp;
    CChunkFileWriter script("xs0");
    for (int i = 0; i < 12; ++i)
        script.AddVoice(1, {}, record);
    CCameoCommandLineInfo info;
    FillCommandLine(info, {.script = script.Save(tmp.Path() + "/long.vxs")});
    info.ParseParam("play", TRUE, TRUE);

    CShellDlg dlg(&info);
    bool bPendingAtShow = false;
    uint32_t nPendingDurationMs = 0;
    int nPlayingAtStart = -1;
    dlg.m_onInit = [&]
    {
        bPendingAtShow = dlg.m_player.IsAudioPending() && !dlg.m_bVoiceDecoded.load();
        nPendingDurationMs = dlg.m_player.GetDurationMs();
        dlg.SetTimer(kEndTimerId, 20, nullptr);
    };
    dlg.m_onTimer = [&](UINT_PTR id)
    {
        if (id == 0)
            nPlayingAtStart = dlg.m_player.IsPlaying();
        if (id == kEndTimerId && dlg.m_player.IsPlaying() != 0)
        {
            dlg.KillTimer(kEndTimerId);
            dlg.Push(KeyDown(SDLK_ESCAPE));
        }
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(bPendingAtShow);
    EXPECT_GT(nPendingDurationMs, 0u);
    EXPECT_EQ(nPendingDurationMs, WaveDurationMs(&dlg.m_store.tracks.voiceWave));
    EXPECT_EQ(nPlayingAtStart, 0) << "the start came before the voice";
    EXPECT_FALSE(dlg.LoadFailed());
}

} // namespace
