// The player dialog's engine set-up in miniature, for the frame player's
// tests: a dialog hosting the view and a player, with test code run at
// initialisation and on each timer, and SDL events queued for its window.
#pragma once

#include "engine/view/vx_cameo_api.h"
#include "platform/ui/dialog.h"
#include "tests/fixtures/sdl_events.h"
#include "tests/fixtures/test_resources.h"

#include <SDL.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>

inline constexpr UINT_PTR kStepTimer = 7;
inline constexpr UINT_PTR kGiveUpTimer = 8;
inline constexpr UINT kGiveUpMs = 5000;
inline constexpr int kGaveUp = 99;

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
        if (face.pPixels != nullptr)
            player.SetModel(&face, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (canvas.pPixels != nullptr)
            player.SetPlayerProperty(kPlayerPropCanvas, 0, reinterpret_cast<long>(&canvas));
        if (wave.HasData())
            player.SetAudio(&wave);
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
        ++timerCounts[id];
        if (id == kGiveUpTimer)
        {
            EndDialog(kGaveUp);
            return;
        }
        if (id == kStartTimerId)
        {
            KillTimer(kStartTimerId);
            if (!player.IsPlaying())
                api.Play();
        }
        if (onTimer)
            onTimer(*this, id);
    }

    void OnDestroy() override
    {
        api.RegistEventInterface(nullptr);
        player.Finalize();
        CDialog::OnDestroy();
    }

    // Queues an SDL event for this window, as the window system would.
    void Push(const SDL_Event& event) { PushToWindow(GetSdlWindow(), event); }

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

inline void GiveFace(ViewDialog& dialog, int width, int height)
{
    ASSERT_TRUE(ImageAlloc(&dialog.face, width, height, kZQFormatBGRA));
    ASSERT_TRUE(ImageAlloc(&dialog.canvas, width, height, kZQFormatBGR));
}

// 16-bit mono silence of the given length at 8000 Hz.
inline void GiveVoice(ViewDialog& dialog, DWORD ms)
{
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    ASSERT_TRUE(dialog.wave.SetFormat(&format));
    dialog.wave.m_dwSize = ms * 16;
    ASSERT_TRUE(dialog.wave.CreateBuffer(dialog.wave.m_dwSize));
}

inline SDL_Point PictureCentre(const CVXCameoAPI& api)
{
    const SDL_Rect rect = api.GetPictureRect();
    return {rect.x + rect.w / 2, rect.y + rect.h / 2};
}
