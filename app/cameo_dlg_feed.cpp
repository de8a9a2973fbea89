#include "app/cameo_dlg.h"
#include "app/cameo_load_report.h"
#include "content/load_problem.h"
#include "content/player_blocks.h"
#include "image/face_composition.h"

#include <cstdint>

namespace
{

// Player property ids sent by the feed besides the canvas (13) and the
// suspend switch (19); their meaning belongs to the player.
constexpr unsigned kPropFeedStep = 16; // sent before and after the model
constexpr unsigned kPropCtfFlag = 34;  // the model's "ctf" flag as loaded
constexpr unsigned kPropTerData = 32;  // extra: the model's "ter" record
constexpr unsigned kPropErpData = 35;  // extra: the "erp" record, or 0
constexpr unsigned kPropFeedDone = 12; // the feed is complete
// Sent first from the attribute words, only in full when word 4 is set.
constexpr unsigned kPropAttrWord10 = 21;
constexpr unsigned kPropAttrEnabled = 2;
constexpr unsigned kPropAttrWord6 = 18;
constexpr unsigned kPropAttrWord5 = 17;

// Control-point kind for which the player needs no separate update.
constexpr int16_t kCtrlPointsNoUpdate = 3;

constexpr int kNoWord = -1;

// The attribute properties that always follow, in the order sent.
struct AttributeProperty
{
    unsigned nId;
    int nWord;      // word sent as the value
    int nExtraWord; // word sent as the extra, or kNoWord
    bool bPercent;  // the word is a percentage, sent on a 0-255 scale
};
constexpr AttributeProperty kAttributeProperties[] = {
    {6, 6, kNoWord, false}, {5, 5, kNoWord, false}, {10, 8, kNoWord, true}, {11, 9, kNoWord, true},
    {4, 7, kNoWord, false}, {9, 2, 3, false},       {7, 0, kNoWord, false}, {8, 1, kNoWord, false},
};

// A percentage on the 0-255 scale, in unsigned 32-bit arithmetic as the
// stored values expect: the product keeps 32 bits, the division truncates.
unsigned PercentTo255(DWORD dwPercent)
{
    return static_cast<uint32_t>(dwPercent * 255u) / 100u;
}

long AddressExtra(const void* pRecord)
{
    return static_cast<long>(reinterpret_cast<intptr_t>(pRecord));
}

// A picture the player can use: it exists and has pixels.
_ZQImage* UsablePicture(_ZQImage* pImage)
{
    return pImage != nullptr && pImage->pPixels != nullptr ? pImage : nullptr;
}

} // namespace

int CCameoDlg::FeedPlayer()
{
    // A block whose records do not fit its size is left out and told as a
    // problem of the script.
    PlayerBlocks blocks{m_pAnimData, m_nAnimSize, m_pExpressions, m_nExpressionSize, m_pComics, m_nComicSize};
    CLoadProblems problems;
    FetchPlayerBlocks(m_scriptLoader, m_holder, blocks, problems);
    m_bLoadFailed |= ReportLoadProblems(m_pCmdInfo->m_szScriptPath, problems) > 0;

    m_player.SetAnimation(m_pAnimData);
    if (m_bVoiceDeferred)
        m_player.SetPendingAudio(m_pendingVoiceMs);
    else
        m_player.SetAudio(&m_store.tracks.voiceWave);
    m_player.SetContent(m_holder.GetContentPicture(), m_pComics, m_pExpressions);
    m_player.SetBlockSizes(blocks.nComicBytes, blocks.nExpressionBytes, blocks.nAnimationBytes);

    m_player.SetPlayerProperty(kPropFeedStep, 1, 0);
    FeedModel();
    PrepareCanvas();
    m_player.SetPlayerProperty(kPropFeedStep, 1, 0);
    SendAttributeProperties();
    m_player.SetPlayerProperty(kPropFeedDone, 0, 0);

    ResumePlayer();
    return 1;
}

int CCameoDlg::FeedModel()
{
    FaceModel& model = m_store.model;

    // The face is the foreground with the mask's first channel as alpha;
    // without a usable foreground the player gets no face.
    _ZQImage* pFace =
        ComposeFacePicture(model.pForeground, model.pMask, &m_faceImage) ? &m_faceImage : nullptr;
    _ZQImage* pBackground = UsablePicture(model.pBackground);
    _ZQImage* pEye = UsablePicture(model.pEye);
    _ZQImage* pTeeth = UsablePicture(model.pTeeth);
    _ZQImage* pTongue = UsablePicture(model.pTongue);

    m_player.SetPlayerProperty(kPropCtfFlag, static_cast<unsigned>(model.bCtfFlag), 0);
    model.bCtfFlag = 1;

    int nResult = 0;
    if (m_player.SetModel(pFace, pBackground, pEye, pTeeth, pTongue, &model.ctrlPoints) == 0 &&
        (model.ctrlPoints.nKind == kCtrlPointsNoUpdate ||
         m_player.UpdatePlayerCtrlPoint(&model.ctrlPoints, 1) == 0))
    {
        // With a tongue the model is given once more after the control
        // points are in place.
        if (pTongue != nullptr)
            m_player.SetModel(pFace, pBackground, pEye, pTeeth, pTongue, &model.ctrlPoints);
        m_player.SetPlayerProperty(kPropTerData, 0, AddressExtra(model.terData));
        nResult = 1;
    }

    m_player.SetPlayerProperty(kPropErpData, 0, model.bErpData ? AddressExtra(model.erpData) : 0);
    return nResult;
}

int CCameoDlg::PrepareCanvas()
{
    if (m_canvasImage.pPixels != nullptr)
        ImageFree(&m_canvasImage);
    // The canvas takes the foreground's size; a model without a foreground
    // still gets a picture to draw into.
    const _ZQImage* pForeground = m_store.model.pForeground;
    int nWidth = pForeground != nullptr ? pForeground->nWidth : 0;
    int nHeight = pForeground != nullptr ? pForeground->nHeight : 0;
    if (nWidth <= 0 || nHeight <= 0)
        nWidth = nHeight = 1;
    ImageAlloc(&m_canvasImage, nWidth, nHeight, kZQFormatBGR);
    m_player.SetPlayerProperty(kPlayerPropCanvas, 0, AddressExtra(&m_canvasImage));
    m_api.SyncPlayerCtrlPoint();
    return 1;
}

void CCameoDlg::SendAttributeProperties()
{
    const DWORD* words = m_store.model.attributes;
    const bool bEnabled = words[4] != 0;
    if (bEnabled)
        m_player.SetPlayerProperty(kPropAttrWord10, words[10], 0);
    m_player.SetPlayerProperty(kPropAttrEnabled, bEnabled ? 1 : 0, 0);
    m_player.SetPlayerProperty(kPropAttrWord6, bEnabled ? words[6] : 0, 0);
    m_player.SetPlayerProperty(kPropAttrWord5, bEnabled ? words[5] : 0, 0);

    for (const AttributeProperty& property : kAttributeProperties)
    {
        const DWORD dwWord = words[property.nWord];
        const long lExtra =
            property.nExtraWord != kNoWord ? static_cast<long>(words[property.nExtraWord]) : 0;
        m_player.SetPlayerProperty(property.nId, property.bPercent ? PercentTo255(dwWord) : dwWord, lExtra);
    }
}
