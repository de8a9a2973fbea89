#include "render/rig_pose.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kTenthDegreeToRad = static_cast<float>(M_PI / 1800.0);
constexpr float kChannelFull = 1000.0f;

// Jaw: at 1000 the lower inner lip drops this share of the mouth width.
constexpr float kJawDropShare = 0.6f;
// Share of the drop each jaw-line point takes, by its distance in points
// from the chin (8): the chin most, the jaw's ends at the ears least.
constexpr float kJawLineDrop[] = {1.0f, 0.92f, 0.76f, 0.56f, 0.36f, 0.2f, 0.09f, 0.03f, 0.0f};
// Anchors under the jaw line follow its drop less the further below it they
// lie, down to none at this share of the face height.
constexpr float kUnderJawShare = 0.4f;
// The mouth narrows a little as it opens: each corner moves in this share
// of the mouth width at 1000.
constexpr float kJawNarrowShare = 0.05f;

// Share of the jaw's drop each mouth landmark takes.
struct LipDrop
{
    int nLandmark;
    float fShare;
};
constexpr LipDrop kLipDrops[] = {
    {48, 0.3f}, {54, 0.3f}, {60, 0.3f},  {64, 0.3f},               // corners
    {55, 0.7f}, {59, 0.7f}, {56, 0.95f}, {57, 0.95f}, {58, 0.95f}, // outer lower lip
};

// Width: at +-1000 the corners move out or in by this share of the mouth
// width; the other lip points follow in proportion to their distance from
// the mouth's middle.
constexpr float kWidthCornerShare = 0.15f;
// Rounded lips push forward, which from the front shows more lip: the outer
// lips move away from the mouth line by this share of the mouth width.
constexpr float kPoutShare = 0.05f;
// Spread lips thin and the corners lift a little.
constexpr float kSpreadThinShare = 0.02f;
constexpr float kSpreadLiftShare = 0.02f;
struct LipShape
{
    int nLandmark;
    float fVertical; // -1 for the upper lip (moves up when pouting), +1 lower, 0 none
};
constexpr LipShape kOuterLipShape[] = {
    {49, -0.6f}, {50, -1.0f}, {51, -1.0f}, {52, -1.0f}, {53, -0.6f},
    {55, 0.6f},  {56, 1.0f},  {57, 1.0f},  {58, 1.0f},  {59, 0.6f},
};

// Lids: looking down lowers the upper lid by this share of the way to
// closed, looking up raises it by this share of the way past open.
constexpr float kLidFollowDown = 0.25f;
constexpr float kLidFollowUp = 0.1f;

// Gaze at +-1000 moves the eyeball this share of the eye's width across and
// down: the pupil then nears the corner of the opening.
constexpr float kGazeAcrossShare = 0.3f;
constexpr float kGazeDownShare = 0.15f;
// The eye picture is drawn this many eye widths wide, so the white around
// the iris still fills the opening at the extremes of the gaze.
constexpr float kEyeballWidthShare = 1.6f;

// Teeth are drawn this share of the inner mouth width wide; the tongue
// narrower, its top a little below the bite and following most of the jaw.
constexpr float kTeethWidthShare = 1.1f;
constexpr float kUpperTeethShowShare = 0.1f;
constexpr float kTongueWidthShare = 0.8f;
constexpr float kTongueJawShare = 0.8f;
// The lower teeth's tips stand this share of the mouth width above the
// lower inner lip, never above the upper teeth's tips.
constexpr float kLowerTeethShowShare = 0.05f;
// Inner lower-lip points, the upper ones over them, and the share of the
// jaw's drop past the rest opening each takes: the sides less than the
// middle, so the lips part in a rounded opening rather than a trapezoid.
struct InnerLipPair
{
    int nUpper;
    int nLower;
    float fShare;
};
constexpr InnerLipPair kInnerLipPairs[] = {{61, 67, 0.95f}, {62, 66, 1.0f}, {63, 65, 0.95f}};

// Head: nose landmarks stand out of the face sphere by these shares of the
// head radius, the tip most.
constexpr float kNoseDepth[] = {0.12f, 0.2f, 0.28f, 0.38f, 0.24f, 0.28f, 0.3f, 0.28f, 0.24f};
// Below the chin the head's motion fades out over this share of the face
// height, so the neck bends and the shoulders stay.
constexpr float kNeckFadeShare = 0.6f;

float Smoothstep(float s)
{
    s = std::clamp(s, 0.0f, 1.0f);
    return s * s * (3.0f - 2.0f * s);
}

struct HeadMotion
{
    float fCosYaw, fSinYaw, fCosPitch, fSinPitch, fCosRoll, fSinRoll;
    float fRise; // pixels up
    bool bMoves; // false: every point stays exactly where it is
};

HeadMotion MakeHeadMotion(const FaceRig& rig, const ChannelState& channels)
{
    const float yaw = channels.fYaw * kTenthDegreeToRad;
    const float pitch = channels.fPitch * kTenthDegreeToRad;
    const float roll = channels.fRoll * kTenthDegreeToRad;
    return {std::cos(yaw),
            std::sin(yaw),
            std::cos(pitch),
            std::sin(pitch),
            std::cos(roll),
            std::sin(roll),
            channels.fBreath / kChannelFull * rig.fFaceHeight,
            channels.fYaw != 0 || channels.fPitch != 0 || channels.fRoll != 0 || channels.fBreath != 0};
}

// Depth of a point of the face in front of the head's centre plane: on an
// ellipsoid as wide and deep as the head, nothing outside it.
float Depth(const FaceRig& rig, const RigPoint& p, float fBonus)
{
    const float u = (p.x - rig.headCentre.x) / std::max(rig.fHeadRadius, 1.0f);
    const float v = (p.y - rig.headCentre.y) / std::max(rig.fHeadHalfHeight, 1.0f);
    return rig.fHeadRadius * (std::sqrt(std::max(0.0f, 1.0f - u * u - v * v)) + fBonus);
}

// Turns the point with the head: yaw and pitch about the head's centre
// (which moves points in front of it most and foreshortens), then roll about
// the neck, then the breath's rise.
RigPoint MoveWithHead(const FaceRig& rig, const HeadMotion& m, const RigPoint& p, float z)
{
    const float dx = p.x - rig.headCentre.x, dy = p.y - rig.headCentre.y;
    const float x1 = dx * m.fCosYaw + z * m.fSinYaw;
    const float z1 = z * m.fCosYaw - dx * m.fSinYaw;
    const float y1 = dy * m.fCosPitch + z1 * m.fSinPitch;
    const float nx = rig.headCentre.x + x1 - rig.neck.x, ny = rig.headCentre.y + y1 - rig.neck.y;
    return {rig.neck.x + nx * m.fCosRoll - ny * m.fSinRoll,
            rig.neck.y + nx * m.fSinRoll + ny * m.fCosRoll - m.fRise};
}

// How much of the head's motion a rest point takes.
float HeadShare(const FaceRig& rig, const RigPoint& rest)
{
    if (!rig.bRigged)
    {
        // The grid: full in the middle of the picture, none at its border.
        const float u = rest.x / static_cast<float>(std::max(rig.nWidth, 1));
        const float v = rest.y / static_cast<float>(std::max(rig.nHeight, 1));
        return std::sin(static_cast<float>(M_PI) * u) * std::sin(static_cast<float>(M_PI) * v);
    }
    if (!rig.bMaskedHead)
        return 1.0f - Smoothstep(DistanceOutside(rig.headRegion, rest) / rig.headRegion.fFalloff);
    const float chinY = rig.rest[kChin].y;
    return 1.0f - Smoothstep((rest.y - chinY) / (kNeckFadeShare * rig.fFaceHeight));
}

RigPoint Blend(const RigPoint& from, const RigPoint& to, float s)
{
    return {from.x + (to.x - from.x) * s, from.y + (to.y - from.y) * s};
}

// Point p, whose rest position is rest, carried by the head at the depth
// of the point depthAt.
RigPoint CarryAtDepthOf(const FaceRig& rig, const HeadMotion& m, const RigPoint& p, const RigPoint& rest,
                        const RigPoint& depthAt, float fDepthBonus)
{
    if (!m.bMoves)
        return p;
    return Blend(p, MoveWithHead(rig, m, p, Depth(rig, depthAt, fDepthBonus)), HeadShare(rig, rest));
}

// Point p, whose rest position is rest, carried by the head. The depth
// comes from where the face channels put the point, so points they bring
// together (a closed lid on the lower lid) stay together.
RigPoint Carry(const FaceRig& rig, const HeadMotion& m, const RigPoint& p, const RigPoint& rest,
               float fDepthBonus)
{
    return CarryAtDepthOf(rig, m, p, rest, p, fDepthBonus);
}

void ApplyExpression(const FaceRig& rig, const ChannelState& channels, const ExpressionTemplates& expressions,
                     RigPoint* local)
{
    const float unit = rig.fEyeDistance / kChannelFull;
    for (int t = 0; t < channels.nExpressionTerms; ++t)
    {
        const ExpressionTerm& term = channels.expression[t];
        if (term.nTemplate < 0 || term.nTemplate >= expressions.nCount)
            continue;
        for (int i = 0; i < kLandmarkCount; ++i)
        {
            int dx = 0, dy = 0;
            GetExpressionOffset(expressions, term.nTemplate, i, &dx, &dy);
            local[i].x += static_cast<float>(dx) * unit * term.fWeight;
            local[i].y += static_cast<float>(dy) * unit * term.fWeight;
        }
    }
}

// The lower jaw's drop in pixels.
float JawDrop(const FaceRig& rig, const ChannelState& channels)
{
    return kJawDropShare * rig.fMouthWidth * std::clamp(channels.fJawOpen / kChannelFull, 0.0f, 1.0f);
}

// The jaw's drop past the face's rest: negative while a mouth open at rest
// is closing, since jaw 0 brings the inner lips together.
float JawDropPastRest(const FaceRig& rig, const ChannelState& channels)
{
    return JawDrop(rig, channels) - rig.mouthRest.fGap;
}

// The inner lower lip: on the upper one at jaw 0, back at its rest place
// when the drop reaches the rest opening, then down with the jaw.
void ApplyInnerLowerLip(const FaceRig& rig, float fDrop, RigPoint* local)
{
    const float gap = rig.mouthRest.fGap;
    for (const auto& pair : kInnerLipPairs)
    {
        const float restGap = std::max(0.0f, rig.rest[pair.nLower].y - rig.rest[pair.nUpper].y);
        const float opening =
            gap > 0 ? restGap * std::min(fDrop / gap, 1.0f) + pair.fShare * std::max(fDrop - gap, 0.0f)
                    : restGap + pair.fShare * fDrop;
        local[pair.nLower].y += opening - restGap;
    }
}

void ApplyMouth(const FaceRig& rig, const ChannelState& channels, RigPoint* local)
{
    const float w = rig.fMouthWidth;
    const float jaw = std::clamp(channels.fJawOpen / kChannelFull, 0.0f, 1.0f);
    const float drop = JawDropPastRest(rig, channels);
    for (int i = kJawFirst; i <= kJawLast; ++i)
        local[i].y += drop * kJawLineDrop[std::abs(i - kChin)];
    for (const LipDrop& lip : kLipDrops)
        local[lip.nLandmark].y += drop * lip.fShare;
    ApplyInnerLowerLip(rig, JawDrop(rig, channels), local);

    // Width and the narrowing of an open mouth scale the lips across about
    // the mouth's middle; a corner at half the width moves the full share.
    const float width = std::clamp(channels.fMouthWidth / kChannelFull, -1.0f, 1.0f);
    const float middle = (rig.rest[kMouthLeft].x + rig.rest[kMouthRight].x) / 2;
    const float across = 2.0f * (kWidthCornerShare * width - kJawNarrowShare * jaw);
    for (int i = kMouthLeft; i < kLandmarkCount; ++i)
        local[i].x += across * (rig.rest[i].x - middle);
    const float pout = std::max(0.0f, -width) * kPoutShare * w;
    const float thin = std::max(0.0f, width) * kSpreadThinShare * w;
    for (const LipShape& lip : kOuterLipShape)
        local[lip.nLandmark].y += lip.fVertical * (pout - thin);
    const float lift = std::max(0.0f, width) * kSpreadLiftShare * w;
    for (int corner : {kMouthLeft, kMouthRight, kInnerLeft, kInnerRight})
        local[corner].y -= lift;
}

// Anchors under the jaw line (the neck's outline) are pushed down with the
// jaw above them, less the further below it they lie, so the chin never
// passes over them.
void ApplyJawToAnchors(const FaceRig& rig, const ChannelState& channels, RigPoint* out)
{
    const float drop = JawDropPastRest(rig, channels);
    if (drop <= 0)
        return;
    for (size_t i = kLandmarkCount; i < rig.rest.size(); ++i)
    {
        if (rig.kinds[i] != RigVertexKind::Anchor)
            continue;
        const RigPoint& p = rig.rest[i];
        // The jaw-line segment above the anchor.
        for (int j = kJawFirst; j < kJawLast; ++j)
        {
            const RigPoint& a = rig.rest[static_cast<size_t>(j)];
            const RigPoint& b = rig.rest[static_cast<size_t>(j) + 1];
            if (p.x < std::min(a.x, b.x) || p.x > std::max(a.x, b.x) || a.x == b.x)
                continue;
            const float t = (p.x - a.x) / (b.x - a.x);
            const float below = p.y - (a.y + t * (b.y - a.y));
            if (below <= 0)
                break;
            const float share =
                kJawLineDrop[std::abs(j - kChin)] * (1 - t) + kJawLineDrop[std::abs(j + 1 - kChin)] * t;
            out[i].y += drop * share * (1.0f - Smoothstep(below / (kUnderJawShare * rig.fFaceHeight)));
            break;
        }
    }
}

// The upper half of each eye's opening moves onto the lower half.
void ApplyLids(const FaceRig& rig, const ChannelState& channels, RigPoint* local)
{
    const float lids = std::clamp(channels.fLids / kChannelFull, 0.0f, 1.0f);
    const float gazeY = std::clamp(channels.fGazeY / kChannelFull, -1.0f, 1.0f);
    const float follow = gazeY > 0 ? gazeY * kLidFollowDown : gazeY * kLidFollowUp;
    const float closed = lids + follow * (1.0f - lids);
    for (const auto& outline : rig.eyeOutlines)
        for (int pos = 1; pos < kEyeOutlineRightCorner; ++pos)
        {
            RigPoint& upper = local[outline[pos]];
            upper = Blend(upper, local[outline[kEyeOutlinePoints - pos]], closed);
        }
}

// The points under the brows go where the expression takes the brows.
void ApplyBrowHolds(const FaceRig& rig, RigPoint* local)
{
    for (int b = kBrowFirst; b <= kBrowLast; ++b)
    {
        const uint16_t hold = rig.browHolds[b - kBrowFirst];
        if (hold == 0)
            continue;
        local[hold].x += local[b].x - rig.rest[static_cast<size_t>(b)].x;
        local[hold].y += local[b].y - rig.rest[static_cast<size_t>(b)].y;
    }
}

// Maps a picture so that its pixel point (u0, v0) lands on anchor, scaled
// by s and turned by the head's roll.
RigAffine PlaceAt(float u0, float v0, float s, const HeadMotion& m, const RigPoint& anchor)
{
    const float a = s * m.fCosRoll, b = -s * m.fSinRoll, c = s * m.fSinRoll, d = s * m.fCosRoll;
    return {a, b, c, d, anchor.x - (a * u0 + b * v0), anchor.y - (c * u0 + d * v0)};
}

// The same for a picture of nWidth x nHeight and (u0, v0) given as shares
// of its size.
RigAffine PlacePicture(int nWidth, int nHeight, float u0Share, float v0Share, float s, const HeadMotion& m,
                       const RigPoint& anchor)
{
    return PlaceAt(u0Share * static_cast<float>(nWidth), v0Share * static_cast<float>(nHeight), s, m, anchor);
}

// Scale that draws a picture nWidth wide over fWidth pixels.
float ScaleTo(int nWidth, float fWidth)
{
    return fWidth / static_cast<float>(std::max(nWidth, 1));
}

// upperLip and lowerLip: the inner lips' middles moved by the face channels,
// before the head's motion.
void PoseMouthPictures(const FaceRig& rig, const ChannelState& channels, const HeadMotion& m,
                       const RigPoint& upperLip, const RigPoint& lowerLip, RigPose* pOut)
{
    const RigPoint* rest = rig.rest.data();
    // The teeth meet midway between the inner lips, but never so high that
    // the upper teeth hide behind the upper lip when the mouth opens.
    const RigPoint bite{(rest[kInnerUpperMid].x + rest[kInnerLowerMid].x) / 2,
                        std::max((rest[kInnerUpperMid].y + rest[kInnerLowerMid].y) / 2,
                                 rest[kInnerUpperMid].y + kUpperTeethShowShare * rig.fMouthWidth)};
    const float innerWidth = PointDistance(rest[kInnerLeft], rest[kInnerRight]);
    const auto place = [&](const RigPoint& p) { return Carry(rig, m, p, bite, 0.0f); };

    // The upper teeth follow the upper lip's middle, the lower ones the
    // lower lip's middle, which carries the jaw's drop.
    const RigPoint upper{bite.x + upperLip.x - rest[kInnerUpperMid].x,
                         bite.y + upperLip.y - rest[kInnerUpperMid].y};
    const RigPoint lower{bite.x + lowerLip.x - rest[kInnerLowerMid].x,
                         std::max(upper.y, lowerLip.y - kLowerTeethShowShare * rig.fMouthWidth)};
    const RigPictureSizes& sizes = rig.pictures;
    const float teethScale = ScaleTo(sizes.nTeethWidth, kTeethWidthShare * innerWidth);
    pOut->upperTeeth =
        PlacePicture(sizes.nTeethWidth, sizes.nTeethHeight, 0.5f, 0.5f, teethScale, m, place(upper));
    pOut->lowerTeeth =
        PlacePicture(sizes.nTeethWidth, sizes.nTeethHeight, 0.5f, 0.5f, teethScale, m, place(lower));

    const RigPoint tongueTop{bite.x + upperLip.x - rest[kInnerUpperMid].x,
                             upperLip.y + kTongueJawShare * JawDrop(rig, channels)};
    pOut->tongue =
        PlacePicture(sizes.nTongueWidth, sizes.nTongueHeight, 0.5f, 0.0f,
                     ScaleTo(sizes.nTongueWidth, kTongueWidthShare * innerWidth), m, place(tongueTop));

    // The photo's own mouth interior: its upper part with the upper lip,
    // its lower part with the lower one, each as it was at rest.
    const RigMouthRest& interior = rig.mouthRest;
    if (!interior.bOpen)
        return;
    const RigPoint split{(rest[kInnerLeft].x + rest[kInnerRight].x) / 2, static_cast<float>(interior.nSplit)};
    const float u0 = split.x - static_cast<float>(interior.nLeft);
    const float v0 = split.y - static_cast<float>(interior.nTop);
    const RigPoint upperSplit{split.x + upperLip.x - rest[kInnerUpperMid].x,
                              split.y + upperLip.y - rest[kInnerUpperMid].y};
    const RigPoint lowerSplit{split.x + lowerLip.x - rest[kInnerLowerMid].x,
                              split.y + lowerLip.y - rest[kInnerLowerMid].y};
    pOut->upperInterior = PlaceAt(u0, v0, 1.0f, m, place(upperSplit));
    pOut->lowerInterior = PlaceAt(u0, v0, 1.0f, m, place(lowerSplit));
}

void PoseEyes(const FaceRig& rig, const ChannelState& channels, const HeadMotion& m, RigPose* pOut)
{
    const float gazeX = std::clamp(channels.fGazeX / kChannelFull, -1.0f, 1.0f);
    const float gazeY = std::clamp(channels.fGazeY / kChannelFull, -1.0f, 1.0f);
    for (int eye = 0; eye < 2; ++eye)
    {
        const int first = eye == 0 ? kLeftEyeFirst : kRightEyeFirst;
        RigEye& out = pOut->eyes[eye];
        for (int i = 0; i < kEyeOutlinePoints; ++i)
            out.opening[i] = pOut->vertices[rig.eyeOutlines[eye][i]];
        const float restWidth = PointDistance(rig.rest[first], rig.rest[first + 3]);
        const RigPoint looking{rig.pupils[eye].x + gazeX * kGazeAcrossShare * restWidth,
                               rig.pupils[eye].y + gazeY * kGazeDownShare * restWidth};
        out.centre = Carry(rig, m, looking, rig.pupils[eye], 0.0f);
        out.fOpeningWidth = PointDistance(out.opening[0], out.opening[kEyeOutlineRightCorner]);
        out.eyeball =
            PlacePicture(rig.pictures.nEyeWidth, rig.pictures.nEyeHeight, 0.5f, 0.5f,
                         ScaleTo(rig.pictures.nEyeWidth, kEyeballWidthShare * restWidth), m, out.centre);
    }
}

} // namespace

void PoseRig(const FaceRig& rig, const ChannelState& channels, const ExpressionTemplates& expressions,
             RigPose* pOut)
{
    pOut->vertices.resize(rig.rest.size());
    RigPoint* out = pOut->vertices.data();
    std::copy(rig.rest.begin(), rig.rest.end(), out);
    const HeadMotion m = MakeHeadMotion(rig, channels);

    // Face channels move the landmarks in the face's own frame; the head then
    // carries landmarks, anchors and the halo alike.
    if (rig.bRigged)
    {
        ApplyExpression(rig, channels, expressions, out);
        ApplyMouth(rig, channels, out);
        ApplyJawToAnchors(rig, channels, out);
        ApplyBrowHolds(rig, out);
        ApplyLids(rig, channels, out);
    }
    const RigPoint upperLip = rig.bRigged ? out[kInnerUpperMid] : RigPoint{};
    const RigPoint lowerLip = rig.bRigged ? out[kInnerLowerMid] : RigPoint{};
    // A brow's hold turns at the brow's depth, so the two stay together
    // where the head's side curves away steeply.
    RigPoint brows[kBrowLast - kBrowFirst + 1] = {};
    if (rig.bRigged)
        std::copy(out + kBrowFirst, out + kBrowLast + 1, brows);
    for (size_t i = 0; i < rig.rest.size(); ++i)
    {
        if (rig.kinds[i] == RigVertexKind::Border || rig.kinds[i] == RigVertexKind::Body ||
            rig.kinds[i] == RigVertexKind::BrowHold)
            continue;
        const bool bNose = rig.kinds[i] == RigVertexKind::Landmark && i >= kNoseFirst && i <= kNoseLast;
        out[i] = Carry(rig, m, out[i], rig.rest[i], bNose ? kNoseDepth[i - kNoseFirst] : 0.0f);
    }
    for (int b = 0; rig.bRigged && b <= kBrowLast - kBrowFirst; ++b)
    {
        const uint16_t hold = rig.browHolds[b];
        if (hold != 0)
            out[hold] = CarryAtDepthOf(rig, m, out[hold], rig.rest[hold], brows[b], 0.0f);
    }
    if (!rig.bRigged)
        return;

    for (int i = 0; i < kInnerLipCount; ++i)
        pOut->cavity[i] = out[kInnerLeft + i];
    PoseMouthPictures(rig, channels, m, upperLip, lowerLip, pOut);
    PoseEyes(rig, channels, m, pOut);
}
