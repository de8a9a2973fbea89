#include "app/cameo_crop_info.h"
#include "app/cameo_dlg.h"
#include "codec/celp_decoder.h"
#include "content/player_blocks.h"
#include "platform/file.h"
#include "platform/message_queue.h"
#include "platform/ui/message_box.h"

#include <string>

namespace
{

// Runs one loader. A file error that escapes it (a temporary file that
// cannot be made, say) ends that load; its description is added to report.
template <typename Load>
void RunLoader(const char* pszKind, const char* pszPath, std::string& report, Load load)
{
    try
    {
        load();
    }
    catch (const CFileException& error)
    {
        if (!report.empty())
            report += "\n";
        report += std::string("The ") + pszKind + " file \"" + pszPath + "\" was not loaded completely: ";
        if (!error.m_strFileName.empty())
            report += error.m_strFileName + ": ";
        report += error.Describe() + ".";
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

void CCameoDlg::LoadPresentation()
{
    m_store.ResetContent();
    m_modelLoader.AttachModel(&m_store.model);
    m_holder.AttachData(&m_store.data);
    m_scriptLoader.AttachTargets(&m_store.tracks, &m_store.data);
    m_scriptLoader.SetMusicPump(DispatchOneWaitingMessage);

    // Results are not examined: a missing or broken file leaves its records
    // empty and the player gets less content. File errors are told once,
    // and what was loaded is played.
    const char* pszModel = m_pCmdInfo->m_szModelPath;
    const char* pszScript = m_pCmdInfo->m_szScriptPath;
    std::string report;
    RunLoader("model", pszModel, report, [&] { m_modelLoader.LoadModel(pszModel); });
    RunLoader("script", pszScript, report, [&] { m_scriptLoader.LoadScript(pszScript); });
    if (!report.empty())
        AfxMessageBox(report.c_str(), MB_ICONERROR);
}

void CCameoDlg::ApplyCropFile()
{
    const char* pszPath = m_pCmdInfo->m_szCropPath;
    if (pszPath[0] == '\0')
        return;

    _tmpVXCameoCropInfo crop{};
    UINT nRead = 0;
    {
        CFile file;
        CFileException error;
        if (!file.Open(pszPath, CFile::modeRead | CFile::shareDenyWrite, &error))
            return;
        try
        {
            nRead = file.Read(&crop, sizeof(crop));
        }
        catch (const CFileException&)
        {
            return;
        }
    }
    if (nRead != sizeof(crop))
        return;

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
