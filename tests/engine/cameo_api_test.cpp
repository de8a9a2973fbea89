/*
 * Drives the engine's window API from inside a real modal dialog and checks timers, window size,
 * playback events, input and the link tip. A test fills the dialog's public fields before DoModal,
 * since initialisation reads them to set up the player. It then works through three hooks: one
 * before the final initialisation, one right after it, and one on timer ticks. Calling EndDialog
 * with IDOK signals that the expected state was reached, and the counters kept by the dialog and
 * its event sink are compared afterwards.
 */
#include "engine/vx_cameo_api.h"
#include "platform/tick.h"
#include "platform/ui/dialog.h"
#include "tests/fixtures/test_resources.h"
#include "tests/engine/scoped_env.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr UINT_PTR kStepTimer = 7;
// Ends a dialog whose test never reaches its own EndDialog. The result is then kGaveUp instead of
// IDOK, so the DoModal assertion fails rather than the run hanging.
constexpr UINT_PTR kGiveUpTimer = 8;
constexpr UINT kGiveUpMs = 5000;
constexpr int kGaveUp = 99;

class CountingSink : public CVXPOEventInterface
{
public:
    void OnStart() override { ++starts; }
    void OnEvent(int32_t) override {}
    void OnEof() override { ++ends; }
    void OnPause() override { ++pauses; }

    int starts = 0;
    int ends = 0;
    int pauses = 0;
};

// The player dialog's engine set-up in miniature: a dialog hosting the view,
// with test code run at initialisation and on each timer.
class ViewDialog : public CDialog
{
public:
    ViewDialog() : CDialog(kTestDialogId) {}

    // Creates, attaches and initialises the engine the way the player dialog
    // does, then calls onInit.
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        api.CreatePlayer(this, 0, 1);
        api.SetParameter(&param);
        api.m_strLinkTemplate = linkTemplate;
        player.Initialize(1);
        api.AttachPlayerObject(&player);
        api.ShowWindow(kSwShow);
        api.RegistEventInterface(&sink);
        // Null pixels mean the test gave no face, so the player gets no model; the canvas and the
        // voice are optional in the same way.
        if (face.pPixels != nullptr)
            player.SetModel(&face, nullptr, nullptr, nullptr, nullptr, nullptr);
        // The property takes the canvas address as an integer. The canvas is a member freed only
        // in the destructor, so it stays valid while the player runs.
        if (canvas.pPixels != nullptr)
            player.SetPlayerProperty(kPlayerPropCanvas, 0, reinterpret_cast<long>(&canvas));
        if (wave.HasData())
            player.SetAudio(&wave);
        // Settings that the final initialisation has to see, such as the image size, belong in
        // this hook; onInit would be too late for them.
        if (onSetup)
            onSetup(*this);
        api.FinalInitialize();
        SetTimer(kGiveUpTimer, kGiveUpMs, nullptr);
        if (onInit)
            onInit(*this);
        return TRUE;
    }

    void OnTimer(UINT_PTR id) override
    {
        // Counted before any handler runs, so a hook sees its own tick included: the first tick
        // reads 1.
        ++timerCounts[id];
        // Returns before onTimer, so a test's hook cannot replace the kGaveUp result.
        if (id == kGiveUpTimer)
        {
            EndDialog(kGaveUp);
            return;
        }
        if (id == kStartTimerId)
        {
            // Timers repeat until killed, so this makes each arming of the start timer good for
            // one playback request.
            KillTimer(kStartTimerId);
            if (!player.IsPlaying())
                api.Play();
        }
        // Runs after Play, so a hook called for the start timer can already see the start that
        // this tick caused.
        if (onTimer)
            onTimer(*this, id);
    }

    void OnDestroy() override
    {
        // The sink is detached first so that nothing raised while the player shuts down is added
        // to the counts.
        api.RegistEventInterface(nullptr);
        player.Finalize();
        CDialog::OnDestroy();
    }

    // Queues an SDL event for this window, as the window system would.
    void Push(SDL_Event event)
    {
        // Each SDL event type keeps the window id in its own member of the union, so a new kind of
        // event needs its own case here; the default leaves the id as given.
        const Uint32 id = SDL_GetWindowID(GetSdlWindow());
        switch (event.type)
        {
        case SDL_KEYDOWN:
            event.key.windowID = id;
            break;
        case SDL_MOUSEMOTION:
            event.motion.windowID = id;
            break;
        case SDL_MOUSEBUTTONDOWN:
            event.button.windowID = id;
            break;
        default:
            break;
        }
        SDL_PushEvent(&event);
    }

    ~ViewDialog() override
    {
        ImageFree(&face);
        ImageFree(&canvas);
    }

    CVXPlayerObject player;
    CVXCameoAPI api;
    CountingSink sink;
    _tmpVXCAMEOPARAM param{};
    std::string linkTemplate;
    _ZQImage face{};
    _ZQImage canvas{};
    CZQWave wave;
    std::map<UINT_PTR, int> timerCounts;
    std::function<void(ViewDialog&)> onSetup;
    std::function<void(ViewDialog&)> onInit;
    std::function<void(ViewDialog&, UINT_PTR)> onTimer;
};

// Call before DoModal, as initialisation looks at the pixels. It returns void because a fatal
// assertion leaves the function with a plain return.
void GiveFace(ViewDialog& dialog, int width, int height)
{
    ASSERT_TRUE(ImageAlloc(&dialog.face, width, height, kZQFormatBGRA));
    ASSERT_TRUE(ImageAlloc(&dialog.canvas, width, height, kZQFormatBGR));
}

// 16-bit mono silence of the given length at 8000 Hz.
void GiveVoice(ViewDialog& dialog, DWORD ms)
{
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    ASSERT_TRUE(dialog.wave.SetFormat(&format));
    // 8000 samples a second of 2 bytes each make 16 bytes a millisecond, so 100 ms takes 1600
    // bytes.
    dialog.wave.m_dwSize = ms * 16;
    ASSERT_TRUE(dialog.wave.CreateBuffer(dialog.wave.m_dwSize));
}

SDL_Event KeyDown(SDL_Keycode key)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    return event;
}

// Any type other than motion is filled in as a single left button press. The window id stays zero
// until Push sets it.
SDL_Event PointerAt(Uint32 type, int x, int y)
{
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION)
    {
        event.motion.x = x;
        event.motion.y = y;
    }
    else
    {
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = SDL_PRESSED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
    }
    return event;
}

SDL_Point PictureCentre(const CVXCameoAPI& api)
{
    const SDL_Rect rect = api.GetPictureRect();
    return {rect.x + rect.w / 2, rect.y + rect.h / 2};
}

TEST(CameoApi, ArmsTimerZeroAfterFinalInitializeOnlyWithThePlayFlag)
{
    for (const int32_t play : {0, 1})
    {
        ViewDialog dialog;
        dialog.param.bPlay = play;
        BOOL armed = FALSE;
        dialog.onInit = [&](ViewDialog& d)
        {
            // KillTimer's result serves as the probe: it tells whether the timer was pending.
            // Asking within initialisation catches it before a tick could have removed it.
            armed = d.KillTimer(kStartTimerId);
            d.EndDialog(IDOK);
        };
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(armed != FALSE, play != 0) << "bPlay " << play;
    }
}

TEST(CameoApi, SizesTheWindowToTheImageInfoElseTheFace)
{
    struct Case
    {
        int imageWidth, imageHeight, faceWidth, faceHeight;
        int width, height;
    };
    const Case cases[] = {
        {320, 240, 200, 100, 320, 240 + kViewBarHeight},
        {0, 0, 200, 100, 200, 100 + kViewBarHeight},
        {0, 0, 40, 30, 160, 30 + kViewBarHeight}, // the bar keeps a usable width
    };
    for (const Case& c : cases)
    {
        ViewDialog dialog;
        GiveFace(dialog, c.faceWidth, c.faceHeight);
        // With 320 by 240 given here, the 200 by 100 face is ignored; with 0 by 0 the face decides
        // the size.
        dialog.onSetup = [&](ViewDialog& d) { d.api.SetImageInfo(c.imageWidth, c.imageHeight); };
        int width = 0;
        int height = 0;
        dialog.onInit = [&](ViewDialog& d)
        {
            SDL_GetWindowSize(d.GetSdlWindow(), &width, &height);
            d.EndDialog(IDOK);
        };
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(width, c.width) << c.imageWidth << " " << c.faceWidth;
        EXPECT_EQ(height, c.height) << c.imageWidth << " " << c.faceWidth;
    }
}

// The first start tick plays the 100 ms voice, its end arms the start timer again, and the second
// tick brings starts to 2. The dialog closes there, before the second playback can finish, hence
// one end against two starts.
TEST(CameoApi, PlaysFromTheTimerAndStartsAgainAtTheEndWithTheLoopFlag)
{
    // SDL's dummy driver needs no sound hardware. Declared before the dialog, the setting outlasts
    // it.
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    ViewDialog dialog;
    GiveFace(dialog, 8, 8);
    GiveVoice(dialog, 100);
    dialog.param.bPlay = 1;
    dialog.param.bLoop = 1;
    dialog.onTimer = [](ViewDialog& d, UINT_PTR id)
    {
        if (id == kStartTimerId && d.sink.starts == 2)
            d.EndDialog(IDOK);
    };
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.sink.starts, 2);
    EXPECT_EQ(dialog.sink.ends, 1);
    EXPECT_EQ(dialog.timerCounts[kStartTimerId], 2);
}

// The step timer fires once per stage: press Space, click the picture, then check the pause. The
// 3000 ms voice is far longer than the 50 ms steps, so playback should not end by itself in
// between.
TEST(CameoApi, SpaceAsksForPlaybackAndAClickOnThePicturePausesIt)
{
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    ViewDialog dialog;
    GiveFace(dialog, 64, 48);
    GiveVoice(dialog, 3000);
    dialog.onInit = [](ViewDialog& d) { d.SetTimer(kStepTimer, 50, nullptr); };
    dialog.onTimer = [](ViewDialog& d, UINT_PTR id)
    {
        if (id == kStartTimerId)
        {
            // Space only leads to a start tick, so the next step is scheduled from here, once
            // playback has been requested, and not from where the key is pushed.
            d.SetTimer(kStepTimer, 50, nullptr);
            return;
        }
        if (id != kStepTimer)
            return;
        d.KillTimer(kStepTimer);
        if (d.sink.starts == 0)
        {
            // Without the play flag nothing may have fired the start timer yet, so the later start
            // is owed to the key.
            EXPECT_EQ(d.timerCounts[kStartTimerId], 0);
            d.Push(KeyDown(SDLK_SPACE));
        }
        else if (d.sink.pauses == 0)
        {
            EXPECT_TRUE(d.api.IsPlaying());
            const SDL_Point centre = PictureCentre(d.api);
            d.Push(PointerAt(SDL_MOUSEBUTTONDOWN, centre.x, centre.y));
            // The click is only queued at this point; the pause is checked a step later, after the
            // event has been handled.
            d.SetTimer(kStepTimer, 50, nullptr);
        }
        else
        {
            EXPECT_TRUE(d.player.IsPaused());
            d.EndDialog(IDOK);
        }
    };
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.sink.starts, 1);
    EXPECT_EQ(dialog.sink.pauses, 1);
}

// Only the template's own %s is replaced. The first case keeps its %d%% and also the %s and %n
// that arrive inside the address, which a printf-style call would interpret. An empty or null
// address gives empty text, not the bare template.
TEST(CameoApi, LinkTextIsThePlainSubstitutionOfTheTemplatesPercentS)
{
    struct Case
    {
        std::string linkTemplate;
        const char* url;
        std::string expected;
    };
    const Case cases[] = {
        {"http://host/count?u=%s&n=%d%%", "50% off %s %n", "http://host/count?u=50% off %s %n&n=%d%%"},
        {"http://host/%s", "", ""},
        {"http://host/%s", nullptr, ""},
    };
    for (const Case& c : cases)
    {
        CVXCameoAPI api;
        _tmpVXCAMEOPARAM param{};
        param.pszUrl = c.url;
        api.SetParameter(&param);
        api.m_strLinkTemplate = c.linkTemplate;
        EXPECT_EQ(api.GetLinkText(), c.expected) << c.linkTemplate;
    }
}

TEST(CameoApi, ShowsTheLinkTipWhenThePointerRestsOnThePicture)
{
    ViewDialog dialog;
    GiveFace(dialog, 64, 48);
    dialog.linkTemplate = "see %s";
    dialog.param.pszUrl = "100%";
    CToolTipCtrl tip;
    dialog.onSetup = [&](ViewDialog& d)
    {
        ASSERT_TRUE(tip.Create(&d));
        tip.SetDelayTime(TTDT_AUTOMATIC, 30);
        tip.Activate(TRUE);
        d.api.SetToolTip(&tip);
    };
    // Starts as true so that the check below fails if the first step never runs.
    bool shownBeforeRest = true;
    dialog.onInit = [](ViewDialog& d) { d.SetTimer(kStepTimer, 50, nullptr); };
    dialog.onTimer = [&](ViewDialog& d, UINT_PTR id)
    {
        if (id != kStepTimer)
            return;
        if (d.timerCounts[kStepTimer] == 1)
        {
            const SDL_Point centre = PictureCentre(d.api);
            d.Push(PointerAt(SDL_MOUSEMOTION, centre.x, centre.y));
            // The motion is still in the queue here, so the tip must not be showing yet.
            shownBeforeRest = d.api.IsTipShown();
        }
        else if (d.timerCounts[kStepTimer] == 4)
        {
            d.KillTimer(kStepTimer);
            d.EndDialog(d.api.IsTipShown() ? IDOK : IDCANCEL);
        }
    };
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(shownBeforeRest);
    EXPECT_EQ(tip.GetText(), "see 100%");
}

} // namespace
