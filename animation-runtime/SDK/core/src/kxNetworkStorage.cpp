// Lifetimes of a network's attribute entries and the post-update access
// requests.
#include "kxNetwork.h"
#include "kxNetworkDef.h"

namespace KX {

void Network::removeEntry(NodeBin* bin, NodeBinEntry** link)
{
    NodeBinEntry* e = *link;
    *link = e->m_next;
    removeAttribDataReference(e);
    e->m_allocator->memFree(e);
    (void)bin;
}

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
    NodeBinEntry** link = &bin->m_attributes;
    while (NodeBinEntry* e = *link) {
        if (e->m_lifespan != NodeBinEntry::kNeverExpires && --e->m_lifespan == 0) {
            removeEntry(bin, link);
            continue;
        }
        link = &e->m_next;
    }
}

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

NodeBinEntry* Network::getNodeAttribEntry(uint16_t nodeId, uint32_t index) const
{
    const NodeBin* bin = getNodeBin(nodeId);
    NodeBinEntry* e = bin ? bin->m_attributes : nullptr;
    for (; e && index > 0; --index)
        e = e->m_next;
    return e;
}

namespace {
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

uint16_t Network::getPostUpdateAccessAttribLifespan(const AttribAddress& address, uint16_t defaultLifespan) const
{
    const PostUpdateAccessAttribEntry* e = findPostUpdateAccessAttrib(address);
    return e && e->m_lifespan > defaultLifespan ? e->m_lifespan : defaultLifespan;
}

bool Network::addPostUpdateAccessAttrib(const AttribAddress& address, uint16_t lifespan, bool fromParent)
{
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
        *e = {nullptr, head, a.m_owningNodeID, a.m_targetNodeID, a.m_semantic, a.m_animSetIndex, a.m_validFrame,
              lifespan, 1};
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
        a.m_targetNodeID = filter;
    }
    return true;
}

bool Network::removePostUpdateAccessAttrib(const AttribAddress& address)
{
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
