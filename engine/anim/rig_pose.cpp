/*
 * Poses a rig by copying its rest vertices into the output pose.
 */
#include "engine/anim/rig_pose.h"

void PoseRig(const FaceRig& rig, const ChannelState& channels, const ExpressionTemplates& expressions,
             RigPose* pOut)
{
    (void)channels;
    (void)expressions;
    pOut->vertices.assign(rig.rest.begin(), rig.rest.end());
}
