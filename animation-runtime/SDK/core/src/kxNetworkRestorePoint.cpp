/*
 * Saves the state of a network's nodes (attribute entries, active connections, update frames) and
 * writes it back into a network later. The point, its bins and its connection records are carved
 * from one block, sized by getMemoryRequirements and filled by init; create() pairs the two with
 * an allocation. setFromNetwork then copies the entries into separate allocations, applyToNetwork
 * rebuilds them inside the target network, and release frees the copies. A point that holds
 * entries has to be released before it can be set again, and the network must use the same
 * definition, since nodes are matched by index.
 */
#include "kxNetworkRestorePoint.h"

#include "kxAttribDataValues.h"
#include "kxManager.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"

#include <cstring>
#include <new>

namespace KX {

// The pieces added here match, in order, size and alignment, those init takes from the resource. A
// change to one needs the same change in the other.
QVP::Memory::Format NetworkRestorePoint::getMemoryRequirements(const NetworkDef* def)
{
    const uint32_t n = def->getNumNodeDefs();
    QVP::Memory::Format f(0, 128);
    f.add(QVP::Memory::Format(sizeof(NetworkRestorePoint), alignof(NetworkRestorePoint)));
    f.add(QVP::Memory::Format(uint32_t(sizeof(NodeBin) * n), alignof(NodeBin)));
    f.add(QVP::Memory::Format(uint32_t(sizeof(NodeConnections*) * n), alignof(NodeConnections*)));
    for (uint32_t i = 0; i < n; ++i)
        f.add(NodeConnections::getMemoryRequirements(def->getNodeDef(i)->getNumChildNodes()));
    return f;
}

// Builds the point in the caller's memory and owns none of it: after a null return the caller
// still has to free the block, as create() does.
NetworkRestorePoint* NetworkRestorePoint::init(QVP::Memory::Resource& resource, NetworkDef* def)
{
    const uint32_t n = def->getNumNodeDefs();
    void* at =
        resource.alignAndIncrease(QVP::Memory::Format(sizeof(NetworkRestorePoint), alignof(NetworkRestorePoint)));
    void* bins = resource.alignAndIncrease(QVP::Memory::Format(uint32_t(sizeof(NodeBin) * n), alignof(NodeBin)));
    void* conns = resource.alignAndIncrease(
        QVP::Memory::Format(uint32_t(sizeof(NodeConnections*) * n), alignof(NodeConnections*)));
    if (!at || !bins || !conns)
        return nullptr;
    NetworkRestorePoint* r = new (at) NetworkRestorePoint();
    r->m_networkDef = def;
    r->m_nodeBins = static_cast<NodeBin*>(bins);
    r->m_activeNodesConnections = static_cast<NodeConnections**>(conns);
    r->m_currentFrameNo = 0;
    r->m_activeAnimSetIndex = 0;
    r->m_rootControlMethod = 0;
    for (uint32_t i = 0; i < n; ++i) {
        r->m_nodeBins[i] = NodeBin{};
        r->m_nodeBins[i].m_lastUpdateFrame = 0xFFFFFFFF;
        const NodeDef* node = def->getNodeDef(i);
        NodeConnections* c = NodeConnections::init(resource, node->getNumChildNodes());
        if (!c)
            return nullptr;
        const uint16_t parent = node->getParentNodeID();
        // A parent id for which the definition has no node becomes 0xFFFF. That value is tested
        // first, so it is not itself looked up.
        c->m_activeParentNodeID = parent != 0xFFFF && def->getNodeDef(parent) ? parent : 0xFFFF;
        c->m_numActiveChildNodes = node->getNumChildNodes();
        for (uint32_t k = 0; k < node->getNumChildNodes(); ++k)
            c->m_activeChildNodeIDs[k] = node->getChildNodeID(k);
        r->m_activeNodesConnections[i] = c;
    }
    return r;
}

NetworkRestorePoint* NetworkRestorePoint::create(NetworkDef* def)
{
    const QVP::Memory::Format f = getMemoryRequirements(def);
    void* block = QVP::Memory::memAllocAligned(f.size, f.alignment);
    if (!block)
        return nullptr;
    QVP::Memory::Resource r{static_cast<uint8_t*>(block), f};
    NetworkRestorePoint* p = init(r, def);
    if (!p)
        QVP::Memory::memFree(block);
    return p;
}

// Only entries count, so a point taken from a network without entries still reads as empty and may
// be set again.
bool NetworkRestorePoint::isEmpty() const
{
    for (uint32_t i = 0; i < m_networkDef->getNumNodeDefs(); ++i)
        if (m_nodeBins[i].m_attributes)
            return false;
    return true;
}

// Refuses, changing nothing, while the point still holds entries. If an allocation fails part way
// the point ends up empty again, though its frame number and some connections are already
// overwritten.
bool NetworkRestorePoint::setFromNetwork(const Network& net)
{
    if (!isEmpty())
        return false;
    m_currentFrameNo = net.m_currentFrameNo;
    m_activeAnimSetIndex = net.getActiveAnimSet();
    m_rootControlMethod = net.m_rootControlMethod;
    for (uint32_t i = 0; i < m_networkDef->getNumNodeDefs(); ++i) {
        // Both come from the same definition, so their capacities match.
        (void)m_activeNodesConnections[i]->setFrom(*net.m_activeNodesConnections[i]);
        m_nodeBins[i].m_lastUpdateFrame = net.m_nodeBins[i].m_lastUpdateFrame;
        NodeBinEntry** tail = &m_nodeBins[i].m_attributes;
        for (const NodeBinEntry* e = net.m_nodeBins[i].m_attributes; e; e = e->m_next) {
            AttribData* a = e->m_attribDataHandle.m_attribData;
            const QVP::Memory::Format f = e->m_attribDataHandle.m_format;
            // Data owned by no allocator (definition data, the runtime's
            // shared constants) never changes and outlives the point: it is
            // named, not copied, so applying the point hands the network the
            // same block again and releasing it frees only the copies.
            const bool copied = a && a->m_allocator;
            auto* saved = static_cast<NodeBinEntry*>(QVP::Memory::memAlloc(sizeof(NodeBinEntry)));
            void* copy = copied ? QVP::Memory::memAllocAligned(f.size, f.alignment) : nullptr;
            // Neither block is linked into the bin yet, so release() would not find them; they
            // have to be freed here.
            if (!saved || (copied && !copy)) {
                QVP::Memory::memFree(saved);
                QVP::Memory::memFree(copy);
                release();
                return false;
            }
            *saved = *e;
            saved->m_next = nullptr;
            saved->m_spare = {};
            // The bytes are copied flat, without relocation: this copy is only storage, and
            // applyToNetwork relocates the duplicate it makes from it.
            if (copied)
                std::memcpy(copy, a, f.size);
            saved->m_attribDataHandle.m_attribData = copied ? static_cast<AttribData*>(copy) : a;
            *tail = saved;
            tail = &saved->m_next;
        }
    }
    return true;
}

// Replaces the network's node state. On a failed allocation it returns false with the earlier
// nodes restored, and the failing node and those after it cleaned back to their definition state.
bool NetworkRestorePoint::applyToNetwork(Network& net) const
{
    net.invalidateTaskGraph();
    net.m_currentFrameNo = m_currentFrameNo;
    // A saved method other than 0 does not lower the network's current one, the rule
    // setRootControlMethod also keeps: saved 1 against a current 2 leaves 2.
    if (m_rootControlMethod == 0 || m_rootControlMethod >= net.m_rootControlMethod)
        net.m_rootControlMethod = m_rootControlMethod;
    // The attribute pointed to may be freed by the cleaning below; the loop at the end finds its
    // replacement.
    net.m_activeAnimSetAttrib = nullptr;
    bool ok = true;
    for (uint32_t i = 0; i < m_networkDef->getNumNodeDefs(); ++i) {
        const uint16_t node = static_cast<uint16_t>(i);
        // Cleaning comes first because it also resets the connections and the update frame, which
        // are then set from the point.
        net.cleanNodeData(node);
        // Both come from the same definition, so their capacities match.
        (void)net.m_activeNodesConnections[i]->setFrom(*m_activeNodesConnections[i]);
        net.m_nodeBins[i].m_lastUpdateFrame = m_nodeBins[i].m_lastUpdateFrame;
        // Appended in the saved order, so lookups (newest first) find what
        // they found when the point was made.
        NodeBinEntry** tail = &net.m_nodeBins[i].m_attributes;
        for (const NodeBinEntry* s = m_nodeBins[i].m_attributes; s && ok; s = s->m_next) {
            const AttribData* saved = s->m_attribDataHandle.m_attribData;
            const QVP::Memory::Format f = s->m_attribDataHandle.m_format;
            AttribData* restored = const_cast<AttribData*>(saved);
            if (saved && saved->m_allocator) {
                void* block = saved->m_allocator->memAlloc(f.size, f.alignment);
                if (!block) {
                    ok = false;
                    break;
                }
                std::memcpy(block, saved, f.size);
                restored = static_cast<AttribData*>(block);
            }
            // Only a fresh copy needs its inner offsets fixed; named data
            // is where it always was.
            if (restored != saved)
                if (AttribRelocateFn relocate = Manager::getAttribRelocateFn(restored->m_type))
                    relocate(restored);
            QVP::MemoryAllocator* persistent = net.getPersistentMemoryAllocator();
            auto* e = static_cast<NodeBinEntry*>(persistent->memAlloc(sizeof(NodeBinEntry), alignof(NodeBinEntry)));
            if (!e) {
                if (restored && restored != saved)
                    restored->m_allocator->memFree(restored);
                ok = false;
                break;
            }
            *e = *s;
            e->m_next = nullptr;
            e->m_spare = {};
            // The copied entry still names the allocator of the saved one. removeEntry recycles or
            // frees through this field, so it must name the allocator this entry came from.
            e->m_allocator = persistent;
            e->m_attribDataHandle.m_attribData = restored;
            *tail = e;
            tail = &e->m_next;
            net.m_nodeBins[i].markHeld(e->m_address.m_semantic);
        }
        // Renews the layout stamp, so the next lifespan walk does not skip this bin as one where
        // nothing expires.
        net.binLayoutChanged(net.m_nodeBins[i]);
        if (!ok)
            net.cleanNodeData(node);
    }
    // If node 0 has no such entry the pointer stays null and getActiveAnimSet answers 0.
    for (NodeBinEntry* e = net.m_nodeBins[0].m_attributes; e; e = e->m_next) {
        if (e->m_address.m_semantic == ATTRIB_SEMANTIC_ACTIVE_ANIM_SET_INDEX &&
            e->m_address.m_validFrame == AttribAddress::kValidEveryFrame) {
            net.m_activeAnimSetAttrib = static_cast<AttribDataUInt*>(e->m_attribDataHandle.m_attribData);
            break;
        }
    }
    return ok;
}

// Frees the entries and their copied data only. The block holding the point itself stays
// allocated, and the point can be set again.
bool NetworkRestorePoint::release()
{
    for (uint32_t i = 0; i < m_networkDef->getNumNodeDefs(); ++i) {
        while (NodeBinEntry* e = m_nodeBins[i].m_attributes) {
            m_nodeBins[i].m_attributes = e->m_next;
            // A copy keeps its source's allocator; data with none was named.
            if (AttribData* a = e->m_attribDataHandle.m_attribData; a && a->m_allocator)
                QVP::Memory::memFree(a);
            QVP::Memory::memFree(e);
        }
    }
    return true;
}

} // namespace KX
