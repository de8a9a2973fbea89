// Every animated channel of the character at one time, from the key tracks,
// the voice's mouth curve and the automatic behaviour that fills empty
// tracks. A pure function of its inputs and the time.
#pragma once

#include "render/key_track.h"

#include <cstdint>

struct LipSyncCurve;

struct AnimationSources
{
    const AnimationTracks* pTracks = nullptr; // null: nothing keyed
    const LipSyncCurve* pLipSync = nullptr;   // null or empty: the mouth stays closed
    uint32_t nSeed = 0;                       // the voice length in ms: seeds blinking and idle motion
};

// One template's share of the expression: its offsets times fWeight.
struct ExpressionTerm
{
    int nTemplate;
    float fWeight;
};
inline constexpr int kMaxExpressionTerms = 8;

inline constexpr int kContentHidden = -1;
inline constexpr int kPlacementBehind = 0;           // full frame behind the face
inline constexpr int kPlacementBeside = 1;           // right half, beside the face
inline constexpr int kPlacementPictureInPicture = 2; // small, top right, over the face

struct ChannelState
{
    float fJawOpen = 0.0f;    // 0 (closed) .. 1000
    float fMouthWidth = 0.0f; // -1000 (rounded) .. 1000 (spread)
    float fLids = 0.0f;       // 0 (open) .. 1000 (closed)
    float fGazeX = 0.0f;      // -1000 (left) .. 1000 (right) of the eye opening
    float fGazeY = 0.0f;      // -1000 (up) .. 1000 (down)
    // 0.1 degree. Positive yaw turns the face towards the picture's right,
    // positive pitch tilts the chin down, positive roll turns clockwise.
    float fYaw = 0.0f;
    float fPitch = 0.0f;
    float fRoll = 0.0f;
    float fBreath = 0.0f; // rise of the head and shoulders, thousandths of the face height

    // The expression is the sum of these terms' template offsets.
    int nExpressionTerms = 0;
    ExpressionTerm expression[kMaxExpressionTerms] = {};

    int nContentPicture = kContentHidden; // sample picture index 0..255
    int nContentPlacement = kPlacementBehind;
    float fContentOpacity = 0.0f; // 0..1
};

ChannelState EvaluateChannels(const AnimationSources& sources, uint32_t nTimeMs);
