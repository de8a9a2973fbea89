// The rig moved by the channels: where every mesh vertex, the mouth cavity,
// the teeth, the tongue and the eyeballs are in one frame.
#pragma once

#include "render/channels.h"
#include "render/expression_templates.h"
#include "render/face_landmarks.h"
#include "render/face_rig.h"
#include "render/rig_geometry.h"

#include <vector>

struct RigEye
{
    RigPoint opening[kEyeOutlinePoints]; // the posed lid outline, FaceRig::eyeOutlines
    RigPoint centre;                     // the eyeball's centre, moved by the gaze
    float fOpeningWidth;                 // corner to corner
    // Places the eye picture: its centre on the eyeball centre, its width
    // over the opening's width, turned with the head.
    RigAffine eyeball;
};

struct RigPose
{
    // Same indexing as FaceRig::rest.
    std::vector<RigPoint> vertices;

    // Rigged only: the posed inner lip (landmarks 60-67), the outline of the
    // mouth's cavity.
    RigPoint cavity[kInnerLipCount] = {};
    // The teeth picture's top half is drawn with upperTeeth (it follows the
    // upper lip), its bottom half with lowerTeeth (it follows the jaw); at
    // rest the two maps are the same. The tongue follows the jaw.
    RigAffine upperTeeth = {};
    RigAffine lowerTeeth = {};
    RigAffine tongue = {};
    // A mouth open at rest: the picture of FaceRig::mouthRest's rectangle,
    // its rows above the split with the upper lip, below with the lower.
    RigAffine upperInterior = {};
    RigAffine lowerInterior = {};
    RigEye eyes[2] = {};
};

// Poses the rig at the channels' values. pOut is reused from frame to frame:
// once sized for a rig, it is not allocated again.
void PoseRig(const FaceRig& rig, const ChannelState& channels, const ExpressionTemplates& expressions,
             RigPose* pOut);
