// The dead blend's queries and capture. The capture differentiates the two
// newest poses the network output above the transition and keeps, in the
// transition's own entries, the rates, the pose it advances, the trajectory
// velocity and whether the trajectory was filtered out.
#include "kxDeadBlend.h"

#include "kxAttribDataIK.h"
#include "kxAttribDataPhysics.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxNodeQueuing.h"
#include "kxPlaybackValues.h"
#include "kxRig.h"

#include <cmath>
#include <cstring>

namespace KX {

namespace {

using nodeq::kAnySet;
using nodeq::kKeep;
using nodeq::kNoNode;
// Below this the vector part of a relative rotation is taken as no turn.
constexpr float kMinRotationSine = 1.19209e-7f;

// Walks the node's bin from its head and returns the first state entry filed under
// kValidEveryFrame; an entry filed for a single frame is passed over. Gives null when the node has
// no bin or no such entry.
NodeBinEntry* deadBlendStateEntry(const NodeDef* node, const Network* net)
{
    const NodeBin* bin = net->getNodeBin(node->getNodeID());
    for (NodeBinEntry* e = bin ? bin->m_attributes : nullptr; e; e = e->m_next)
        if (e->m_address.m_semantic == ATTRIB_SEMANTIC_DEAD_BLEND_STATE &&
            e->m_address.m_validFrame == AttribAddress::kValidEveryFrame)
            return e;
    return nullptr;
}

// kNoNode is tested before the definition lookup, and an id without a definition counts as not
// physical, so callers can pass a child slot unchecked.
bool childPhysical(const Network* net, uint16_t child)
{
    const NodeDef* d = child != kNoNode ? net->getNetworkDef()->getNodeDef(child) : nullptr;
    return d && net->isNodeOrChildPhysical(d);
}

// Files attribute a on the node (frame as given, kept until the node's data
// is cleaned); frees it when it cannot be filed.
bool file(Network* net, uint16_t node, uint16_t semantic, uint32_t frame, AttribData* a, const QVP::Memory::Format& f)
{
    // A null attribute ends here with nothing to file or free, so a caller can hand over the
    // result of a create call untested.
    if (!a)
        return false;
    if (net->addAttribData({node, kNoNode, semantic, kAnySet, frame}, {a, f}, kKeep))
        return true;
    // The memory goes back through the allocator recorded in the attribute itself. After a false
    // return the attribute is gone and the caller must not touch it.
    a->m_allocator->memFree(a);
    return false;
}

// Copies a pose as one block when both buffers agree in size, length and element count, and joint
// by joint otherwise. The second path takes positions from element 0 and rotations from element 1,
// so both buffers must hold those two.
void copyPose(const QVP::DataBuffer* from, QVP::DataBuffer* to)
{
    if (from->getInstanceMemoryRequirements().size == to->getInstanceMemoryRequirements().size &&
        from->getLength() == to->getLength() && from->getNumElements() == to->getNumElements()) {
        // The buffer's references are offsets from itself: a whole copy
        // stays valid at its new address.
        std::memcpy(static_cast<void*>(to), from, from->getInstanceMemoryRequirements().size);
        return;
    }
    auto* in = const_cast<QVP::DataBuffer*>(from);
    // Joints past the shorter length are not written: copying 50 joints into a buffer of 60 leaves
    // joints 50 to 59 as they were.
    const uint32_t n = from->getLength() < to->getLength() ? from->getLength() : to->getLength();
    for (uint32_t j = 0; j < n; ++j) {
        *to->getChannel<QVP::Vector3>(0, j) = *in->getChannel<QVP::Vector3>(0, j);
        *to->getChannel<QVP::Quat>(1, j) = *in->getChannel<QVP::Quat>(1, j);
        // The used flag travels with the values. It has to be cleared as well as set, because the
        // destination may already have the joint marked used.
        if (from->hasChannel(j))
            to->setChannelUsed(j);
        else
            to->setChannelUnused(j);
    }
    to->calculateFullFlag();
}

} // namespace

AttribData* getDeadBlendState(const NodeDef* node, const Network* net)
{
    NodeBinEntry* e = deadBlendStateEntry(node, net);
    return e ? e->m_attribDataHandle.m_attribData : nullptr;
}

// Null covers both a missing state and a state of another type, so callers may cast nothing
// themselves and test only the pointer.
AttribDataDeadBlendStateDefault* getDeadBlendStateDefault(const NodeDef* node, const Network* net)
{
    AttribData* a = getDeadBlendState(node, net);
    return a && a->m_type == ATTRIB_TYPE_DEAD_BLEND_STATE_DEFAULT ? static_cast<AttribDataDeadBlendStateDefault*>(a)
                                                                  : nullptr;
}

AttribData* getDeadBlendDef(const NodeDef* node, const Network* net)
{
    return net->getNetworkDef()->getAttribData(ATTRIB_SEMANTIC_DEAD_BLEND_DEF, node->getNodeID());
}

const AttribDataDeadBlendDefDefault* getDeadBlendDefDefault(const NodeDef* node, const Network* net)
{
    const AttribData* a = getDeadBlendDef(node, net);
    return a && a->m_type == ATTRIB_TYPE_DEAD_BLEND_DEF_DEFAULT ? static_cast<const AttribDataDeadBlendDefDefault*>(a)
                                                                : nullptr;
}

// Once the node has a default state, its stored flag answers. Before that the active connections
// do, with child 0 taken as the side being left.
bool isBlendingFromPhysics(const NodeDef* node, const Network* net)
{
    if (const AttribDataDeadBlendStateDefault* s = getDeadBlendStateDefault(node, net))
        return s->m_blendingFromPhysics != 0;
    const NodeConnections* c = net->getActiveNodeConnections(node->getNodeID());
    return c && childPhysical(net, c->getActiveChild(0));
}

bool isBlendingToPhysics(const NodeDef* node, const Network* net)
{
    if (const AttribDataDeadBlendStateDefault* s = getDeadBlendStateDefault(node, net))
        return s->m_blendingToPhysics != 0;
    const NodeConnections* c = net->getActiveNodeConnections(node->getNodeID());
    if (!c || c->m_numActiveChildNodes == 0)
        return false;
    // With two active children the second is the destination. With one, that child stands for the
    // destination, and isBlendingFromPhysics tests the same child as the source.
    return childPhysical(net, c->m_numActiveChildNodes >= 2 ? c->m_activeChildNodeIDs[1] : c->m_activeChildNodeIDs[0]);
}

bool isBlendingFromPhysicsToPhysics(const NodeDef* node, const Network* net)
{
    return isBlendingFromPhysics(node, net) && isBlendingToPhysics(node, net);
}

bool isBlendingToOrFromPhysics(const NodeDef* node, const Network* net)
{
    return isBlendingFromPhysics(node, net) || isBlendingToPhysics(node, net);
}

// Returns the first physical node found at or below the given one, which is itself tested first,
// or kNoNode when the walk finds none.
uint16_t getPhysicalNodeID(const NodeDef* node, const Network* net)
{
    // Depth first, children in order; the stack bounds the walk even over
    // connections that loop.
    const NetworkDef* def = net->getNetworkDef();
    uint16_t stack[64];
    uint32_t top = 0, visited = 0;
    stack[top++] = node->getNodeID();
    // The visit count ends the walk when connections loop: with 10 definitions at most 11 ids are
    // popped.
    while (top > 0 && visited++ <= def->getNumNodeDefs()) {
        const uint16_t id = stack[--top];
        const NodeDef* d = def->getNodeDef(id);
        if (!d)
            continue;
        if (net->isNodePhysical(d))
            return id;
        const NodeConnections* c = net->getActiveNodeConnections(id);
        // Children are pushed last to first so that child 0 is popped first: for children 5 and 7
        // the stack receives 7, then 5, and 5 is visited next.
        for (uint32_t i = c ? c->m_numActiveChildNodes : 0; i-- > 0;)
            if (top < 64)
                stack[top++] = c->m_activeChildNodeIDs[i];
    }
    return kNoNode;
}

// Gives 2 unless a physical node is found and its node-specific definition is a physics setup. The
// setup is read from the node found, which may be a descendant of the one passed in.
uint32_t getNodeRootControlMethod(const NodeDef* node, const Network* net)
{
    const uint16_t physical = getPhysicalNodeID(node, net);
    if (physical == kNoNode)
        return 2;
    const AttribData* a = net->getNetworkDef()->getAttribData(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, physical);
    if (!a || a->m_type != ATTRIB_TYPE_PHYSICS_SETUP)
        return 2;
    return static_cast<const AttribDataPhysicsSetup*>(a)->m_rootControlMethod;
}

// Climbs the active parents to the nearest state machine. Only parents are tested, so a state
// machine passed in is not its own answer. When the climb ends without one, node 0's first child
// is returned and found is set to false; found may be null.
uint16_t getParentStateMachineOrNetworkRootNodeID(const NodeDef* node, const Network* net, bool* found)
{
    const NetworkDef* def = net->getNetworkDef();
    uint16_t at = node->getNodeID();
    for (uint32_t steps = 0; steps <= def->getNumNodeDefs(); ++steps) {
        const NodeConnections* c = net->getActiveNodeConnections(at);
        const uint16_t parent = c ? c->m_activeParentNodeID : kNoNode;
        // Node 0 ends the climb like a missing parent, so it is not returned even if it carries
        // the state machine flag.
        if (parent == kNoNode || parent == 0 || !def->getNodeDef(parent))
            break;
        if (def->getNodeDef(parent)->getFlags() & NodeDef::kStateMachineNode) {
            if (found)
                *found = true;
            return parent;
        }
        at = parent;
    }
    if (found)
        *found = false;
    return def->getNodeDef(0)->getChildNodeID(0);
}

// Returns the first matching pose in bin order, or null. A frame number accepts entries filed for
// that frame or for every frame, while kAnyValidFrame accepts whichever comes first.
const QVP::DataBuffer* getNetworkOutput(uint16_t nodeId, const Network* net, uint32_t frame)
{
    const NodeBin* bin = net->getNodeBin(nodeId);
    for (NodeBinEntry* e = bin ? bin->m_attributes : nullptr; e; e = e->m_next) {
        if (e->m_address.m_semantic != ATTRIB_SEMANTIC_TRANSFORM_BUFFER)
            continue;
        const uint32_t f = e->m_address.m_validFrame;
        if (frame != AttribAddress::kAnyValidFrame && f != frame && f != AttribAddress::kValidEveryFrame)
            continue;
        const AttribData* a = e->m_attribDataHandle.m_attribData;
        if (a && a->m_type == ATTRIB_TYPE_TRANSFORM_BUFFER)
            return static_cast<const AttribDataTransformBuffer*>(a)->getTransformBuffer();
    }
    return nullptr;
}

// Climbs from one state machine to the next until a level holds both earlier poses, or the root is
// reached. The id of the level it stopped at is returned too, because the capture reads the
// trajectory from the same place.
TAncestorPoses getAncestorPoses(const NodeDef* node, const Network* net)
{
    TAncestorPoses found{nullptr, nullptr, kNoNode};
    const uint32_t frame = net->getCurrentFrameNo();
    // Two earlier frames cannot be addressed yet, and at frame 0 the unsigned subtraction below
    // would wrap. The source stays kNoNode, which tells the capture to leave the trajectory alone.
    if (frame < 2)
        return found;
    const NetworkDef* def = net->getNetworkDef();
    const uint16_t root = def->getNodeDef(0)->getChildNodeID(0);
    const NodeDef* at = node;
    // Bounded by the node count: connections that loop end the climb.
    for (uint32_t steps = 0; at && steps <= def->getNumNodeDefs(); ++steps) {
        found.source = getParentStateMachineOrNetworkRootNodeID(at, net, nullptr);
        const QVP::DataBuffer* n = getNetworkOutput(found.source, net, frame - 1);
        // At frame 10 the poses come from frames 9 and 8. At frame 2 both come from frame 1, so
        // they are the same pose and yield no rotation rate.
        const QVP::DataBuffer* o = getNetworkOutput(found.source, net, frame == 2 ? frame - 1 : frame - 2);
        // The root is the last resort and is accepted with whatever it has, so either pose may be
        // null there. At a lower level a lone pose is dropped and the climb goes on.
        if ((n && o) || found.source == root) {
            found.newer = n;
            found.older = o;
            break;
        }
        at = def->getNodeDef(found.source);
    }
    return found;
}

// Rotation rate that carries older to newer in step, as axis times radians per unit of time. A
// quarter turn about z in 0.5 has s and w near 0.7071 and an angle near 1.5708, which gives z near
// 3.1416. Both quaternions must be of unit length, since the conjugate stands in for the inverse.
QVP::Vector3 deadBlendAngularVelocity(const QVP::Quat& newer, const QVP::Quat& older, float step)
{
    // Written as a negation so that a NaN step is turned away along with zero and negative ones.
    if (!(step > 0.0f))
        return QVP::Vector3(0, 0, 0, 0);
    const QVP::Quat r = newer * QVP::Quat(-older.x, -older.y, -older.z, older.w);
    const float s = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // These negated tests also catch NaN. Too small a sine would leave no usable axis to divide by
    // below.
    if (!(s >= kMinRotationSine) || !(std::fabs(r.w) < 1.0f))
        return QVP::Vector3(0, 0, 0, 0);
    // A relative rotation with w < 0 is the long way round: turn the other
    // way by the short arc.
    const double angle =
        r.w >= 0.0f ? 2.0 * std::atan2(double(s), double(r.w)) : -2.0 * std::atan2(double(s), -double(r.w));
    // Dividing by s makes the vector part a unit axis. For a turn of 350 degrees, w is about
    // -0.996 and the angle comes out near -0.1745, so the rate is that of 10 degrees the other
    // way.
    const float k = float(angle / double(s)) / step;
    return QVP::Vector3(r.x * k, r.y * k, r.z * k, 0);
}

// Reads the time step from node 0's update position. Zero means no usable step, and the callers
// then leave velocities at zero.
float networkTimeStep(const Network* net)
{
    const NodeBin* bin = net->getNodeBin(0);
    for (NodeBinEntry* e = bin ? bin->m_attributes : nullptr; e; e = e->m_next) {
        if (e->m_address.m_semantic != ATTRIB_SEMANTIC_UPDATE_TIME_POS)
            continue;
        const AttribData* a = e->m_attribDataHandle.m_attribData;
        if (!a || a->m_type != ATTRIB_TYPE_UPDATE_PLAYBACK_POS)
            return 0.0f;
        const auto* t = static_cast<const AttribDataUpdatePlaybackPos*>(a);
        const float v = t->m_value;
        // Only a relative, non-fractional value is a step. The difference v - v is 0 for finite
        // numbers and NaN for infinities and NaN, so those give 0.
        return !t->m_isAbs && !t->m_isFraction && (v - v) == 0.0f ? v : 0.0f;
    }
    return 0.0f;
}

// Returns false only when the node has no default state. True does not mean that poses were
// captured: it is also the result when the blend does not start from physics and when an
// allocation failure was recorded.
bool initialiseDeadBlend(const NodeDef* node, Network* net)
{
    const AttribDataDeadBlendStateDefault* state = getDeadBlendStateDefault(node, net);
    if (!state)
        return false;
    const AttribDataDeadBlendDefDefault* def = getDeadBlendDefDefault(node, net);
    // Without a definition the defaults hold: velocities computed.
    const bool computeVelocities = def ? def->m_computeVelocities != 0 : true;
    if (!state->m_blendingFromPhysics)
        return true;

    const uint16_t id = node->getNodeID();
    const AnimRigDef* rig = net->getActiveRig();
    const uint32_t bones = net->getCurrentTransformCount();
    QVP::MemoryAllocator* alloc = net->getPersistentMemoryAllocator();
    AttribDataTransformBuffer* rates =
        AttribDataTransformBuffer::create(alloc, 2, QVP::DataBuffer::m_PosVelAngVelDescriptor, bones, 0);
    AttribDataTransformBuffer* pose = AttribDataTransformBuffer::createPosQuat(alloc, bones, 0);
    AttribDataVelocity* velocity =
        AttribDataVelocity::create(alloc, QVP::Vector3(0, 0, 0, 0), QVP::Vector3(0, 0, 0, 0), 0);
    AttribDataBool* filtered = AttribDataBool::create(alloc, false, 0);
    const uint32_t any = AttribAddress::kAnyValidFrame;
    const bool filed =
        file(net, id, ATTRIB_SEMANTIC_TRANSFORM_RATES, any, rates,
             rates ? rates->getInstanceMemoryRequirements() : QVP::Memory::Format{}) &&
        file(net, id, ATTRIB_SEMANTIC_DEAD_BLEND_TRANSFORMS_STATE, any, pose,
             pose ? pose->getInstanceMemoryRequirements() : QVP::Memory::Format{}) &&
        file(net, id, ATTRIB_SEMANTIC_VELOCITY, any, velocity, AttribDataVelocity::getMemoryRequirements()) &&
        file(net, id, ATTRIB_SEMANTIC_CP_BOOL, AttribAddress::kValidEveryFrame, filtered,
             AttribDataBool::getMemoryRequirements());
    if (!filed) {
        net->recordFailure("a dead blend's captured attributes could not be allocated");
        return true;
    }

    // The two newest poses output above the transition.
    const QVP::DataBuffer* bind = rig && rig->getBindPose() ? rig->getBindPose()->getTransformBuffer() : nullptr;
    // The bind pose stands in for both poses until better ones are found. Without a rig or bind
    // pose both stay null, the rates are zero and no pose is copied.
    const QVP::DataBuffer* newer = bind;
    const QVP::DataBuffer* older = bind;
    const uint32_t frame = net->getCurrentFrameNo();
    const TAncestorPoses above = getAncestorPoses(node, net);
    const uint16_t trajectorySource = above.source;
    if (above.newer && above.older) {
        newer = above.newer;
        older = above.older;
    } else if (above.newer) {
        // With one pose known, using it twice gives an identity relative rotation and therefore
        // zero rates.
        newer = older = above.newer;
    }
    const float step = networkTimeStep(net);

    // The pointers from the create calls are still used after filing, so filing must leave the
    // attributes at their addresses.
    QVP::DataBuffer* r = rates->getTransformBuffer();
    for (uint32_t j = 0; j < r->getLength(); ++j) {
        QVP::Vector3 angular(0, 0, 0, 0);
        // Joints that either pose lacks keep a zero rate, yet are still marked used, so the whole
        // rates buffer holds defined values.
        if (computeVelocities && newer && older && j < newer->getLength() && j < older->getLength())
            angular = deadBlendAngularVelocity(*const_cast<QVP::DataBuffer*>(newer)->getChannel<QVP::Quat>(1, j),
                                               *const_cast<QVP::DataBuffer*>(older)->getChannel<QVP::Quat>(1, j), step);
        *r->getChannel<QVP::Vector3>(0, j) = QVP::Vector3(0, 0, 0, 0);
        *r->getChannel<QVP::Vector3>(1, j) = angular;
        r->setChannelUsed(j);
    }
    r->calculateFullFlag();

    // A real source id implies a frame number of at least 2, so frame - 1 cannot wrap here.
    if (trajectorySource != kNoNode) {
        const NodeBinEntry* e = net->getAttribDataNodeBinEntry(
            {trajectorySource, kNoNode, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, kAnySet, frame - 1});
        const AttribData* a = e ? e->m_attribDataHandle.m_attribData : nullptr;
        if (a && a->m_type == ATTRIB_TYPE_TRAJECTORY_DELTA_TRANSFORM) {
            const auto* delta = static_cast<const AttribDataTrajectoryDeltaTransform*>(a);
            // The delta is last frame's displacement, so a move of 0.1 over a step of 0.05 gives
            // 2. Without a positive step the velocity keeps the zero it was created with.
            if (computeVelocities && step > 0.0f)
                velocity->m_linearVel =
                    QVP::Vector3(delta->m_deltaPos.x / step, delta->m_deltaPos.y / step, delta->m_deltaPos.z / step, 0);
            // Copied whether or not velocities are computed, because it does not depend on the
            // step.
            filtered->m_value = delta->m_filteredOut;
        }
    }
    if (newer)
        copyPose(newer, pose->getTransformBuffer());
    return true;
}

} // namespace KX
