/*
 * Runs CVXCameoAPI inside a real modal dialog and checks its start timer, window size, looping,
 * input and link tip. DoModal blocks until a callback calls EndDialog, so the script of a test
 * lives in the callbacks: onSetup prepares the API, onInit runs once the window exists, and
 * onTimer carries out later steps. Results are left in the sink, the timer counts or captured
 * variables and checked after the dialog closes. The link text test needs no dialog.
 */
#include "engine/view/vx_cameo_api.h"
#include "platform/tick.h"
#include "tests/engine/view/view_dialog.h"
#include "tests/fixtures/scoped_env.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace
{

TEST(CameoApi, ArmsTimerZeroAfterFinalInitializeOnlyWithThePlayFlag)
{
    for (const int32_t play : {0, 1})
    {
        ViewDialog dialog;
        dialog.param.bPlay = play;
        BOOL armed = FALSE;
        dialog.onInit = [&](ViewDialog& d)
        {
            // KillTimer succeeds only for a timer that exists, so this tells whether it was armed
            // without waiting for it to fire.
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
    // A given image size wins, and zeros fall back to the face. The bar's height is added in each
    // case, and the 40 pixel face is widened to 160.
    const Case cases[] = {
        {320, 240, 200, 100, 320, 240 + kViewBarHeight},
        {0, 0, 200, 100, 200, 100 + kViewBarHeight},
        {0, 0, 40, 30, 160, 30 + kViewBarHeight}, // the bar keeps a usable width
    };
    for (const Case& c : cases)
    {
        ViewDialog dialog;
        GiveFace(dialog, c.faceWidth, c.faceHeight);
        dialog.onSetup = [&](ViewDialog& d) { d.api.SetImageInfo(c.imageWidth, c.imageHeight); };
        int width = 0;
        int height = 0;
        dialog.onInit = [&](ViewDialog& d)
        {
            // Read here because the window exists only while the dialog runs.
            SDL_GetWindowSize(d.GetSdlWindow(), &width, &height);
            d.EndDialog(IDOK);
        };
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(width, c.width) << c.imageWidth << " " << c.faceWidth;
        EXPECT_EQ(height, c.height) << c.imageWidth << " " << c.faceWidth;
    }
}

TEST(CameoApi, PlaysFromTheTimerAndStartsAgainAtTheEndWithTheLoopFlag)
{
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    ViewDialog dialog;
    GiveFace(dialog, 8, 8);
    GiveVoice(dialog, 100);
    dialog.param.bPlay = 1;
    dialog.param.bLoop = 1;
    dialog.onTimer = [](ViewDialog& d, UINT_PTR id)
    {
        // The start timer has been handled by the time this runs: its second firing already sees
        // the second start. Closing then leaves one end recorded.
        if (id == kStartTimerId && d.sink.starts == 2)
            d.EndDialog(IDOK);
    };
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.sink.starts, 2);
    EXPECT_EQ(dialog.sink.ends, 1);
    EXPECT_EQ(dialog.timerCounts[kStartTimerId], 2);
}

TEST(CameoApi, SpaceAsksForPlaybackAndAClickOnThePicturePausesIt)
{
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    ViewDialog dialog;
    GiveFace(dialog, 64, 48);
    // Long enough that the voice cannot run out before the click.
    GiveVoice(dialog, 3000);
    dialog.onInit = [](ViewDialog& d) { d.SetTimer(kStepTimer, 50, nullptr); };
    dialog.onTimer = [](ViewDialog& d, UINT_PTR id)
    {
        if (id == kStartTimerId)
        {
            // Playback has just been started by the Space key, so the next step is scheduled from
            // here and not from the branch that pushed the key.
            d.SetTimer(kStepTimer, 50, nullptr);
            return;
        }
        if (id != kStepTimer)
            return;
        // Makes the repeating timer fire once per step; a branch that needs another step arms it
        // again.
        d.KillTimer(kStepTimer);
        if (d.sink.starts == 0)
        {
            // Without the play flag nothing may have started by itself.
            EXPECT_EQ(d.timerCounts[kStartTimerId], 0);
            d.Push(KeyDown(SDLK_SPACE));
        }
        else if (d.sink.pauses == 0)
        {
            EXPECT_TRUE(d.api.IsPlaying());
            const SDL_Point centre = PictureCentre(d.api);
            d.Push(PointerAt(SDL_MOUSEBUTTONDOWN, centre.x, centre.y));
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

TEST(CameoApi, LinkTextIsThePlainSubstitutionOfTheTemplatesPercentS)
{
    struct Case
    {
        std::string linkTemplate;
        const char* url;
        std::string expected;
    };
    // The template is not a format string: %n and %% stay as they are, and a %s inside the
    // inserted address is not replaced again. An empty or null address gives empty text, not a
    // template with a hole.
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
        // ASSERT_TRUE leaves just this lambda; the dialog still opens and is closed by the fourth
        // tick.
        ASSERT_TRUE(tip.Create(&d));
        tip.SetDelayTime(TTDT_AUTOMATIC, 30);
        tip.Activate(TRUE);
        d.api.SetToolTip(&tip);
    };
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
            // Push only queues the motion, so the tip must not be showing yet.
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
    // The percent sign in the address comes through unchanged.
    EXPECT_EQ(tip.GetText(), "see 100%");
}

} // namespace
