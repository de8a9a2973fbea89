#include "app/cameo_crop_info.h"
#include "app/cameo_dlg.h"
#include "app/cameo_load_report.h"
#include "app/rig_hint.h"
#include "codec/celp_decoder.h"
#include "common/escaped_text.h"
#include "content/player_blocks.h"
#include "platform/file.h"
#include "platform/message_queue.h"
#include "platform/stop_request.h"
#include "platform/ui/message_box.h"

#include <cstdio>
#include <optional>
#include <string>

namespace
{

// Runs one loader. A file error that escapes it (a temporary file that
// cannot be made, say) ends that load: it is told on stderr, and its
// description is added to report for the box. True when none escaped.
template <typename Load>
bool RunLoader(const char* pszKind, const char* pszPath, std::string& report, Load load)
{
    try
    {
        load();
        return true;
    }
    catch (const CFileException& error)
    {
        const std::string path = EscapeControlCharacters(pszPath);
        const std::string cause = EscapeControlCharacters(
            (error.m_strFileName.empty() ? std::string() : error.m_strFileName + ": ") + error.Describe());
        std::fprintf(stderr, "cameo: %s: not loaded completely: %s\n", path.c_str(), cause.c_str());
        if (!report.empty())
            report += "\n";
        report += std::string("The ") + pszKind + " file \"" + path +
                  "\" was not loaded completely: " + cause + ".";
        return false;
    }
}

// Dispatches one waiting message of this thread, if there is one: run
// between the blocks of a long music voice, it keeps the window answering.
void DispatchOneWaitingMessage()
{
    MSG msg{};
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

} // namespace

bool CCameoDlg::LoadPresentation()
{
    m_bPresentationLoaded = true;
    m_store.ResetContent();
    m_modelLoader.AttachModel(&m_store.model);
    m_holder.AttachData(&m_store.data);
    m_scriptLoader.AttachTargets(&m_store.tracks, &m_store.data);
    m_scriptLoader.SetMusicPump(DispatchOneWaitingMessage);

    // The BOOL results keep their meaning for the player: a missing or
    // broken file leaves its records empty and the player gets less
    // content. What each loader left out is told on stderr, file errors
    // that escaped a loader also in a box, and what was loaded is played.
    const char* pszModel = m_pCmdInfo->m_szModelPath;
    const char* pszScript = m_pCmdInfo->m_szScriptPath;
    std::string report;
    bool bRead = false;
    if (pszModel[0] != '\0')
    {
        m_bLoadFailed |= !RunLoader("model", pszModel, report, [&] { m_modelLoader.LoadModel(pszModel); });
        m_bLoadFailed |= ReportLoadProblems(pszModel, m_modelLoader.GetProblems()) > 0;
        bRead |= m_modelLoader.FileRead();
        // Told, not failed: the model plays as it is.
        std::fputs(UnriggedModelHint(pszModel, m_store.model).c_str(), stderr);
    }
    if (pszScript[0] != '\0')
    {
        // The voice is decoded after the window opens, on a worker.
        m_scriptLoader.DeferVoice(true);
        m_bLoadFailed |=
            !RunLoader("script", pszScript, report, [&] { m_scriptLoader.LoadScript(pszScript); });
        m_bLoadFailed |= ReportLoadProblems(pszScript, m_scriptLoader.GetProblems()) > 0;
        if (const std::optional<LoadProblem>& cut = m_scriptLoader.GetVoiceTruncation())
        {
            ReportLoadProblem(pszScript, *cut);
            m_bLoadFailed = true;
        }
        bRead |= m_scriptLoader.FileRead();
    }
    if (!report.empty() && !StopRequested())
        AfxMessageBox(report.c_str(), MB_ICONERROR);
    // The voice waits for the window: without one it is never decoded.
    m_bVoiceDeferred = m_scriptLoader.HasDeferredVoice();
    m_pendingVoiceMs = m_scriptLoader.DeferredVoiceDurationMs();
    return bRead;
}

void CCameoDlg::StartVoiceWorker()
{
    // Blocks of a music voice pump no messages off this thread.
    m_scriptLoader.SetMusicPump({});
    m_bVoiceDecoded.store(false);
    m_voiceWorker = std::thread(
        [this]
        {
            m_bVoiceEscaped = !RunLoader("script", m_pCmdInfo->m_szScriptPath, m_strVoiceReport,
                                         [&] { m_scriptLoader.LoadDeferredVoice(); });
            // A stopped run uses no curve: it ends without analysing.
            if (!StopRequested())
                m_voiceLipSync = AnalyseLipSync(m_store.tracks.voiceWave);
            m_bVoiceDecoded.store(true);
        });
}

void CCameoDlg::JoinVoiceWorker()
{
    if (m_voiceWorker.joinable())
        m_voiceWorker.join();
}

void CCameoDlg::FinishVoiceWorker()
{
    if (!m_voiceWorker.joinable())
        return;
    JoinVoiceWorker();
    // Told as a voice that failed while the script loaded is.
    const char* pszScript = m_pCmdInfo->m_szScriptPath;
    m_bLoadFailed |= m_bVoiceEscaped;
    m_bLoadFailed |= ReportLoadProblems(pszScript, m_scriptLoader.GetVoiceProblems()) > 0;
    if (const std::optional<LoadProblem>& cut = m_scriptLoader.GetVoiceTruncation())
    {
        ReportLoadProblem(pszScript, *cut);
        m_bLoadFailed = true;
    }
    if (!m_strVoiceReport.empty() && !StopRequested())
        AfxMessageBox(m_strVoiceReport.c_str(), MB_ICONERROR);
    if (StopRequested())
    {
        m_bStoppedWhileLoading = true;
        return;
    }
    const bool bPlay = m_player.IsPlayRequested();
    m_player.SetAudio(&m_store.tracks.voiceWave, &m_voiceLipSync);
    if (bPlay)
        m_api.Play();
}

void CCameoDlg::ApplyCropFile()
{
    const char* pszPath = m_pCmdInfo->m_szCropPath;
    if (pszPath[0] == '\0')
        return;

    // A crop file that cannot be used leaves the crop as it was, and says so.
    const auto refuse = [&](const std::string& reason)
    {
        std::fprintf(stderr, "cameo: %s: %s\n", EscapeControlCharacters(pszPath).c_str(),
                     EscapeControlCharacters(reason).c_str());
        m_bLoadFailed = true;
    };
    _tmpVXCameoCropInfo crop{};
    UINT nRead = 0;
    {
        CFile file;
        CFileException error;
        if (!file.Open(pszPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeRegular, &error))
            return refuse(error.Describe());
        try
        {
            nRead = file.Read(&crop, sizeof(crop));
        }
        catch (const CFileException& readError)
        {
            return refuse("cannot read: " + readError.Describe());
        }
    }
    if (nRead != sizeof(crop))
        return refuse("holds " + std::to_string(nRead) + " bytes, shorter than the " +
                      std::to_string(sizeof(crop)) + "-byte crop record");

    FaceModel& model = m_store.model;
    if (model.bPostCrop)
    {
        m_api.SetPostCrop(1, &model.postCrop);
        m_api.SetImageInfo(model.postCrop.nWidth, model.postCrop.nHeight);
    }
    else
    {
        const _ZQImage* pForeground = m_modelLoader.GetForeground();
        m_api.SetPostCrop(0, nullptr);
        m_api.SetImageInfo(pForeground->nWidth, pForeground->nHeight);
    }
    m_api.SetCropInfo(&crop);
}

void CCameoDlg::ReleasePresentation()
{
    m_store.ReleasePictures();
    FreePlayerBlock(m_pComics, m_nComicSize);
    FreePlayerBlock(m_pAnimData, m_nAnimSize);
    FreePlayerBlock(m_pExpressions, m_nExpressionSize);
    ImageFree(&m_canvasImage);
    ImageFree(&m_faceImage);
    CelpFreePitchTable();
}
