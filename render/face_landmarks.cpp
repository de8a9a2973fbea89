#include "render/face_landmarks.h"

#include <cmath>
#include <cstdio>

namespace
{

// Eyes closer than this cannot drive a face: the mesh would be too small.
constexpr float kMinEyeDistancePx = 4.0f;
constexpr float kMinMouthWidthPx = 2.0f;

std::string Format(const char* format, int a, int b)
{
    char text[128];
    std::snprintf(text, sizeof(text), format, a, b);
    return text;
}

// Pairs that must be ordered left to right: (left, right).
struct OrderedPair
{
    int nLeft;
    int nRight;
    const char* pszWhat;
};
constexpr OrderedPair kLeftToRight[] = {
    {36, 39, "eye corners"},
    {42, 45, "eye corners"},
    {kMouthLeft, kMouthRight, "mouth corners"},
    {kInnerLeft, kInnerRight, "inner mouth corners"},
    {kJawFirst, kJawLast, "jaw ends"},
};

// Pairs that must be ordered top to bottom (equal allows a closed eye or
// mouth): (upper, lower).
struct StackedPair
{
    int nUpper;
    int nLower;
    const char* pszWhat;
};
constexpr StackedPair kTopToBottom[] = {
    {37, 41, "upper lid %d lies below the lower lid %d"},
    {38, 40, "upper lid %d lies below the lower lid %d"},
    {43, 47, "upper lid %d lies below the lower lid %d"},
    {44, 46, "upper lid %d lies below the lower lid %d"},
    {kUpperLipTop, kLowerLipBottom, "upper lip %d lies below the lower lip %d"},
    {61, 67, "inner upper lip %d lies below the inner lower lip %d"},
    {kInnerUpperMid, kInnerLowerMid, "inner upper lip %d lies below the inner lower lip %d"},
    {63, 65, "inner upper lip %d lies below the inner lower lip %d"},
};

// Landmarks nearer than this (pixels) lie on one point.
constexpr float kSamePointPx = 1e-3f;

// Points of the lid and inner-lip outlines that may lie on one point: a
// closed eye or mouth, inner corners drawn on the outer ones.
constexpr int kTouchingPairs[][2] = {
    {37, 41},
    {38, 40},
    {43, 47},
    {44, 46},
    {61, 67},
    {62, 66},
    {63, 65},
    {kMouthLeft, kInnerLeft},
    {kMouthRight, kInnerRight},
};

bool MayTouch(int a, int b)
{
    for (const auto& pair : kTouchingPairs)
        if ((pair[0] == a && pair[1] == b) || (pair[0] == b && pair[1] == a))
            return true;
    return false;
}

bool IsOutlinePoint(int i)
{
    return (i >= kLeftEyeFirst && i < kRightEyeFirst + kEyePointCount) ||
           (i >= kInnerLeft && i < kLandmarkCount);
}

// An outline point on another landmark would leave the opening without its
// own edge there.
std::string FindSharedPoint(const RigPoint (&landmarks)[kLandmarkCount])
{
    for (int a = 0; a < kLandmarkCount; ++a)
        for (int b = a + 1; b < kLandmarkCount; ++b)
            if ((IsOutlinePoint(a) || IsOutlinePoint(b)) && !MayTouch(a, b) &&
                PointDistance(landmarks[a], landmarks[b]) < kSamePointPx)
                return Format("landmarks %d and %d lie on one point", a, b);
    return {};
}

// Runs of landmarks that must go left to right (each brow) or top to
// bottom (the nose bridge), each point past the one before it: a file whose
// points are listed in another order would fold the mesh over itself.
struct OrderedRun
{
    int nFirst;
    int nLast;
    bool bDown; // false: left to right
    const char* pszWhat;
};
constexpr OrderedRun kOrderedRuns[] = {
    {kBrowFirst, 21, false, "the left brow is out of order at landmarks %d and %d"},
    {22, kBrowLast, false, "the right brow is out of order at landmarks %d and %d"},
    {kNoseFirst, kNoseTip, true, "the nose bridge is out of order at landmarks %d and %d"},
};

std::string FindRunOutOfOrder(const RigPoint (&landmarks)[kLandmarkCount])
{
    for (const OrderedRun& run : kOrderedRuns)
        for (int i = run.nFirst; i < run.nLast; ++i)
        {
            const RigPoint& a = landmarks[i];
            const RigPoint& b = landmarks[i + 1];
            if (!(run.bDown ? a.y < b.y : a.x < b.x))
                return Format(run.pszWhat, i, i + 1);
        }
    return {};
}

// The jaw line runs from the left ear under the chin to the right ear: seen
// from the middle between its ends, each point turns the same way past the
// one before it.
// Its x need not grow (a cheek may be wider than the face at the ear), but
// two points swapped along the contour turn back.
std::string FindJawOutOfOrder(const RigPoint (&landmarks)[kLandmarkCount])
{
    const RigPoint centre{(landmarks[kJawFirst].x + landmarks[kJawLast].x) / 2,
                          (landmarks[kJawFirst].y + landmarks[kJawLast].y) / 2};
    for (int i = kJawFirst; i < kJawLast; ++i)
    {
        const float ax = landmarks[i].x - centre.x, ay = landmarks[i].y - centre.y;
        const float bx = landmarks[i + 1].x - centre.x, by = landmarks[i + 1].y - centre.y;
        if (!(ax * by - ay * bx < 0.0f))
            return Format("the jaw line is out of order at landmarks %d and %d", i, i + 1);
    }
    return {};
}

} // namespace

std::string FindLandmarkProblem(const RigPoint (&landmarks)[kLandmarkCount], int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= 0)
        return "the picture is empty";
    bool bAllZero = true;
    for (const RigPoint& p : landmarks)
        bAllZero = bAllZero && p.x == 0.0f && p.y == 0.0f;
    if (bAllZero)
        return "no landmarks are set";
    for (int i = 0; i < kLandmarkCount; ++i)
    {
        const RigPoint& p = landmarks[i];
        // Written so that NaN fails too.
        if (!(p.x >= 0.0f && p.x <= static_cast<float>(nWidth) && p.y >= 0.0f &&
              p.y <= static_cast<float>(nHeight)))
            return Format("landmark %d lies outside the picture", i, 0);
    }
    for (const OrderedPair& pair : kLeftToRight)
        if (!(landmarks[pair.nLeft].x < landmarks[pair.nRight].x))
            return std::string(pair.pszWhat) + Format(" %d and %d are swapped", pair.nLeft, pair.nRight);
    for (const StackedPair& pair : kTopToBottom)
        if (landmarks[pair.nUpper].y > landmarks[pair.nLower].y)
            return Format(pair.pszWhat, pair.nUpper, pair.nLower);

    const RigPoint leftBrow = MeanPoint(&landmarks[kBrowFirst], 5);
    const RigPoint rightBrow = MeanPoint(&landmarks[22], 5);
    if (!(leftBrow.x < rightBrow.x))
        return "the brows are swapped (17-21 is the brow on the picture's left)";
    if (std::string run = FindRunOutOfOrder(landmarks); !run.empty())
        return run;

    const RigPoint leftEye = MeanPoint(&landmarks[kLeftEyeFirst], kEyePointCount);
    const RigPoint rightEye = MeanPoint(&landmarks[kRightEyeFirst], kEyePointCount);
    if (!(leftEye.x < rightEye.x))
        return "the eyes are swapped (36-41 is the eye on the picture's left)";
    const RigPoint& nose = landmarks[kNoseTip];
    if (!(leftEye.y < nose.y && rightEye.y < nose.y))
        return "the eyes are not above the nose tip";
    if (!(nose.y < landmarks[kUpperLipTop].y))
        return "the nose tip is not above the mouth";
    if (!(landmarks[kChin].y > landmarks[kLowerLipBottom].y))
        return "the chin is not below the mouth";
    if (std::string jaw = FindJawOutOfOrder(landmarks); !jaw.empty())
        return jaw;
    if (PointDistance(leftEye, rightEye) < kMinEyeDistancePx)
        return "the face is too small: the eyes are less than 4 pixels apart";
    if (landmarks[kMouthRight].x - landmarks[kMouthLeft].x < kMinMouthWidthPx)
        return "the face is too small: the mouth is less than 2 pixels wide";
    return FindSharedPoint(landmarks);
}
