/*
 * Clamps a trajectory blend weight to 0 to 1, with NaN giving 0, and can first scale it by the
 * trajectory bone's channel weight.
 */
#include "kxTrajectoryBlendWeight.h"

#include "kxAttribDataArrays.h"
#include "kxRig.h"

namespace KX {

float trajectoryBlendWeight(float alpha) { return alpha > 1.0f ? 1.0f : (alpha > 0.0f ? alpha : 0.0f); }

float featheredTrajectoryBlendWeight(float alpha, const AttribDataFloatArray* channelWeights, const AnimRigDef* rig)
{
    if (!channelWeights || !rig)
        return 0.0f;
    const uint32_t bone = rig->getTrajectoryBoneIndex();
    // A bone beyond the array leaves alpha unscaled.
    if (bone >= channelWeights->m_numValues)
        return trajectoryBlendWeight(alpha);
    return trajectoryBlendWeight(alpha * channelWeights->getValues()[bone]);
}

} // namespace KX
