// What the IK tasks share around the solve: the output pose (created with
// the rig's joint count, a copy of the input that never writes past its own
// size), the joints' local transforms, the frame of a joint's ancestors and
// the control values with their defaults.
#pragma once

#include "QVBuffer.h"
#include "kxDispatcher.h"
#include "kxIKMath.h"

namespace KX {

class AnimRigDef;
struct AttribDataTransformBuffer;

namespace ik {

struct TIKOutput {
    AttribDataTransformBuffer* m_attrib; // null when the allocator had no room
    QVP::DataBuffer* m_pose;
    // The input is a position-and-rotation pose of the rig's joint count, so
    // the output is its exact copy and may be solved. Otherwise the output
    // holds the channels both share (the rest unused) and is passed on as is.
    bool m_matchesRig;
};
// Creates the output for the parameter with the rig's joint count, from the
// allocator its lifespan asks for, files it with the dispatcher and copies
// the input into it.
TIKOutput createOutputPose(Dispatcher* d, TaskParameter& out, const AnimRigDef* rig,
                           const AttribDataTransformBuffer* in);

inline Vector3& jointPos(QVP::DataBuffer* b, uint32_t j)
{
    return *b->getChannel<Vector3>(QVP::DataBuffer::m_posQuatBufferPosElementIndex, j);
}
inline Quat& jointQuat(QVP::DataBuffer* b, uint32_t j)
{
    return *b->getChannel<Quat>(QVP::DataBuffer::m_posQuatBufferQuatElementIndex, j);
}

// The output of a task whose input pose, rig and output are the parameters
// at these indices; m_attrib null when the task has too few parameters or
// the allocator no room (the task then reports 0).
TIKOutput createTaskOutputPose(Dispatcher::TaskParameters* p, uint32_t poseIndex, uint32_t rigIndex, uint32_t outIndex,
                               const AnimRigDef*& rig);

// Applies the local transforms of joint's ancestors, from its parent up and
// joint 0 excluded, onto (M, p): p <- R p + pos, M <- R M for each. Stops at
// joint 0, at an index past the pose, or after as many steps as the pose
// has joints, whichever comes first.
void applyAncestors(const AnimRigDef* rig, QVP::DataBuffer* pose, uint32_t joint, TMat3& M, Vector3& p);

// A control value of the parameter, or the fallback when the parameter is
// missing, past the count or of another type.
float floatParam(const Dispatcher::TaskParameters* p, uint32_t index, float fallback);
Vector3 vector3Param(const Dispatcher::TaskParameters* p, uint32_t index, const Vector3& fallback);
Quat vector4Param(const Dispatcher::TaskParameters* p, uint32_t index, const Quat& fallback);
const AnimRigDef* rigParam(const Dispatcher::TaskParameters* p, uint32_t index);
// The trajectory delta (rotation, translation); false when there is none.
bool trajectoryDeltaParam(const Dispatcher::TaskParameters* p, uint32_t index, Quat& rotation, Vector3& translation);

// T moved into the character space that the trajectory delta leads to.
inline Vector3 undoDelta(const Quat& dq, const Vector3& dp, const Vector3& target)
{
    return rotate(conj(dq), target - dp);
}

} // namespace ik
} // namespace KX
