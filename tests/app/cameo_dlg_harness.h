// Test access to the player dialog: its members and steps made public, a
// command-line record filled from paths, and model and script files built
// with the chunk writer.
#pragma once

#include "app/cameo_dlg.h"
#include "tests/fixtures/chunk_file_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class CCameoDlgHarness : public CCameoDlg
{
public:
    using CCameoDlg::ApplyCropFile;
    using CCameoDlg::FeedPlayer;
    using CCameoDlg::LoadPresentation;
    using CCameoDlg::OnDestroy;
    using CCameoDlg::SuspendPlayer;

    using CCameoDlg::m_api;
    using CCameoDlg::m_bVoiceDecoded;
    using CCameoDlg::m_canvasImage;
    using CCameoDlg::m_faceImage;
    using CCameoDlg::m_hIcon;
    using CCameoDlg::m_nAnimSize;
    using CCameoDlg::m_nExpressionSize;
    using CCameoDlg::m_pAnimData;
    using CCameoDlg::m_pComics;
    using CCameoDlg::m_pExpressions;
    using CCameoDlg::m_player;
    using CCameoDlg::m_pToolTip;
    using CCameoDlg::m_store;
};

// The files a test gives the dialog, as on the command line.
struct PresentationFiles
{
    std::string model = {};
    std::string script = {};
    std::string frame = {};
    std::string crop = {};
};

inline void CopyPath(char (&field)[MAX_PATH], const std::string& path)
{
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, path.c_str(), std::min(path.size(), sizeof(field) - 1));
}

inline void FillCommandLine(CCameoCommandLineInfo& info, const PresentationFiles& files)
{
    CopyPath(info.m_szModelPath, files.model);
    CopyPath(info.m_szScriptPath, files.script);
    CopyPath(info.m_szFramePath, files.frame);
    CopyPath(info.m_szCropPath, files.crop);
}

// Packed BGR rows where every pixel differs from its neighbours, so that a
// pixel taken from the wrong place shows.
inline ByteVector PatternBgr(int width, int height)
{
    ByteVector bgr;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            bgr.push_back(static_cast<uint8_t>(x * 255 / std::max(1, width - 1)));
            bgr.push_back(static_cast<uint8_t>(y * 255 / std::max(1, height - 1)));
            bgr.push_back(static_cast<uint8_t>(128));
        }
    }
    return bgr;
}

inline ByteVector Words32(const std::vector<uint32_t>& words)
{
    ByteVector out;
    for (uint32_t word : words)
        AppendLE32(out, word);
    return out;
}

// The "att" payload: 32 words, the first ones given.
inline ByteVector AttributeWords(std::vector<uint32_t> words)
{
    words.resize(32, 0);
    return Words32(words);
}

// A "psc" payload: width, height, then 108 bytes of a running pattern.
inline ByteVector PostCropRecord(int32_t width, int32_t height)
{
    ByteVector out = Words32({static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
    for (int i = 0; i < 108; ++i)
        out.push_back(static_cast<uint8_t>(i + 1));
    return out;
}

inline constexpr uint32_t kCtfRecordBytes = 1996;
inline constexpr uint32_t kExpressionTemplateBytes = 656;
inline constexpr uint32_t kComicTemplateBytes = 7288;

// The dialog's initialisation run without a window (the frame player then
// has no view, which loading and feeding do not need), and its window
// teardown when the object goes.
class CDialogRun
{
public:
    explicit CDialogRun(const PresentationFiles& files)
    {
        FillCommandLine(m_info, files);
        m_dlg.m_pCmdInfo = &m_info;
    }
    ~CDialogRun() { m_dlg.OnDestroy(); }

    CDialogRun(const CDialogRun&) = delete;
    CDialogRun& operator=(const CDialogRun&) = delete;

    void Init() { m_dlg.OnInitDialog(); }
    FaceModel& Model() { return m_dlg.m_store.model; }

    CCameoCommandLineInfo m_info;
    CCameoDlgHarness m_dlg;
};
