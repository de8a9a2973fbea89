// The frame player's keys and pointer, driven through SDL's event queue.
#include "engine/view/vx_cameo_api.h"
#include "platform/tick.h"
#include "tests/engine/view/view_dialog.h"
#include "tests/fixtures/recording_opener.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/scoped_tmpdir.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr UINT kStepMs = 60;
// How many steps a step may wait for what it needs (playback to start, a
// spawned program to finish) on a loaded machine.
constexpr int kMaxWaitSteps = 50;
constexpr DWORD kVoiceMs = 60000;

// One action on the dialog, and what must hold a step later. ready, when
// set, holds the action back until it is true.
struct Step
{
    std::function<bool(ViewDialog&)> ready;
    std::function<void(ViewDialog&)> act;
    std::function<void(ViewDialog&)> check;
};

// Runs the steps one timer tick apart, then ends the dialog with IDOK.
// A step's check runs before the next step's action.
void RunSteps(ViewDialog& dialog, std::vector<Step> steps)
{
    auto pSteps = std::make_shared<std::vector<Step>>(std::move(steps));
    auto pIndex = std::make_shared<size_t>(0);
    auto pWaited = std::make_shared<int>(0);
    auto pChecked = std::make_shared<bool>(true);
    const auto start = dialog.onInit;
    dialog.onInit = [start](ViewDialog& d)
    {
        if (start)
            start(d);
        d.SetTimer(kStepTimer, kStepMs, nullptr);
    };
    dialog.onTimer = [=](ViewDialog& d, UINT_PTR id)
    {
        if (id != kStepTimer)
            return;
        std::vector<Step>& list = *pSteps;
        if (!*pChecked)
        {
            if (list[*pIndex].check)
                list[*pIndex].check(d);
            *pChecked = true;
            ++*pIndex;
        }
        if (*pIndex == list.size())
        {
            d.EndDialog(IDOK);
            return;
        }
        Step& step = list[*pIndex];
        if (step.ready && !step.ready(d) && ++*pWaited < kMaxWaitSteps)
            return;
        *pWaited = 0;
        if (step.act)
            step.act(d);
        *pChecked = false;
    };
}

Step Key(SDL_Keycode key, std::function<void(ViewDialog&)> check)
{
    return {nullptr, [key](ViewDialog& d) { d.Push(KeyDown(key)); }, std::move(check)};
}

// The left Ctrl key going down or up, with the modifiers after it.
SDL_Event CtrlKey(Uint32 type, Uint16 mod)
{
    SDL_Event event = KeyDown(SDLK_LCTRL);
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = SDL_SCANCODE_LCTRL;
    event.key.keysym.mod = mod;
    return event;
}

// A point on the bar at the given share of its width.
SDL_Point OnBar(const CVXCameoAPI& api, double share)
{
    const SDL_Rect bar = api.GetBarRect();
    return {bar.x + static_cast<int>(bar.w * share), bar.y + bar.h / 2};
}

// What one pixel of the bar stands for, in milliseconds, plus one.
int64_t BarPixelMs(const CVXCameoAPI& api)
{
    return kVoiceMs / std::max(1, api.GetBarRect().w) + 1;
}

bool IsPlaying(ViewDialog& d)
{
    return d.player.IsPlaying() != 0;
}

struct PlayingDialog
{
    ScopedTmpDir tmp;
    ScopedEnv driver{"SDL_AUDIODRIVER", "disk"};
    ScopedEnv file{"SDL_DISKAUDIOFILE", tmp.Path() + "/out.raw"};
    ViewDialog dialog;

    PlayingDialog()
    {
        GiveFace(dialog, 64, 48);
        GiveVoice(dialog, kVoiceMs);
        dialog.param.bPlay = 1;
    }
};

TEST(CameoControls, KeysPauseSeekChangeTheVolumeAndGoFullscreen)
{
    PlayingDialog playing;
    ViewDialog& dialog = playing.dialog;
    uint32_t nMark = 0;
    auto positionIs = [&](int64_t nDelta)
    { return [&, nDelta](ViewDialog& d) { EXPECT_EQ(int64_t{d.player.GetPositionMs()}, nMark + nDelta); }; };
    auto volumeIs = [](int nPercent)
    { return [nPercent](ViewDialog& d) { EXPECT_EQ(d.player.GetVolume(), nPercent); }; };
    RunSteps(dialog,
             {
                 {IsPlaying, [](ViewDialog& d) { d.Push(KeyDown(SDLK_SPACE)); },
                  [&](ViewDialog& d)
                  {
                      EXPECT_TRUE(d.player.IsPaused());
                      nMark = d.player.GetPositionMs();
                  }},
                 Key(SDLK_RIGHT, positionIs(5000)),
                 Key(SDLK_UP, positionIs(35000)),
                 Key(SDLK_LEFT, positionIs(30000)),
                 Key(SDLK_DOWN, positionIs(0)),
                 Key(SDLK_HOME, [](ViewDialog& d) { EXPECT_EQ(d.player.GetPositionMs(), 0u); }),
                 Key(SDLK_DOWN, [](ViewDialog& d) { EXPECT_EQ(d.player.GetPositionMs(), 0u); }),
                 Key(SDLK_9, volumeIs(90)),
                 Key(SDLK_9, volumeIs(80)),
                 Key(SDLK_0, volumeIs(90)),
                 Key(SDLK_0, volumeIs(100)),
                 Key(SDLK_0, volumeIs(100)),
                 Key(SDLK_m, [](ViewDialog& d) { EXPECT_TRUE(d.player.IsMuted()); }),
                 Key(SDLK_m, [](ViewDialog& d) { EXPECT_FALSE(d.player.IsMuted()); }),
                 Key(SDLK_f, [](ViewDialog& d) { EXPECT_TRUE(d.api.IsFullscreen()); }),
                 Key(SDLK_F11, [](ViewDialog& d) { EXPECT_FALSE(d.api.IsFullscreen()); }),
                 // Still paused after all of it; Space plays again.
                 Key(SDLK_SPACE, [](ViewDialog& d) { EXPECT_TRUE(d.player.IsPaused()); }),
                 {IsPlaying,
                  [&](ViewDialog& d)
                  {
                      nMark = d.player.GetPositionMs();
                      d.Push(KeyDown(SDLK_RIGHT));
                  },
                  [&](ViewDialog& d)
                  {
                      // Playing on from 5 s later: no more than the step's
                      // time beyond it, with room for a slow machine.
                      const int64_t nPosition = d.player.GetPositionMs();
                      EXPECT_TRUE(d.player.IsPlaying());
                      EXPECT_GE(nPosition, nMark + 5000);
                      EXPECT_LT(nPosition, nMark + 5000 + 2000);
                  }},
             });
    ASSERT_EQ(dialog.DoModal(), IDOK);
}

TEST(CameoControls, AClickOrDragOnTheBarSeeksThereAlsoWhilePaused)
{
    PlayingDialog playing;
    ViewDialog& dialog = playing.dialog;
    auto near = [](double share)
    {
        return [share](ViewDialog& d)
        {
            EXPECT_NEAR(static_cast<double>(d.player.GetPositionMs()), kVoiceMs * share,
                        static_cast<double>(BarPixelMs(d.api)));
        };
    };
    auto press = [](double share, Uint32 type)
    {
        return [share, type](ViewDialog& d)
        {
            const SDL_Point point = OnBar(d.api, share);
            d.Push(PointerAt(type, point.x, point.y));
        };
    };
    RunSteps(dialog,
             {
                 {IsPlaying, press(0.25, SDL_MOUSEBUTTONDOWN), near(0.25)},
                 {nullptr, press(0.25, SDL_MOUSEBUTTONUP), nullptr},
                 {nullptr, [](ViewDialog& d) { d.Push(KeyDown(SDLK_SPACE)); },
                  [](ViewDialog& d) { EXPECT_TRUE(d.player.IsPaused()); }},
                 {nullptr, press(0.1, SDL_MOUSEBUTTONDOWN), near(0.1)},
                 {nullptr, press(0.5, SDL_MOUSEMOTION), near(0.5)},
                 {nullptr, press(0.5, SDL_MOUSEBUTTONUP), nullptr},
                 // Moving after the button is let go seeks no more.
                 {nullptr, press(0.9, SDL_MOUSEMOTION), near(0.5)},
             });
    ASSERT_EQ(dialog.DoModal(), IDOK);
}

TEST(CameoControls, ADoubleClickTogglesFullscreenAndLeavesPlaybackAsItWas)
{
    PlayingDialog playing;
    ViewDialog& dialog = playing.dialog;
    auto click = [](Uint8 clicks)
    {
        return [clicks](ViewDialog& d)
        {
            const SDL_Point centre = PictureCentre(d.api);
            SDL_Event event = PointerAt(SDL_MOUSEBUTTONDOWN, centre.x, centre.y);
            event.button.clicks = clicks;
            d.Push(event);
        };
    };
    RunSteps(dialog,
             {
                 {IsPlaying, click(1), [](ViewDialog& d) { EXPECT_TRUE(d.player.IsPaused()); }},
                 {nullptr, click(2), [](ViewDialog& d) { EXPECT_TRUE(d.api.IsFullscreen()); }},
                 // Playing again once the timer the pair armed fires.
                 {IsPlaying, nullptr, [](ViewDialog& d) { EXPECT_TRUE(d.player.IsPlaying()); }},
             });
    ASSERT_EQ(dialog.DoModal(), IDOK);
}

TEST(CameoControls, QClosesTheWindow)
{
    PlayingDialog playing;
    playing.dialog.onInit = [](ViewDialog& d) { d.Push(KeyDown(SDLK_q)); };
    EXPECT_EQ(playing.dialog.DoModal(), IDCANCEL);
}

TEST(CameoControls, OptionsGiveTheStartingVolumeFullscreenAndAutoExit)
{
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    ViewDialog dialog;
    GiveFace(dialog, 64, 48);
    GiveVoice(dialog, 300);
    dialog.param.bPlay = 1;
    CameoViewOptions options;
    options.bAutoExit = true;
    options.bFullscreen = true;
    options.nVolumePercent = 30;
    dialog.onSetup = [&](ViewDialog& d) { d.api.SetViewOptions(options); };
    bool bFullscreen = false;
    int nVolume = -1;
    dialog.onInit = [&](ViewDialog& d)
    {
        bFullscreen = d.api.IsFullscreen();
        nVolume = d.player.GetVolume();
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(bFullscreen);
    EXPECT_EQ(nVolume, 30);
    EXPECT_EQ(dialog.sink.ends, 1);
}

// The recording opener first on PATH.
struct RecordingOpener
{
    ScopedTmpDir tmp;
    CRecordingOpener opener{tmp.Path()};
    ScopedEnv path{"PATH", tmp.Path() + ":" +
                               std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
};

TEST(CameoControls, CtrlClickOpensOnlyWebLinksAsOneArgument)
{
    struct Case
    {
        std::string link;
        bool bOpened;
    };
    const Case cases[] = {
        {"https://example.org/talk?id=7", true},
        {"HTTP://example.org/", true},
        {"https://example.org/a b;touch x$(touch y)`id`|&>", true},
        {"javascript:alert(1)", false},
        {"a b; xdg-open https://example.org/", false},
        {"file:///etc/passwd", false},
    };
    for (const Case& c : cases)
    {
        RecordingOpener opener;
        ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
        ViewDialog dialog;
        GiveFace(dialog, 64, 48);
        dialog.param.pszUrl = c.link.c_str();
        dialog.linkTemplate = "%s";
        auto pWaited = std::make_shared<int>(0);
        RunSteps(dialog,
                 {
                     {nullptr,
                      [](ViewDialog& d)
                      {
                          // Queued together, as a quick Ctrl+click
                          // reaches a busy player: Ctrl is already
                          // up again when the click is handled.
                          const SDL_Point centre = PictureCentre(d.api);
                          d.Push(CtrlKey(SDL_KEYDOWN, KMOD_LCTRL));
                          d.Push(PointerAt(SDL_MOUSEBUTTONDOWN, centre.x, centre.y));
                          d.Push(CtrlKey(SDL_KEYUP, KMOD_NONE));
                      },
                      nullptr},
                     // Wait for the opener, or a while when none is due.
                     {[&, pWaited](ViewDialog&)
                      { return fs::exists(opener.opener.RecordPath()) || (!c.bOpened && ++*pWaited > 8); },
                      nullptr, nullptr},
                 });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(opener.opener.Opened(), c.bOpened ? c.link + "\n" : "") << c.link;
        // Neither the click nor the opener ran anything from the text.
        EXPECT_FALSE(fs::exists("x"));
        EXPECT_FALSE(fs::exists("y"));
        EXPECT_FALSE(dialog.player.IsPlaying()) << c.link;
    }
}

} // namespace
