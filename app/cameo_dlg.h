// The player dialog: the program's only window. It hosts the frame player,
// loads the presentation named on the command line into the content store,
// feeds it to the player object, starts playback when the frame player's
// timer 0 fires, and takes everything down when it closes.
//
// The members are built in declaration order and destroyed in reverse, so
// the event sink, the content store and the engine objects go before the
// script loader, whose destructor removes the run folder.
#pragma once

#include "app/cameo_command_line_info.h"
#include "app/cameo_event_sink.h"
#include "content/content_store.h"
#include "content/data_object_holder.h"
#include "content/model_loader.h"
#include "content/script_loader.h"
#include "engine/view/vx_cameo_api.h"
#include "engine/vx_player_object.h"
#include "image/zq_image.h"
#include "platform/ui/dialog.h"
#include "platform/ui/tooltip_ctrl.h"
#include "render/lip_sync.h"
#include "render/vxpc_animation_data.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

// The window's timer that looks whether the voice worker is done.
inline constexpr UINT_PTR kVoiceTimerId = 1;

class CCameoDlg : public CDialog
{
public:
    explicit CCameoDlg(CWnd* pParent = nullptr);
    ~CCameoDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Loads the model and script named on the command line, once: the
    // application calls it before the window exists, so that no window
    // opens when nothing can be played; InitPlayer calls it when nobody did.
    // Each problem is told on stderr, and what did load is played. True
    // when at least one of the two files was read.
    bool LoadPresentation();
    // Whether loading, or the crop file, failed in any way.
    bool LoadFailed() const { return m_bLoadFailed; }
    // Whether a stop request ended the run while the voice still loaded
    // (or its load error was shown): a stop during loading, which fails
    // nothing.
    bool StoppedWhileLoading() const { return m_bStoppedWhileLoading; }

protected:
    // Shell (cameo_dlg.cpp).
    BOOL InitPlayer();
    void SuspendPlayer();
    void ResumePlayer();
    void OnOK() override;
    void OnCancel() override;
    void OnClose() override;
    void OnPaint() override;
    HCURSOR OnQueryDragIcon() override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR nIDEvent) override;

    // Feed (cameo_dlg_feed.cpp).
    int FeedPlayer();
    int FeedModel();
    int PrepareCanvas();
    void SendAttributeProperties();

    // Loading and release (cameo_dlg_presentation.cpp).
    void ApplyCropFile();
    void ReleasePresentation();
    // The voice decoded on a worker while the window shows the first
    // frames: started after the script's other chunks are read, and given
    // to the player (and a play asked for meanwhile started) once done.
    void StartVoiceWorker();
    void FinishVoiceWorker();
    void JoinVoiceWorker();

    CModelLoader m_modelLoader;
    CDataObjectHolder m_holder;
    CScriptLoader m_scriptLoader;
    CToolTipCtrl* m_pToolTip;
    CVXPlayerObject m_player;
    CVXCameoAPI m_api;
    _ZQImage m_canvasImage; // 24-bit canvas the player draws into
    _ZQImage m_faceImage;   // 32-bit foreground with the mask as alpha
    DWORD m_nAnimSize;
    _VXPCAnimationData* m_pAnimData;
    DWORD m_nExpressionSize;
    void* m_pExpressions;
    DWORD m_nComicSize;
    void* m_pComics;
    CContentStore m_store;
    CCameoEventSink m_events;
    bool m_bPresentationLoaded = false;
    bool m_bLoadFailed = false;
    bool m_bStoppedWhileLoading = false;
    // The script's voice waits for the window's worker.
    bool m_bVoiceDeferred = false;
    std::thread m_voiceWorker;
    std::atomic<bool> m_bVoiceDecoded{false};
    // What escaped the voice's decoding, for the box (worker-written, read
    // after the join).
    std::string m_strVoiceReport;
    bool m_bVoiceEscaped = false;
    // The decoded voice's lip-sync curve, analysed on the worker too.
    LipSyncCurve m_voiceLipSync;
    // The voice's length from its header and frames, while it decodes.
    std::optional<uint32_t> m_pendingVoiceMs;

public:
    // Set by the application before DoModal; must not be null then.
    CCameoCommandLineInfo* m_pCmdInfo;

protected:
    HICON m_hIcon;
};
