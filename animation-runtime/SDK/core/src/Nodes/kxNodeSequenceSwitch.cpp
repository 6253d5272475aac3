// The sequence and the switch keep one definition child active and hand
// everything through it. The sequence moves on when its child reaches its
// end; the switch picks a child by weight. Both learn of a child's end from
// its fraction position, kept past the update for the next frame.
#include "kxAttribDataDefs.h"
#include "kxAttribDataValues.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNetworkNodeFns.h"
#include "kxNodeDef.h"
#include "kxNodeInitData.h"
#include "kxNodeQueuing.h"
#include "kxNodes.h"

namespace KX {

using namespace nodeq;

namespace {

// A child of this node type is not finished just because its fraction position is at the end;
// nodeSequenceUpdateConnections also asks that the child's own last child be active.
constexpr uint32_t kNestedSequenceType = 133;

// choose and deleteInstance both build the address here, so a removal names exactly what was
// registered. It leaves the frame open, while childAtEnd asks for one particular frame.
AttribAddress fractionAddress(uint16_t child)
{
    return {child, kNoNode, ATTRIB_SEMANTIC_FRACTION_POS, kAnySet, AttribAddress::kAnyValidFrame};
}

// Whether the child's fraction position of the previous frame says it came
// to its end; not found counts as not finished.
bool childAtEnd(Network* net, uint16_t child)
{
    const uint32_t previous = net->getCurrentFrameNo() - 1;
    NodeBinEntry* e = net->getAttribDataNodeBinEntry({child, kNoNode, ATTRIB_SEMANTIC_FRACTION_POS, kAnySet, previous});
    const NodeDef* def = net->getNetworkDef()->getNodeDef(child);
    const NodeConnections* c = net->getActiveNodeConnections(child);
    // A filter node may have no fraction position of its own, so with exactly one active child the
    // search goes on below it.
    if (!e && def && (def->getFlags() & NodeDef::kFilterNode) && c && c->m_numActiveChildNodes == 1)
        e = net->getAttribDataNodeBinEntryRecurseFilterNodes(ATTRIB_SEMANTIC_FRACTION_POS, c->m_activeChildNodeIDs[0],
                                                             child, previous, kAnySet, true);
    const AttribData* a = e ? e->m_attribDataHandle.m_attribData : nullptr;
    // The type test has to come before the cast; any other kind of data counts as not finished.
    if (!a || a->m_type != ATTRIB_TYPE_PLAYBACK_POS)
        return false;
    const auto* pos = static_cast<const AttribDataPlaybackPos*>(a);
    // The stored step is added, so the end is seen before the position itself gets to 1: 0.95 with
    // a delta of 0.06 gives 1.01 and is at the end, 0.90 gives 0.96 and is not.
    return pos->m_currentPosAdj + pos->m_delta >= 1.0f;
}

// A child listed twice gives its first position. The -1 for an unlisted node makes the sequence
// begin at child 0.
int32_t indexOfChild(const NodeDef* node, uint16_t child)
{
    for (uint32_t i = 0; i < node->getNumChildNodes(); ++i)
        if (node->getChildNodeID(i) == child)
            return int32_t(i);
    return -1;
}

// The node takes its own init record even though it has no use for it, so that the child reads the
// next one. The child may report another node in its place, and that id then becomes the active
// one.
void passOn(Network* net, NodeConnections* c, NodeInitDataArray* initData)
{
    if (initData)
        (void)initData->takeNext();
    if (c->m_numActiveChildNodes > 0)
        c->m_activeChildNodeIDs[0] = net->updateNodeInstanceConnections(c->m_activeChildNodeIDs[0], initData);
}

void deleteChild(Network* net, uint16_t node, uint16_t child)
{
    if (const NodeDef* d = child != kNoNode ? net->getNetworkDef()->getNodeDef(child) : nullptr)
        d->deleteNodeInstance(net, node, node);
}

// Makes child the active one; registers its fraction position and drops
// the old child's registration. True when the child changed.
bool choose(Network* net, NodeConnections* c, uint16_t child)
{
    // Both values are read before the slot is overwritten. With a count of 0 the slot can still
    // hold an earlier id, which is why the test below needs hadChild as well.
    const uint16_t old = c->m_activeChildNodeIDs[0];
    const bool hadChild = c->m_numActiveChildNodes != 0;
    c->m_activeChildNodeIDs[0] = child;
    if (hadChild && child == old) {
        c->m_numActiveChildNodes = 1;
        return false;
    }
    // A failed registration does not stop the change: the child still becomes active, but
    // childAtEnd may then find no position and take it as not finished.
    if (!net->addPostUpdateAccessAttrib(fractionAddress(child), 2, true))
        net->recordFailure("a child's fraction position could not be kept past the update");
    if (hadChild)
        (void)net->removePostUpdateAccessAttrib(fractionAddress(old));
    c->m_numActiveChildNodes = 1;
    return true;
}

void initInstance(NodeDef* node, Network* net)
{
    NodeConnections* c = net->getActiveNodeConnections(node->getNodeID());
    if (!c)
        return;
    // The loop runs by the old count, so the count is cleared after it. An emptied slot makes a
    // sequence start from its first child.
    for (uint32_t i = 0; i < c->m_numActiveChildNodes; ++i)
        c->m_activeChildNodeIDs[i] = kNoNode;
    c->m_numActiveChildNodes = 0;
}

void deleteInstance(const NodeDef* node, Network* net, uint16_t rootId)
{
    // The children are deleted while the connections still name the active one; its registration
    // and slot are cleared afterwards.
    nodeDeleteInstanceDefaultWithChildren(node, net, rootId);
    NodeConnections* c = net->getActiveNodeConnections(node->getNodeID());
    if (!c)
        return;
    for (uint32_t i = 0; i < c->m_numActiveChildNodes; ++i) {
        (void)net->removePostUpdateAccessAttrib(fractionAddress(c->m_activeChildNodeIDs[i]));
        c->m_activeChildNodeIDs[i] = kNoNode;
    }
    c->m_numActiveChildNodes = 0;
}

} // namespace

// Divides the range 0 to 1 into numSources equal parts. With 4 sources, 0.6 gives 2.4 and so index
// 2, while 1.0 gives 4 and is held to 3. Weights outside the range are clamped; with no sources
// index is left untouched.
bool findActiveSourceIndex(float weight, uint32_t numSources, uint16_t& index)
{
    if (numSources == 0)
        return false;
    float w = finiteOr0(weight);
    w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
    const uint32_t i = uint32_t(uint16_t(w * float(numSources)));
    index = uint16_t(i < numSources - 1 ? i : numSources - 1);
    return true;
}

void nodeSequenceInitInstance(NodeDef* node, Network* net, QVP::Memory::Resource&) { initInstance(node, net); }
void nodeSwitchInitInstance(NodeDef* node, Network* net, QVP::Memory::Resource&) { initInstance(node, net); }
void nodeSequenceDeleteInstance(const NodeDef* node, Network* net, uint16_t rootId)
{
    deleteInstance(node, net, rootId);
}
void nodeSwitchDeleteInstance(const NodeDef* node, Network* net, uint16_t rootId) { deleteInstance(node, net, rootId); }

uint16_t nodeSequenceUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    const uint16_t id = node->getNodeID();
    NodeConnections* c = net->getActiveNodeConnections(id);
    const uint32_t n = node->getNumChildNodes();
    // This test also protects n - 1 and the use of slot 0 further down.
    if (!c || n == 0 || c->m_maxNumActiveChildNodes == 0) {
        net->recordFailure("a sequence has no children");
        return id;
    }
    // Clearing the count forces a choice, but the slot is kept: unless a deletion emptied it, a
    // sequence A, B, C that was left on A goes on with B.
    if (c->m_justBecameActive)
        c->m_numActiveChildNodes = 0;
    uint16_t old = c->m_activeChildNodeIDs[0];
    bool chooseNext = c->m_numActiveChildNodes == 0;
    if (!chooseNext && childAtEnd(net, old)) {
        const int32_t at = indexOfChild(node, old);
        const NodeDef* d = net->getNetworkDef()->getNodeDef(at >= 0 ? old : node->getChildNodeID(0));
        const NodeConnections* dc = d ? net->getActiveNodeConnections(d->getNodeID()) : nullptr;
        // A nested sequence can show the end of one of its inner children. With inner children D,
        // E, F the outer sequence waits while D or E is active and moves on only once F is the
        // active one.
        const bool nestedNotDone = d && d->getNodeTypeID() == kNestedSequenceType && d->getNumChildNodes() > 0 && dc &&
                                   dc->getActiveChild(0) != d->getChildNodeID(d->getNumChildNodes() - 1u);
        chooseNext = !nestedNotDone;
    }
    if (chooseNext) {
        const AttribData* loopAttr = net->getNetworkDef()->getAttribData(ATTRIB_SEMANTIC_CP_BOOL, id);
        const bool loop = loopAttr && loopAttr->m_type == ATTRIB_TYPE_BOOL &&
                          static_cast<const AttribDataBool*>(loopAttr)->getValue();
        const int32_t at = indexOfChild(node, old);
        // For children A, B, C: after A comes B; after C comes A when looping and otherwise
        // nothing, so C stays active. An old id that is not in the list leads to A.
        uint16_t next = kNoNode;
        if (at < 0)
            next = node->getChildNodeID(0);
        else if (uint32_t(at) + 1 <= n - 1)
            next = node->getChildNodeID(uint32_t(at) + 1);
        else if (loop)
            next = node->getChildNodeID(0);
        if (next != kNoNode)
            (void)choose(net, c, next);
        else if (c->m_numActiveChildNodes == 0)
            (void)choose(net, c, old); // the last child, chosen again after a reactivation
    }
    passOn(net, c, initData);
    // Deletion waits until passOn has settled the active id, so a child that is still the active
    // one is not deleted. An old id that is no definition child is left alone.
    if (old != kNoNode && old != c->m_activeChildNodeIDs[0] && indexOfChild(node, old) >= 0)
        deleteChild(net, id, old);
    return id;
}

uint16_t nodeSwitchUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    const uint16_t id = node->getNodeID();
    NodeConnections* c = net->getActiveNodeConnections(id);
    const uint32_t n = node->getNumChildNodes();
    if (!c || n == 0 || c->m_maxNumActiveChildNodes == 0) {
        net->recordFailure("a switch has no children");
        return id;
    }
    float w = 0.0f;
    // A connected control wins over the value in the definition; with neither, the weight is 0 and
    // picks the first child.
    if (node->getNumInputCPConnections() != 0) {
        w = controlFloat(net, node, 0);
    } else {
        const AttribData* a = net->getNetworkDef()->getAttribData(ATTRIB_SEMANTIC_CP_FLOAT, id);
        w = a && a->m_type == ATTRIB_TYPE_FLOAT ? finiteOr0(static_cast<const AttribDataFloat*>(a)->m_value) : 0.0f;
    }
    const AttribData* d = net->getNetworkDef()->getAttribData(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, id);
    const bool onlyAtEnd =
        d && d->m_type == ATTRIB_TYPE_SWITCH_DEF && static_cast<const AttribDataSwitchDef*>(d)->m_switchAtCycleEnd;
    if (c->m_justBecameActive)
        c->m_numActiveChildNodes = 0;
    // The choice is held back only if the switch waits for the end, has a child, and that child
    // has not ended. After a reactivation the count is 0, so it chooses at once.
    if (!(onlyAtEnd && c->m_numActiveChildNodes != 0 && !childAtEnd(net, c->m_activeChildNodeIDs[0]))) {
        const uint16_t old = c->m_activeChildNodeIDs[0];
        // This must be read before choose, which sets the count to 1; otherwise an id left from an
        // earlier activation would be deleted as if it had been active.
        const bool hadChild = c->m_numActiveChildNodes != 0;
        uint16_t index = 0;
        (void)findActiveSourceIndex(w, n, index);
        if (choose(net, c, node->getChildNodeID(index)) && hadChild)
            deleteChild(net, id, old);
    }
    passOn(net, c, initData);
    return id;
}

uint16_t nodeSequenceHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef* node, Network* net)
{
    return semantic == ATTRIB_SEMANTIC_TRANSFORM_BUFFER ? node->getNodeID()
                                                        : passHasQueuingOn(fromParent, semantic, node, net);
}

uint16_t nodeSwitchHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef* node, Network* net)
{
    return passHasQueuingOn(fromParent, semantic, node, net);
}

} // namespace KX
