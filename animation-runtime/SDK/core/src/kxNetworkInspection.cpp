// Node data buffering: what an inspection tool reads of a node's outputs
// after an update, by output type.
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxCommonTasks.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxRig.h"
#include "kxStateMachine.h"

#include <cstring>

namespace KX {

namespace {
// Maps the output types a tool asks for to attribute semantics and copies the matching attribute
// out as plain bytes. kOutputTypes drives both directions of the mapping and supplies the fixed
// sizes. enableNodeDataBuffering adds or withdraws a request for access to a node's attribute
// after the update. getNodeBufferedData finds the attribute through findBufferedEntry, which
// searches the node's bin and, for some filter nodes, the active child, and falls back to the
// definition when there is no entry.
struct TypeSemantic {
    uint32_t type;
    uint16_t semantic;
    uint32_t size; // 0: depends on the attribute
};
// A nonzero size is the number of bytes getNodeBufferedData writes for that type, so the two have
// to change together. Look-ups in both directions take the first matching row, so types and
// semantics should stay unique.
constexpr TypeSemantic kOutputTypes[] = {
    {Network::kOutputTransforms, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0},
    {Network::kOutputTrajectoryDelta, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, 32},
    {Network::kOutputSyncEventTrack, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, 0},
    {Network::kOutputSyncEventPos, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, 8},
    {Network::kOutputCPFloat, ATTRIB_SEMANTIC_CP_FLOAT, 4},
    {Network::kOutputCPVector3, ATTRIB_SEMANTIC_CP_VECTOR3, 16},
    {Network::kOutputCPVector4, ATTRIB_SEMANTIC_CP_VECTOR4, 16},
    {Network::kOutputCPBool, ATTRIB_SEMANTIC_CP_BOOL, 1},
    {Network::kOutputStateMachineState, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, 4},
    {Network::kOutputCPUInt, ATTRIB_SEMANTIC_CP_UINT, 4},
};
const TypeSemantic* findType(uint32_t type)
{
    for (const TypeSemantic& t : kOutputTypes)
        if (t.type == type)
            return &t;
    return nullptr;
}
} // namespace

// An unknown type gives kNoNode, which findBufferedEntry takes as no semantic and answers with
// null.
uint16_t Network::getSemanticOfOutputType(uint32_t type)
{
    const TypeSemantic* t = findType(type);
    return t ? t->semantic : kNoNode;
}

uint32_t Network::getOutputTypeOfSemantic(uint16_t semantic)
{
    // The state of a state machine can be buffered, but is not reported as
    // one of a node's outputs.
    if (semantic == ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE)
        return kInvalidOutputType;
    for (const TypeSemantic& t : kOutputTypes)
        if (t.semantic == semantic)
            return t.type;
    return kInvalidOutputType;
}

// A node id outside the definition is ignored and still reports success, as does disabling a
// request that is not in the list.
bool Network::enableNodeDataBuffering(uint16_t nodeId, uint32_t type, bool enable)
{
    const uint16_t semantic = getSemanticOfOutputType(type);
    if (nodeId >= m_networkDef->getNumNodeDefs())
        return true;
    if (enable)
        return addPostUpdateAccessAttrib({nodeId, kNoNode, semantic, kNoNode, AttribAddress::kAnyValidFrame}, 1, true);
    for (PostUpdateAccessAttribEntry* e = m_postUpdateAccessAttribs[nodeId]; e; e = e->m_next) {
        if (e->m_semantic != semantic || e->m_animSetIndex != AttribAddress::kAnyAnimSet)
            continue;
        // The entry goes only with its last request: a count of 2 drops to 1 and keeps it, and the
        // next disable unlinks and frees it.
        if (--e->m_requestCount == 0) {
            if (e->m_next)
                e->m_next->m_prev = e->m_prev;
            // Without a predecessor the entry is the head of the list, so the node's own pointer
            // has to move on.
            if (e->m_prev)
                e->m_prev->m_next = e->m_next;
            else
                m_postUpdateAccessAttribs[nodeId] = e->m_next;
            m_persistentDataAllocator->memFree(e);
        }
        // Leaving here keeps the loop from reading m_next of an entry just freed.
        break;
    }
    return true;
}

// A semantic counts as an output if the node has a queuing or an immediate function for it. Types
// are written in semantic order until capacity is reached, so a result equal to capacity may be
// cut short. A semantic without a reported type takes a slot as kInvalidOutputType.
uint32_t Network::getNodeNodeOutputDataTypes(uint16_t nodeId, uint32_t* types, uint32_t capacity) const
{
    const NodeDef* node = m_networkDef->getNodeDef(nodeId);
    uint32_t count = 0;
    for (uint32_t s = 0; node && s < NodeDef::kNumSemantics && count < capacity; ++s)
        if (node->getTaskQueuingFn(s) || node->getImmediateTaskFn(s))
            types[count++] = getOutputTypeOfSemantic(uint16_t(s));
    return count;
}

// Returns the first hit of four steps: an entry valid every frame in the node's own bin, the same
// through a filter node's child, the node's entry for the current frame, and the child's for the
// current frame. Lasting entries therefore win over those of a single frame.
NodeBinEntry* Network::findBufferedEntry(uint16_t nodeId, uint16_t semantic) const
{
    const NodeBin* bin = getNodeBin(nodeId);
    if (!bin || semantic == kNoNode)
        return nullptr;
    const uint16_t set = getActiveAnimSet();
    for (NodeBinEntry* e = bin->m_attributes; e; e = e->m_next) {
        const AttribAddress& a = e->m_address;
        // On either side of the comparison, kNoNode as the set matches whatever the other side
        // holds.
        if (a.m_semantic == semantic && a.m_validFrame == AttribAddress::kValidEveryFrame &&
            (a.m_animSetIndex == set || a.m_animSetIndex == kNoNode || set == kNoNode))
            return e;
    }
    const NodeConnections* c = m_activeNodesConnections[nodeId];
    // The search passes through a filter node only if exactly one child is active, since only slot
    // 0 is followed.
    const bool filter =
        (m_networkDef->getNodeDef(nodeId)->getFlags() & NodeDef::kFilterNode) && c->m_numActiveChildNodes == 1;
    if (filter)
        if (NodeBinEntry* e = getAttribDataNodeBinEntryRecurseFilterNodes(semantic, c->m_activeChildNodeIDs[0], nodeId,
                                                                          AttribAddress::kValidEveryFrame, set, true))
            return e;
    if (NodeBinEntry* e = getAttribDataNodeBinEntry({nodeId, kNoNode, semantic, set, m_currentFrameNo}))
        return e;
    if (filter)
        return getAttribDataNodeBinEntryRecurseFilterNodes(semantic, c->m_activeChildNodeIDs[0], nodeId,
                                                           m_currentFrameNo, set, true);
    return nullptr;
}

namespace {

// Without an entry the definition's attribute for the active set is used, so values held only by
// the definition can be read too.
const AttribData* bufferedAttrib(const Network* net, const NodeBinEntry* e, uint16_t nodeId, uint16_t semantic)
{
    if (e)
        return e->m_attribDataHandle.m_attribData;
    return net->getNetworkDef()->getAttribData(semantic, nodeId, net->getActiveAnimSet());
}

} // namespace

// Most fixed sizes come from the table whether or not the node has the attribute. Transforms and
// sync event tracks are measured on the current frame's attribute and give 0 if it is absent or of
// another type.
uint32_t Network::getNodeBufferedDataTypeSize(uint16_t nodeId, uint32_t type)
{
    const TypeSemantic* t = findType(type);
    if (!t)
        return 0;
    if (type == kOutputTransforms) {
        const NodeBinEntry* e =
            getAttribDataNodeBinEntry({nodeId, kNoNode, t->semantic, getActiveAnimSet(), m_currentFrameNo});
        const AttribData* a = e ? e->m_attribDataHandle.m_attribData : nullptr;
        return a && a->m_type == ATTRIB_TYPE_TRANSFORM_BUFFER ? static_cast<const AttribDataTransformBuffer*>(a)
                                                                    ->getTransformBuffer()
                                                                    ->getInstanceMemoryRequirements()
                                                                    .size
                                                              : 0;
    }
    if (type == kOutputSyncEventTrack) {
        const NodeBinEntry* e =
            getAttribDataNodeBinEntry({nodeId, kNoNode, t->semantic, getActiveAnimSet(), m_currentFrameNo});
        const AttribData* a = e ? e->m_attribDataHandle.m_attribData : nullptr;
        return a && a->m_type == ATTRIB_TYPE_SYNC_EVENT_TRACK
                   ? static_cast<const AttribDataSyncEventTrack*>(a)->m_syncEventTrack.getOutputBufferSize()
                   : 0;
    }
    // The size is fixed at 8 bytes, but it is reported only when there is an attribute to read.
    if (type == kOutputSyncEventPos)
        return bufferedAttrib(this, findBufferedEntry(nodeId, t->semantic), nodeId, t->semantic) ? 8 : 0;
    return t->size;
}

// The cases check m_type before they cast, because the semantic alone does not prove the
// attribute's class.
bool Network::getNodeBufferedData(uint16_t nodeId, uint32_t type, void* out, uint32_t size)
{
    const TypeSemantic* t = findType(type);
    if (!t || !out || nodeId >= m_networkDef->getNumNodeDefs())
        return false;
    // The const is dropped because the transform case works on the stored buffer before copying
    // it.
    AttribData* a =
        const_cast<AttribData*>(bufferedAttrib(this, findBufferedEntry(nodeId, t->semantic), nodeId, t->semantic));
    if (!a)
        return false;
    // Each type writes exactly its own bytes; a smaller buffer is refused.
    auto put = [&](const void* src, uint32_t n) {
        if (size < n)
            return false;
        std::memcpy(out, src, n);
        return true;
    };
    switch (type) {
    case kOutputSyncEventPos:
        if (a->m_type != ATTRIB_TYPE_UPDATE_SYNC_EVENT_PLAYBACK_POS)
            return false;
        return put(&static_cast<AttribDataUpdateSyncEventPlaybackPos*>(a)->m_absPosAdj, 8);
    case kOutputCPFloat:
    case kOutputCPUInt:
        // The four bytes are copied as they are, with no conversion between float and integer, so
        // the caller has to know which kind the node holds.
        if (a->m_type != ATTRIB_TYPE_FLOAT && a->m_type != ATTRIB_TYPE_UINT && a->m_type != ATTRIB_TYPE_INT)
            return false;
        return put(a->bytes() + AttribData::kHeaderSize, 4);
    case kOutputCPBool:
        if (a->m_type != ATTRIB_TYPE_BOOL)
            return false;
        return put(a->bytes() + AttribData::kHeaderSize, 1);
    case kOutputCPVector3:
    case kOutputCPVector4:
        if (a->m_type != ATTRIB_TYPE_VECTOR3 && a->m_type != ATTRIB_TYPE_VECTOR4)
            return false;
        // A vector3 takes 16 bytes as well, so a buffer of 12 is refused.
        return put(a->bytes() + AttribData::kHeaderSize, 16);
    case kOutputTrajectoryDelta: {
        // m_deltaPos goes to bytes 0 to 15 and m_deltaAtt to bytes 16 to 31, so room for both is
        // checked before the first copy.
        if (a->m_type != ATTRIB_TYPE_TRAJECTORY_DELTA_TRANSFORM || size < 32)
            return false;
        const auto* d = static_cast<const AttribDataTrajectoryDeltaTransform*>(a);
        std::memcpy(out, &d->m_deltaPos, 16);
        std::memcpy(static_cast<uint8_t*>(out) + 16, &d->m_deltaAtt, 16);
        return true;
    }
    case kOutputSyncEventTrack: {
        if (a->m_type != ATTRIB_TYPE_SYNC_EVENT_TRACK)
            return false;
        const EventTrackSync& track = static_cast<AttribDataSyncEventTrack*>(a)->m_syncEventTrack;
        if (size < track.getOutputBufferSize())
            return false;
        track.copyToOutputBuffer(out);
        return true;
    }
    case kOutputStateMachineState: {
        if (a->m_type != ATTRIB_TYPE_STATE_MACHINE)
            return true; // nothing is written for another kind of state
        uint32_t node = getStateMachineCurrentStateNodeId(nodeId);
        return put(&node, 4);
    }
    case kOutputTransforms: {
        if (a->m_type != ATTRIB_TYPE_TRANSFORM_BUFFER)
            return false;
        QVP::DataBuffer* b = static_cast<AttribDataTransformBuffer*>(a)->getTransformBuffer();
        const AnimRigDef* rig = getActiveRig();
        // The bind pose is applied to the network's own buffer, not to the copy, so this read
        // changes stored data. If the bone count and the buffer length differ, the buffer is
        // copied as it stands.
        if (rig && rig->getHierarchy() && rig->getNumBones() == b->getLength()) {
            applyBindPose(rig, b);
            b->calculateFullFlag();
        }
        // The buffer's references are offsets already: its bytes are the image.
        const uint32_t n = b->getInstanceMemoryRequirements().size;
        // Unlike the types sent through put, a smaller out receives the first part and the call
        // still succeeds: with n at 4096 and size at 1024, 1024 bytes are written.
        std::memcpy(out, b, size < n ? size : n);
        return true;
    }
    default: return false;
    }
}

} // namespace KX
