// Lifetimes of a network's attribute entries and the post-update access
// requests.
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNetworkNodeFns.h"

namespace KX {

// Unlinks the entry before dropping its data reference. Afterwards *link is the following entry,
// so a caller walking the list must not advance after a removal. Entries from the persistent
// allocator go to a free list until it holds kMaxFreeEntries; the others go back to their own
// allocator.
void Network::removeEntry(NodeBin* bin, NodeBinEntry** link)
{
    NodeBinEntry* e = *link;
    *link = e->m_next;
    binLayoutChanged(*bin);
    removeAttribDataReference(e);
    if (e->m_allocator == m_persistentDataAllocator && m_numFreeEntries < kMaxFreeEntries) {
        e->m_next = m_freeEntries;
        m_freeEntries = e;
        ++m_numFreeEntries;
    } else {
        e->m_allocator->memFree(e);
    }
}

// Ages the entries of this node and of the nodes below it through the active connections, at most
// once per frame for each bin. Nodes that the connections do not reach keep their lifespans
// unchanged.
void Network::updateAttribDataLifespans(uint16_t nodeId)
{
    NodeBin* bin = getNodeBin(nodeId);
    if (!bin || bin->m_lastLifespanUpdateFrame == m_currentFrameNo)
        return;
    // Stamped before recursing so a cycle in the connections ends here.
    bin->m_lastLifespanUpdateFrame = m_currentFrameNo;
    const NodeConnections* c = m_activeNodesConnections[nodeId];
    for (uint32_t i = 0; i < c->m_numActiveChildNodes; ++i)
        updateAttribDataLifespans(c->m_activeChildNodeIDs[i]);
    bin->m_numQueuedTasks = 0;
    // Lifespans change only here, and the semantic bits were made exact by
    // the last walk (filing an entry renews the stamp).
    if (bin->m_nothingExpiresStamp == bin->m_layoutStamp)
        return;
    // The bits are rebuilt from the entries that survive, so a semantic whose last entry goes in
    // this walk is no longer marked.
    bin->m_semanticsHeld[0] = bin->m_semanticsHeld[1] = 0;
    bool expires = false;
    NodeBinEntry** link = &bin->m_attributes;
    while (NodeBinEntry* e = *link) {
        // An entry with lifespan 2 drops to 1 and stays; at the next walk it drops to 0 and is
        // removed. The kNeverExpires test comes first so that this value is not counted down.
        if (e->m_lifespan != NodeBinEntry::kNeverExpires && --e->m_lifespan == 0) {
            removeEntry(bin, link);
            continue;
        }
        expires = expires || e->m_lifespan != NodeBinEntry::kNeverExpires;
        bin->markHeld(e->m_address.m_semantic);
        link = &e->m_next;
    }
    // Taken after the removals, which change the layout stamp themselves; a stamp read earlier
    // would not match at the next walk.
    if (!expires)
        bin->m_nothingExpiresStamp = bin->m_layoutStamp;
}

void nodeDeleteInstanceNULL(const NodeDef*, Network*, uint16_t) {}

void nodeDeleteInstanceDefaultNoChildren(const NodeDef* node, Network* net, uint16_t)
{
    net->cleanNodeData(node->getNodeID());
}

// Children are deleted first, each being given this node as its parent, and the node's own data
// last. It follows the definition's children, not the active ones, so children that are switched
// off are cleaned too.
void nodeDeleteInstanceDefaultWithChildren(const NodeDef* node, Network* net, uint16_t nodeId)
{
    const NetworkDef* def = net->getNetworkDef();
    for (uint32_t k = 0; k < node->getNumChildNodes(); ++k)
        if (const NodeDef* child = def->getNodeDef(node->getChildNodeID(k)))
            child->deleteNodeInstance(net, node->getNodeID(), nodeId);
    net->cleanNodeData(node->getNodeID());
}

void nodeNetworkDeleteInstance(const NodeDef* node, Network* net, uint16_t)
{
    if (const NodeDef* root = net->getNetworkDef()->getNodeDef(node->getChildNodeID(0)))
        root->deleteNodeInstance(net, 0, 0);
    net->cleanNodeData(0);
    net->getNodeBin(0)->m_lastUpdateFrame = 0xFFFFFFFF;
}

// Returns a node to its definition state: no entries, no queued tasks, and the parent and children
// the definition names. The frame value 0xFFFFFFFF makes updateNodeInstanceConnections treat the
// node as newly active at its next visit.
void Network::cleanNodeData(uint16_t nodeId)
{
    NodeBin* bin = getNodeBin(nodeId);
    if (!bin)
        return;
    deleteAllNodeAttribData(nodeId);
    bin->m_numQueuedTasks = 0;
    bin->m_lastUpdateFrame = 0xFFFFFFFF;
    const NodeDef* node = m_networkDef->getNodeDef(nodeId);
    NodeConnections* c = m_activeNodesConnections[nodeId];
    const uint16_t parent = node->getParentNodeID();
    c->m_activeParentNodeID = parent != kNoNode && m_networkDef->getNodeDef(parent) ? parent : kNoNode;
    // Ids of 0xFFFF are left out as init leaves them out.
    c->m_numActiveChildNodes = 0;
    for (uint32_t k = 0; k < node->getNumChildNodes(); ++k)
        if (node->getChildNodeID(k) != kNoNode)
            c->m_activeChildNodeIDs[c->m_numActiveChildNodes++] = node->getChildNodeID(k);
}

// Index 0 is the head of the list; an index past the end, or a node without a bin, gives null.
NodeBinEntry* Network::getNodeAttribEntry(uint16_t nodeId, uint32_t index) const
{
    const NodeBin* bin = getNodeBin(nodeId);
    NodeBinEntry* e = bin ? bin->m_attributes : nullptr;
    for (; e && index > 0; --index)
        e = e->m_next;
    return e;
}

namespace {
// The wildcards are one-sided: an untargeted address matches an entry with any target, while an
// entry for any animation set matches every set in the address. The valid frame is not compared.
bool postUpdateMatches(const PostUpdateAccessAttribEntry& e, const AttribAddress& a)
{
    return e.m_semantic == a.m_semantic &&
           (a.m_targetNodeID == AttribAddress::kNotTargeted || a.m_targetNodeID == e.m_targetNodeID) &&
           (e.m_animSetIndex == AttribAddress::kAnyAnimSet || e.m_animSetIndex == a.m_animSetIndex);
}
} // namespace

PostUpdateAccessAttribEntry* Network::findPostUpdateAccessAttrib(const AttribAddress& address) const
{
    if (address.m_owningNodeID >= m_networkDef->getNumNodeDefs())
        return nullptr;
    for (PostUpdateAccessAttribEntry* e = m_postUpdateAccessAttribs[address.m_owningNodeID]; e; e = e->m_next)
        if (postUpdateMatches(*e, address))
            return e;
    return nullptr;
}

// The request can only lengthen a lifespan: with a default of 1, a request for 3 gives 3, and a
// request for 1 or none at all gives 1.
uint16_t Network::getPostUpdateAccessAttribLifespan(const AttribAddress& address, uint16_t defaultLifespan) const
{
    const PostUpdateAccessAttribEntry* e = findPostUpdateAccessAttrib(address);
    return e && e->m_lifespan > defaultLifespan ? e->m_lifespan : defaultLifespan;
}

// Registers a request on the node and, while nodes are filters, on the next one along: down to a
// single active child when fromParent is set, otherwise up to the active parent. The walk ends
// early at an entry that already exists, which gets the longer lifespan and one more request. On a
// failed allocation it returns false, and entries added on earlier hops stay.
bool Network::addPostUpdateAccessAttrib(const AttribAddress& address, uint16_t lifespan, bool fromParent)
{
    invalidateTaskGraph();
    const uint32_t n = m_networkDef->getNumNodeDefs();
    // A chain of filter nodes visits each node at most once.
    AttribAddress a = address;
    for (uint32_t hops = 0; hops < n && a.m_owningNodeID < n; ++hops) {
        if (PostUpdateAccessAttribEntry* e = findPostUpdateAccessAttrib(a)) {
            if (lifespan > e->m_lifespan)
                e->m_lifespan = lifespan;
            ++e->m_requestCount;
            return true;
        }
        void* block = m_persistentDataAllocator->memAlloc(sizeof(PostUpdateAccessAttribEntry),
                                                          alignof(PostUpdateAccessAttribEntry));
        if (!block)
            return false;
        auto* e = static_cast<PostUpdateAccessAttribEntry*>(block);
        PostUpdateAccessAttribEntry*& head = m_postUpdateAccessAttribs[a.m_owningNodeID];
        *e = {nullptr,  head, a.m_owningNodeID, a.m_targetNodeID, a.m_semantic, a.m_animSetIndex, a.m_validFrame,
              lifespan, 1};
        // New entries go in at the head, so the old head needs its back link set before the head
        // moves.
        if (head)
            head->m_prev = e;
        head = e;
        if (!(m_networkDef->getNodeDef(a.m_owningNodeID)->getFlags() & NodeDef::kFilterNode))
            return true;
        const NodeConnections* c = m_activeNodesConnections[a.m_owningNodeID];
        const uint16_t filter = a.m_owningNodeID;
        if (fromParent) {
            if (c->m_numActiveChildNodes != 1)
                return true;
            a.m_owningNodeID = c->m_activeChildNodeIDs[0];
        } else {
            if (c->m_activeParentNodeID == kNoNode)
                return true;
            a.m_owningNodeID = c->m_activeParentNodeID;
        }
        // The next node is asked for the data it makes for this filter, so the filter becomes the
        // target.
        a.m_targetNodeID = filter;
    }
    return true;
}

// Returns true only when the last request goes. After two adds for the same address the first call
// returns false and the second unlinks and frees the entry.
bool Network::removePostUpdateAccessAttrib(const AttribAddress& address)
{
    invalidateTaskGraph();
    PostUpdateAccessAttribEntry* e = findPostUpdateAccessAttrib(address);
    if (!e || --e->m_requestCount > 0)
        return false;
    if (e->m_next)
        e->m_next->m_prev = e->m_prev;
    if (e->m_prev)
        e->m_prev->m_next = e->m_next;
    else
        m_postUpdateAccessAttribs[address.m_owningNodeID] = e->m_next;
    m_persistentDataAllocator->memFree(e);
    return true;
}

} // namespace KX

namespace KX {

// Removes the entries that keep rejects and rebuilds the semantic bits from those it accepts.
// Lifespans are not counted down here.
template <typename Keep> void Network::removeEntriesUnless(uint16_t nodeId, Keep keep)
{
    NodeBin* bin = getNodeBin(nodeId);
    if (!bin)
        return;
    NodeBinEntry** link = &bin->m_attributes;
    bin->m_semanticsHeld[0] = bin->m_semanticsHeld[1] = 0;
    while (NodeBinEntry* e = *link) {
        if (keep(*e)) {
            bin->markHeld(e->m_address.m_semantic);
            link = &e->m_next;
            continue;
        }
        removeEntry(bin, link);
    }
}

void Network::deleteAllNodeAttribDataExcluding(uint16_t nodeId, uint16_t semantic)
{
    removeEntriesUnless(nodeId, [&](const NodeBinEntry& e) { return e.m_address.m_semantic == semantic; });
}

void Network::deleteNodeAttribDataWithLimitedLifespan(uint16_t nodeId)
{
    removeEntriesUnless(nodeId, [](const NodeBinEntry& e) { return e.m_lifespan == NodeBinEntry::kNeverExpires; });
}

// Looks for an entry at the owner and, if the owner is a filter node, at the nodes it passes data
// on from. With filters F and G above node N and fromParent set, it tries F with the given target,
// then G targeted at F, then N targeted at G. The first node that holds no entry and is not a
// filter ends the search with null.
NodeBinEntry* Network::getAttribDataNodeBinEntryRecurseFilterNodes(uint16_t semantic, uint16_t owner, uint16_t target,
                                                                   uint32_t validFrame, uint16_t animSet,
                                                                   bool fromParent) const
{
    const uint32_t n = m_networkDef->getNumNodeDefs();
    auto find = [&](uint16_t node, uint16_t t) {
        return getAttribDataNodeBinEntry(AttribAddress{node, t, semantic, animSet, validFrame});
    };
    auto isFilter = [&](uint16_t node) {
        return node < n && (m_networkDef->getNodeDef(node)->getFlags() & NodeDef::kFilterNode);
    };
    auto singleChild = [&](uint16_t node) -> uint16_t {
        const NodeConnections* c = m_activeNodesConnections[node];
        return c->m_numActiveChildNodes == 1 ? c->m_activeChildNodeIDs[0] : kNoNode;
    };
    if (NodeBinEntry* e = find(owner, target))
        return e;
    if (!isFilter(owner))
        return nullptr;
    uint16_t filter = owner;
    if (!fromParent) {
        // One step up to the active parent, then the search goes down.
        const uint16_t p = m_activeNodesConnections[owner]->m_activeParentNodeID;
        if (p >= n)
            return nullptr;
        if (NodeBinEntry* e = find(p, owner))
            return e;
        if (!isFilter(p))
            return nullptr;
        filter = p;
        const uint16_t c = singleChild(p);
        if (c >= n)
            return nullptr;
        if (NodeBinEntry* e = find(c, p))
            return e;
        if (!isFilter(c))
            return nullptr;
        filter = c;
    }
    // Down through filter nodes with a single active child; a chain visits
    // each node at most once even when the connections loop.
    for (uint32_t hops = 0; hops < n; ++hops) {
        const uint16_t c = singleChild(filter);
        // A filter with no active child or several gives kNoNode, which fails this range test and
        // ends the search.
        if (c >= n)
            return nullptr;
        if (NodeBinEntry* e = find(c, filter))
            return e;
        if (!isFilter(c))
            return nullptr;
        filter = c;
    }
    return nullptr;
}

// Runs the node's function for the semantic at once instead of queueing a task. Null means there
// was no such function or it returned null; the bin is stamped with the current frame in either
// case.
AttribData* Network::runImmediate(NodeBin& bin, const AttribAddress& address, uint16_t lifespan)
{
    AttribData* result = nullptr;
    NodeDef* node = m_networkDef->getNodeDef(address.m_owningNodeID);
    if (ImmediateTaskFn fn = node->getImmediateTaskFn(address.m_semantic))
        result = fn(node, this, lifespan);
    bin.m_lastUpdateFrame = m_currentFrameNo;
    return result;
}

} // namespace KX
