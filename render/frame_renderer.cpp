#include "render/frame_renderer.h"

#include "audio/zq_wave.h"
#include "common/little_endian.h"
#include "image/coverage_mask.h"
#include "image/pixel_blend.h"
#include "image/pixel_plane.h"
#include "image/triangle_raster.h"
#include "render/caption_pictures.h"
#include "render/channels.h"
#include "render/content_pictures.h"
#include "render/expression_templates.h"
#include "render/face_rig.h"
#include "render/frame_bands.h"
#include "render/frame_still.h"
#include "render/key_track.h"
#include "render/lip_sync.h"
#include "render/mouth_layers.h"
#include "render/rig_pose.h"
#include "render/smooth_outline.h"
#include "render/vxpc_animation_data.h"
#include "render/vxpc_control_point.h"
#include "render/wave_duration.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// The white of the eyes behind an eye picture (premultiplied, opaque).
constexpr uint32_t kScleraColour = 0xFFF2EEE8u;
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kFullOpacity = 255;

// Curve points between two inner-lip landmarks of the cavity's outline.
constexpr int kCavitySteps = 8;
constexpr int kCavityPoints = kInnerLipCount * kCavitySteps;

// Past this share of the frame moving (in sixteenths, counting where boxes
// overlap twice), a frame is drawn whole rather than over the still:
// drawing what lies outside the moving boxes costs more than copying the
// still under them, unless little lies outside.
constexpr int64_t kWholeFrameSixteenths = 12;

// A premultiplied texture of the picture, empty when it has no pixels.
void BuildTexture(const _ZQImage* pImage, TextureEdge edge, CRasterTexture* pTexture)
{
    PixelPlane plane;
    if (ReadPixelPlane(pImage, &plane))
        PremultiplyPlane(&plane);
    pTexture->Build(plane, edge);
}

// What one frame needs besides the model, kept per thread so that frames
// drawn in parallel share nothing and a thread's later frames allocate
// nothing.
struct FrameScratch
{
    RigPose pose;
    std::vector<RasterPoint> positions;
    CCoverageMask mouth;
    CCoverageMask eyes[2];
    CMovingStrips face;          // what of the face moves over the still
    std::vector<PixelBox> boxes; // what moves over the still
};

FrameScratch& ThreadScratch()
{
    thread_local FrameScratch scratch;
    return scratch;
}

} // namespace

// Everything Render reads, made by Prepare and never changed afterwards.
struct FrameModel
{
    int nWidth = 0;
    int nHeight = 0;
    PixelPlane background; // premultiplied, frame-sized; empty: transparent
    CRasterTexture face;
    FaceRig rig;
    std::vector<RasterPoint> texCoords; // the rig's rest points
    std::vector<RasterTriangle> triangles;
    std::vector<DrawnTexels> drawnTexels; // one for each triangle
    CRasterTexture eye;
    CMouthLayers mouth;

    AnimationTracks tracks;
    LipSyncCurve lipSync;
    uint32_t nSeed = 0;
    ExpressionTemplates expressions;
    uint32_t nKeyedLengthMs = 0;

    CContentPictures content;
    std::vector<CaptionPicture> captions;
    mutable CStillCache stills; // filled while frames are drawn
};

CFrameRenderer::CFrameRenderer() = default;
CFrameRenderer::~CFrameRenderer() = default;

namespace
{

void PrepareRig(const FrameSources& sources, const PixelPlane& face, FrameModel* pModel)
{
    RigPictureSizes sizes;
    BuildTexture(sources.pEye, TextureEdge::Transparent, &pModel->eye);
    sizes.nEyeWidth = pModel->eye.Width();
    sizes.nEyeHeight = pModel->eye.Height();

    _VXPCControlPoint unset{};
    const _VXPCControlPoint& points = sources.pCtrlPoints != nullptr ? *sources.pCtrlPoints : unset;
    pModel->rig = BuildFaceRig(points, pModel->nWidth, pModel->nHeight, sizes, &face);
    pModel->mouth.Prepare(face, sources.pTeeth, sources.pTongue, &pModel->rig);

    const FaceRig& rig = pModel->rig;
    pModel->texCoords = rig.rest;
    pModel->triangles.clear();
    for (const RigTriangle& triangle : rig.triangles)
    {
        if (triangle.v[0] >= rig.rest.size() || triangle.v[1] >= rig.rest.size() ||
            triangle.v[2] >= rig.rest.size())
            continue;
        const TriangleFill fill =
            ClassifyTriangle(pModel->face, pModel->texCoords[triangle.v[0]], pModel->texCoords[triangle.v[1]],
                             pModel->texCoords[triangle.v[2]]);
        pModel->triangles.push_back({{triangle.v[0], triangle.v[1], triangle.v[2]}, fill});
    }
    pModel->drawnTexels = FindDrawnTexels(pModel->face, pModel->texCoords.data(), pModel->texCoords.size(),
                                          pModel->triangles.data(), pModel->triangles.size());
}

void PrepareAnimation(const FrameSources& sources, FrameModel* pModel)
{
    pModel->tracks = ReadAnimationTracks(sources.pAnimation, sources.nAnimationBytes);
    int64_t nLast = 0;
    for (const KeyTrack& track : pModel->tracks.tracks)
        if (!track.keys.empty())
            nLast = std::max<int64_t>(nLast, track.keys.back().nTime);
    pModel->nKeyedLengthMs = static_cast<uint32_t>(std::min<int64_t>(nLast, UINT32_MAX));
    if (sources.pLipSync != nullptr)
        pModel->lipSync = *sources.pLipSync;
    else if (sources.pWave != nullptr)
        pModel->lipSync = AnalyseLipSync(*sources.pWave);
    pModel->nSeed = sources.seedMs.value_or(WaveDurationMs(sources.pWave));
    pModel->expressions = ReadExpressionTemplates(sources.pExpressions, sources.nExpressionBytes);
}

// The rows the mouth can take: the lips posed with the jaw fully open, both
// rounded and spread. Nothing for a face without a rig.
CaptionKeepOut MouthRowsAtFullOpening(const FrameModel& model)
{
    CaptionKeepOut rows;
    if (!model.rig.bRigged || model.rig.rest.size() < static_cast<size_t>(kLandmarkCount))
        return rows;
    constexpr float kChannelFull = 1000.0f;
    float fTop = FLT_MAX;
    float fBottom = -FLT_MAX;
    RigPose pose;
    for (const float fWidth : {-kChannelFull, kChannelFull})
    {
        ChannelState channels;
        channels.fJawOpen = kChannelFull;
        channels.fMouthWidth = fWidth;
        PoseRig(model.rig, channels, model.expressions, &pose);
        for (int i = kMouthLeft; i < kLandmarkCount; ++i)
        {
            fTop = std::min(fTop, pose.vertices[static_cast<size_t>(i)].y);
            fBottom = std::max(fBottom, pose.vertices[static_cast<size_t>(i)].y);
        }
    }
    rows.nTop = static_cast<int>(std::clamp(std::floor(fTop), 0.0f, static_cast<float>(model.nHeight)));
    rows.nBottom =
        static_cast<int>(std::clamp(std::ceil(fBottom) + 1, 0.0f, static_cast<float>(model.nHeight)));
    return rows;
}

// The mouth and, with an eye picture, the eyes as they show through the
// face's openings.
void BuildOpenings(const FrameModel& model, FrameScratch& scratch)
{
    const RigPose& pose = scratch.pose;
    RasterPoint cavity[kCavityPoints];
    SmoothOutline(pose.cavity, kInnerLipCount, 0, kInnerLipCount / 2, kCavitySteps, cavity,
                  OutlineCorner::Rounded);
    scratch.mouth.Build(cavity, kCavityPoints, model.nWidth, model.nHeight);
    for (int e = 0; e < 2; ++e)
    {
        scratch.eyes[e].Clear();
        if (model.eye.Empty())
            continue;
        scratch.eyes[e].Build(pose.eyes[e].opening, kEyeOutlinePoints, model.nWidth, model.nHeight);
    }
}

void DrawOpenings(const FrameModel& model, const RasterTarget& target, const FrameScratch& scratch)
{
    const RigPose& pose = scratch.pose;
    model.mouth.Draw(target, pose, scratch.mouth);
    if (model.eye.Empty())
        return;
    for (int e = 0; e < 2; ++e)
    {
        FillMaskPixels(target, scratch.eyes[e], kScleraColour);
        DrawPlacedTexture(target, model.eye, pose.eyes[e].eyeball, scratch.eyes[e]);
    }
}

// Poses the rig for the channels: the mesh corners and, rigged, the
// openings.
void PoseFrame(const FrameModel& model, const ChannelState& channels, FrameScratch& scratch)
{
    PoseRig(model.rig, channels, model.expressions, &scratch.pose);
    const size_t nVertices = std::min(scratch.pose.vertices.size(), model.texCoords.size());
    scratch.positions.resize(nVertices);
    std::copy_n(scratch.pose.vertices.begin(), nVertices, scratch.positions.begin());
    if (model.rig.bRigged)
        BuildOpenings(model, scratch);
}

// Every layer inside the target's clip; the captions shown at *pCaptionMs,
// none without it.
void DrawLayers(const FrameModel& model, const RasterTarget& target, const ChannelState& channels,
                const FrameScratch& scratch, const uint32_t* pCaptionMs)
{
    const CCoverageMask* holes[kMaxMeshHoles] = {};
    int nHoles = 0;
    if (model.rig.bRigged)
    {
        holes[nHoles++] = &scratch.mouth;
        if (!model.eye.Empty())
        {
            holes[nHoles++] = &scratch.eyes[0];
            holes[nHoles++] = &scratch.eyes[1];
        }
    }
    const int x0 = target.FirstColumn(0);
    const int x1 = target.EndColumn(model.nWidth);
    const size_t nBytes = static_cast<size_t>(std::max(x1 - x0, 0)) * sizeof(uint32_t);
    for (int y = target.FirstRow(0); y < target.EndRow(model.nHeight); ++y)
    {
        if (model.background.Empty())
            std::memset(target.Row(y) + x0, 0, nBytes);
        else
            std::memcpy(
                target.Row(y) + x0,
                &model.background.pixels[static_cast<size_t>(y) * model.nWidth + static_cast<size_t>(x0)],
                nBytes);
    }
    model.content.Draw(target, channels, ContentLayer::BehindFace);
    if (model.rig.bRigged)
        DrawOpenings(model, target, scratch);
    DrawTexturedMesh(target, model.face, scratch.positions.data(), model.texCoords.data(),
                     scratch.positions.size(), model.triangles.data(), model.triangles.size(), holes, nHoles);
    model.content.Draw(target, channels, ContentLayer::OverFace);
    if (pCaptionMs == nullptr)
        return;
    for (const CaptionPicture& caption : model.captions)
        if (*pCaptionMs >= caption.nStartMs && *pCaptionMs < caption.nEndMs)
            BlendPlane(target, caption.plane, caption.nX, caption.nY, kFullOpacity);
}

// The frame of the face at rest with the head in this pose,
// without content pictures or captions, to draw only what moves over it.
std::shared_ptr<const FrameStill> MakeStill(const FrameModel& model, const HeadPose& head)
{
    auto still = std::make_shared<FrameStill>();
    still->head = head;
    ChannelState rest;
    rest.fYaw = head.fYaw;
    rest.fPitch = head.fPitch;
    rest.fRoll = head.fRoll;
    rest.fBreath = head.fBreath;
    FrameScratch scratch;
    PoseFrame(model, rest, scratch);
    still->frame.nWidth = model.nWidth;
    still->frame.nHeight = model.nHeight;
    still->frame.pixels.assign(static_cast<size_t>(model.nWidth) * static_cast<size_t>(model.nHeight), 0);
    const RasterTarget target{still->frame.pixels.data(), model.nWidth, model.nHeight,
                              static_cast<size_t>(model.nWidth)};
    DrawLayers(model, target, rest, scratch, nullptr);
    still->positions = scratch.positions;
    if (model.rig.bRigged)
        for (const CCoverageMask* pMask : {&scratch.mouth, &scratch.eyes[0], &scratch.eyes[1]})
            still->openings.Add(MaskBox(*pMask));
    return still;
}

// The boxes that differ from the still at this pose and time: the face's
// moving part strip by strip, the content picture and each caption shown, apart so that
// what lies between them is not drawn. False when the whole frame is to be
// drawn.
bool FindMovingBoxes(const FrameModel& model, const FrameStill& still, FrameScratch& scratch,
                     const ChannelState& channels, uint32_t nTimeMs)
{
    std::vector<PixelBox>* pBoxes = &scratch.boxes;
    pBoxes->clear();
    if (still.positions.size() != scratch.positions.size())
        return false;
    CMovingStrips& face = scratch.face;
    face.Reset(model.nHeight);
    face.Add(still.openings);
    if (model.rig.bRigged)
        for (const CCoverageMask* pMask : {&scratch.mouth, &scratch.eyes[0], &scratch.eyes[1]})
            face.Add(MaskBox(*pMask));
    if (!AddMovedTriangles(still.positions.data(), scratch.positions.data(), model.texCoords.data(),
                           scratch.positions.size(), model.triangles.data(), model.drawnTexels.data(),
                           model.triangles.size(), &face))
        return false;
    for (const PixelBox& strip : face.Strips())
        if (!strip.Empty())
            pBoxes->push_back(strip);
    PixelBox content;
    if (model.content.Bounds(channels, &content.nLeft, &content.nTop, &content.nRight, &content.nBottom))
        pBoxes->push_back(content);
    for (const CaptionPicture& caption : model.captions)
        if (nTimeMs >= caption.nStartMs && nTimeMs < caption.nEndMs)
        {
            PixelBox box;
            box.AddRect(caption.nX, caption.nY, caption.nX + caption.plane.nWidth,
                        caption.nY + caption.plane.nHeight);
            pBoxes->push_back(box);
        }
    int64_t nArea = 0;
    for (PixelBox& box : *pBoxes)
    {
        box.ClipTo(model.nWidth, model.nHeight);
        nArea += box.Area();
    }
    // Most of the frame moving: drawing it whole spares the copy.
    return nArea * 16 <= int64_t{model.nWidth} * model.nHeight * kWholeFrameSixteenths;
}

} // namespace

bool CFrameRenderer::Prepare(const FrameSources& sources)
{
    m_model.reset();
    auto model = std::make_unique<FrameModel>();
    PixelPlane face;
    if (!ReadPixelPlane(sources.pFace, &face))
        return false;
    PremultiplyPlane(&face);
    model->nWidth = face.nWidth;
    model->nHeight = face.nHeight;
    model->face.Build(face, TextureEdge::Replicate);

    PixelPlane background;
    if (ReadPixelPlane(sources.pBackground, &background))
    {
        // The background is the backdrop: whatever alpha it carries, it
        // hides what is behind the frame.
        for (uint32_t& nPixel : background.pixels)
            nPixel |= kOpaque;
        model->background = CoverPlane(background, model->nWidth, model->nHeight);
    }
    PrepareRig(sources, face, model.get());
    PrepareAnimation(sources, model.get());
    model->content.Prepare(sources.pSamples, model->tracks.tracks[kTrackContent], model->nWidth,
                           model->nHeight);
    model->captions = MakeCaptionPictures(sources.pComics, model->nWidth, model->nHeight, sources.nComicBytes,
                                          MouthRowsAtFullOpening(*model));
    m_model = std::move(model);
    return true;
}

bool CFrameRenderer::IsPrepared() const
{
    return m_model != nullptr;
}

int CFrameRenderer::Width() const
{
    return m_model ? m_model->nWidth : 0;
}

int CFrameRenderer::Height() const
{
    return m_model ? m_model->nHeight : 0;
}

uint32_t CFrameRenderer::KeyedLengthMs() const
{
    return m_model ? m_model->nKeyedLengthMs : 0;
}

bool CFrameRenderer::Render(uint32_t nTimeMs, _ZQImage* pOut, int nThreads, bool bOverStill) const
{
    if (!m_model || pOut == nullptr)
        return false;
    const FrameModel& model = *m_model;
    const bool bReuse = pOut->nWidth == model.nWidth && pOut->nHeight == model.nHeight &&
                        pOut->nFormat == kZQFormatBGRA && pOut->pPixels != nullptr &&
                        pOut->wStorage != kZQStorageStore;
    if (!bReuse && !ImageAlloc(pOut, model.nWidth, model.nHeight, kZQFormatBGRA))
        return false;
    if (pOut->pPixels == nullptr)
        return false;
    AnimationSources animation;
    animation.pTracks = &model.tracks;
    animation.pLipSync = &model.lipSync;
    animation.nSeed = model.nSeed;
    const ChannelState channels = EvaluateChannels(animation, nTimeMs);
    FrameScratch& scratch = ThreadScratch();
    PoseFrame(model, channels, scratch);

    // Every layer goes over one band of rows before the next band starts;
    // bands write only their own rows, so they may run side by side. Over
    // the still only the moving box is drawn again.
    const RasterTarget target{reinterpret_cast<uint32_t*>(pOut->pPixels), model.nWidth, model.nHeight,
                              pOut->nPitch / sizeof(uint32_t)};
    const std::shared_ptr<const FrameStill> still =
        bOverStill ? model.stills.Find(channels, [&](const HeadPose& head) { return MakeStill(model, head); })
                   : nullptr;
    const bool bOverStillNow = still && FindMovingBoxes(model, *still, scratch, channels, nTimeMs);
    const size_t nRowBytes = static_cast<size_t>(model.nWidth) * sizeof(uint32_t);
    DrawRowBands(model.nHeight, static_cast<int>(nRowBytes), nThreads,
                 [&](int nTop, int nBottom)
                 {
                     RasterTarget band = target;
                     band.nClipTop = nTop;
                     band.nClipBottom = nBottom;
                     if (!bOverStillNow)
                         return DrawLayers(model, band, channels, scratch, &nTimeMs);
                     for (int y = nTop; y < nBottom; ++y)
                         std::memcpy(band.Row(y), &still->frame.pixels[static_cast<size_t>(y) * model.nWidth],
                                     nRowBytes);
                     // Each box is drawn from the background up, so where
                     // boxes overlap the second gives the same bytes again.
                     for (const PixelBox& box : scratch.boxes)
                     {
                         RasterTarget part = band;
                         part.nClipTop = std::max(nTop, box.nTop);
                         part.nClipBottom = std::min(nBottom, box.nBottom);
                         part.nClipLeft = box.nLeft;
                         part.nClipRight = box.nRight;
                         if (part.nClipTop < part.nClipBottom && box.nLeft < box.nRight)
                             DrawLayers(model, part, channels, scratch, &nTimeMs);
                     }
                 });
    return true;
}
