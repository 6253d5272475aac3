// The dead blend of transitions: what a transition asks to learn whether
// physics is involved on either side, and the capture that replaces a
// source it must drop by the last output pose, advanced with per-bone
// angular velocities and a trajectory velocity.
#pragma once

#include "QVVector3.h"

#include <cstdint>

namespace QVP {
class DataBuffer;
}

namespace KX {

class NodeDef;
class Network;
struct AttribData;
struct AttribDataDeadBlendDefDefault;
struct AttribDataDeadBlendStateDefault;

// The node's dead-blend state: its first dead-blend state entry valid in
// every frame, of any type (null when none); the Default form only when it
// is of the default type.
AttribData* getDeadBlendState(const NodeDef* node, const Network* net);
AttribDataDeadBlendStateDefault* getDeadBlendStateDefault(const NodeDef* node, const Network* net);
// The node's dead-blend definition in the network definition, of any type;
// the Default form only when it is of the default type.
AttribData* getDeadBlendDef(const NodeDef* node, const Network* net);
const AttribDataDeadBlendDefDefault* getDeadBlendDefDefault(const NodeDef* node, const Network* net);

// Whether the transition leaves (or enters) a physics node: from its
// dead-blend state when it has one, else from its active children.
[[nodiscard]] bool isBlendingFromPhysics(const NodeDef* node, const Network* net);
[[nodiscard]] bool isBlendingToPhysics(const NodeDef* node, const Network* net);
[[nodiscard]] bool isBlendingFromPhysicsToPhysics(const NodeDef* node, const Network* net);
[[nodiscard]] bool isBlendingToOrFromPhysics(const NodeDef* node, const Network* net);

// The first physical node depth first over the active connections from
// node; 0xFFFF when none.
uint16_t getPhysicalNodeID(const NodeDef* node, const Network* net);
// Who moves the character root below node: the physics setup's method of
// its physical node, 2 (the character controller) without one.
uint32_t getNodeRootControlMethod(const NodeDef* node, const Network* net);
// The nearest active ancestor that is a state machine, else the network's
// root node; found tells which.
uint16_t getParentStateMachineOrNetworkRootNodeID(const NodeDef* node, const Network* net, bool* found);
// The node's pose of the frame (or of every frame; any pose for
// VALID_FRAME_ANY); null when none.
const QVP::DataBuffer* getNetworkOutput(uint16_t nodeId, const Network* net, uint32_t frame);

// The poses output in the two frames before the current one above a node:
// those of the nearest state machine that holds both, climbing past one
// that does not, else the network root's (either may then be null). In
// frame 2 the previous frame stands for both. source is the last ancestor
// looked at (0xFFFF before frame 2).
struct TAncestorPoses {
    const QVP::DataBuffer* newer;
    const QVP::DataBuffer* older;
    uint16_t source;
};
TAncestorPoses getAncestorPoses(const NodeDef* node, const Network* net);

// The angular velocity that turns older into newer over step seconds (w 0):
// zero for no step, no turn or a turn lost to rounding, the shorter arc
// otherwise.
QVP::Vector3 deadBlendAngularVelocity(const QVP::Quat& newer, const QVP::Quat& older, float step);
// The time step of the network's current update: its root time update
// when it is a relative one in seconds, else 0.
float networkTimeStep(const Network* net);

// Captures the dead blend of the transition node: false when it has no
// dead-blend state; true, capturing only when the state says the source
// is physical. A missing dead-blend definition counts as the defaults.
[[nodiscard]] bool initialiseDeadBlend(const NodeDef* node, Network* net);

} // namespace KX
