/*
 * Builds a network instance inside one block of memory, files attributes in per-node bins while it
 * runs, and takes it all down again. getMemoryRequirements measures the block and init carves it
 * up piece by piece in the same order; createAndInit joins the two and release undoes them.
 * Attributes hang on entries in their owning node's bin and are counted by reference. One that is
 * replaced may still be read by a task, so it waits as the entry's spare, on the orphan list or as
 * a late spare. freeAllTempData opens a new generation, after which those waiting can be freed or
 * reused.
 */
#include "kxNetwork.h"
#include "kxTaskGraphCache.h"

#include "kxAttribDataValues.h"
#include "kxNetworkDef.h"
#include "kxTaskQueue.h"

#include <new>

namespace KX {

namespace {
constexpr uint32_t kBase = 128;
}

// Each add here pairs with one carve in init, in the same order and under the same conditions.
// Alignment padding depends on that order, so a part added or moved in one function must be added
// or moved in the other, or init runs past the block.
QVP::Memory::Format Network::getMemoryRequirements(const NetworkDef* def, QVP::FastHeapAllocator* tempAllocator,
                                                   QVP::MemoryAllocator* persistentAllocator)
{
    const uint32_t n = def->getNumNodeDefs();
    // Adds no bytes, only a floor for the alignment: the block is aligned to at least 128 even if
    // its parts ask for less.
    QVP::Memory::Format f(0, kBase);
    f.add(QVP::Memory::Format(sizeof(Network), alignof(Network)));
    f.add(QVP::Memory::Format(uint32_t(sizeof(NodeBin) * n), alignof(NodeBin)));
    // A null allocator means the network hosts its own inside the block. init must therefore be
    // given the same two allocator arguments as this function, or the sizes disagree.
    if (!tempAllocator)
        f.add(QVP::FastHeapAllocator::getMemoryRequirements(kOwnTempHeapSize));
    if (!persistentAllocator)
        f.add(QVP::Memory::Format(sizeof(QVP::FreelistMemoryAllocator), alignof(QVP::FreelistMemoryAllocator)));
    f.add(QVP::Memory::Format(uint32_t(sizeof(NodeConnections*) * n), alignof(NodeConnections*)));
    for (uint32_t i = 0; i < n; ++i)
        f.add(NodeConnections::getMemoryRequirements(def->getNodeDef(i)->getNumChildNodes()));
    f.add(TaskQueue::getMemoryRequirements());
    f.add(
        QVP::Memory::Format(uint32_t(sizeof(PostUpdateAccessAttribEntry*) * n), alignof(PostUpdateAccessAttribEntry*)));
    f.add(getDefAttribIndexRequirements(def));
    // Node instance memory is measured last because init runs the node init functions last, on
    // what is left of the same resource.
    for (uint32_t i = 0; i < n; ++i) {
        const NodeDef* node = def->getNodeDef(i);
        if (GetNodeInstanceStaticMemReqsFn fn = node->getNodeInstanceStaticMemReqsFn())
            f.add(fn(const_cast<NodeDef*>(node), const_cast<NetworkDef*>(def)));
    }
    return f;
}

// Returns null on failure and leaves the block to the caller, as createAndInit shows by freeing
// it. The parts are linked by plain pointers into the block, so the network cannot be moved once
// built.
Network* Network::init(QVP::Memory::Resource& resource, NetworkDef* def, Dispatcher* dispatcher,
                       CharacterController* controller, PhysicsScene* physicsScene,
                       QVP::FastHeapAllocator* tempAllocator, QVP::MemoryAllocator* persistentAllocator)
{
    const uint32_t n = def->getNumNodeDefs();
    void* at = resource.alignAndIncrease(QVP::Memory::Format(sizeof(Network), alignof(Network)));
    void* bins = resource.alignAndIncrease(QVP::Memory::Format(uint32_t(sizeof(NodeBin) * n), alignof(NodeBin)));
    if (!at || !bins)
        return nullptr;
    Network* net = new (at) Network();
    net->m_networkDef = def;
    net->m_dispatcher = dispatcher;
    net->m_currentFrameNo = 0;
    net->m_numActivePhysicsNodes = 0;
    net->m_numActiveGrouperNodes = 0;
    // The union of all node flags: one test on it tells whether at least one node of the
    // definition carries a flag.
    net->m_defNodeFlags = 0;
    for (uint32_t i = 0; i < n; ++i)
        net->m_defNodeFlags |= def->getNodeDef(i)->getFlags();
    net->m_physicsRig = nullptr;
    net->m_characterController = nullptr;
    net->m_physicsScene = nullptr;
    net->m_nodeBins = static_cast<NodeBin*>(bins);
    net->m_numNodeBins = n;
    for (uint32_t i = 0; i < n; ++i) {
        NodeBin& b = net->m_nodeBins[i];
        b = NodeBin{};
        // The current frame starts at 0, and a node counts as active when its last update frame
        // equals it. A start value of 0 would make every node look active before the first update.
        b.m_lastUpdateFrame = 0xFFFFFFFF;
        b.m_lastLifespanUpdateFrame = 0xFFFFFFFF;
        net->binLayoutChanged(b);
    }
    net->m_tempDataAllocator = tempAllocator;
    net->m_ownsTempDataAllocator = 0;
    if (!tempAllocator) {
        const QVP::Memory::Format hf = QVP::FastHeapAllocator::getMemoryRequirements(kOwnTempHeapSize);
        void* heap = resource.alignAndIncrease(hf);
        net->m_tempDataAllocator = heap ? QVP::FastHeapAllocator::init(heap, hf.size, kOwnTempHeapSize) : nullptr;
        if (!net->m_tempDataAllocator)
            return nullptr;
        net->m_ownsTempDataAllocator = 1;
    }
    net->m_persistentDataAllocator = persistentAllocator;
    net->m_ownsPersistentDataAllocator = 0;
    if (!persistentAllocator) {
        void* fl = resource.alignAndIncrease(
            QVP::Memory::Format(sizeof(QVP::FreelistMemoryAllocator), alignof(QVP::FreelistMemoryAllocator)));
        if (!fl)
            return nullptr;
        net->m_persistentDataAllocator = new (fl) QVP::FreelistMemoryAllocator(kOwnFreelistChunkSize);
        net->m_ownsPersistentDataAllocator = 1;
    }
    // Connections: the definition's parent and children (ids of 0xFFFF left out).
    net->m_activeNodesConnections = static_cast<NodeConnections**>(resource.alignAndIncrease(
        QVP::Memory::Format(uint32_t(sizeof(NodeConnections*) * n), alignof(NodeConnections*))));
    if (!net->m_activeNodesConnections)
        return nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        const NodeDef* node = def->getNodeDef(i);
        NodeConnections* c = NodeConnections::init(resource, node->getNumChildNodes());
        if (!c)
            return nullptr;
        net->m_activeNodesConnections[i] = c;
        const uint16_t parent = node->getParentNodeID();
        c->m_activeParentNodeID = parent != kNoNode && def->getNodeDef(parent) ? parent : kNoNode;
        // The active list is packed, so positions need not match the definition's: children 4,
        // 0xFFFF, 7 become 4, 7 with a count of 2.
        for (uint32_t k = 0; k < node->getNumChildNodes(); ++k)
            if (node->getChildNodeID(k) != kNoNode)
                c->m_activeChildNodeIDs[c->m_numActiveChildNodes++] = node->getChildNodeID(k);
    }
    const QVP::Memory::Format qf = TaskQueue::getMemoryRequirements();
    void* q = resource.alignAndIncrease(qf);
    if (!q)
        return nullptr;
    net->m_taskQueue = TaskQueue::init(QVP::Memory::Resource{static_cast<uint8_t*>(q), qf}, net);
    net->m_postUpdateAccessAttribs =
        static_cast<PostUpdateAccessAttribEntry**>(resource.alignAndIncrease(QVP::Memory::Format(
            uint32_t(sizeof(PostUpdateAccessAttribEntry*) * n), alignof(PostUpdateAccessAttribEntry*))));
    if (!net->m_postUpdateAccessAttribs)
        return nullptr;
    for (uint32_t i = 0; i < n; ++i)
        net->m_postUpdateAccessAttribs[i] = nullptr;
    if (!net->initDefAttribIndex(resource))
        return nullptr;
    net->m_orphanedAttribs = nullptr;
    net->m_maxOrphanedAttribs = kMaxOrphanedAttribs;
    net->m_numOrphanedAttribs = 0;
    net->m_tempMemoryHighWaterMark = 0;
    net->m_numConditionAttribs = 0;
    net->m_rootControlMethod = 0;
    net->m_updateFailure = nullptr;
    net->m_deleteCallsLeft = 0;
    net->m_deleteDepth = 0;
    net->m_connectCallsLeft = 0;
    net->m_connectDepth = 0;
    net->m_activeAnimSetAttrib = nullptr;
    net->m_activeRig = nullptr;
    net->m_activeRigGeneration = 0;
    net->m_activeRigSet = 0;
    // These functions may file attributes through addAttribData, as nodeControlParamInitInstance
    // does, so the bins and the persistent allocator have to be ready by now.
    for (uint32_t i = 0; i < n; ++i) {
        NodeDef* node = def->getNodeDef(i);
        if (InitNodeInstanceFn fn = node->getInitNodeInstanceFn())
            fn(node, net, resource);
    }
    // Node 0's attachments, then the network's clock and its active
    // animation set.
    if (!net->setCharacterController(controller) || !net->setPhysicsRig(nullptr)) {
        // From here on a failure needs tearDown: attributes may already be filed, and with a
        // caller's persistent allocator they would outlive the block.
        net->tearDown();
        return nullptr;
    }
    net->m_physicsScene = physicsScene;
    // An attribute that could not be filed is freed here: nothing else holds it.
    auto fileOrFree = [net](const AttribAddress& address, AttribData* a, const QVP::Memory::Format& f) {
        // addAttribData takes its reference only when it succeeds, so after a failure the count is
        // untouched and the attribute can be freed directly.
        if (a && net->addAttribData(address, {a, f}, NodeBinEntry::kNeverExpires))
            return true;
        if (a)
            a->m_allocator->memFree(a);
        return false;
    };
    // The clock is filed as valid for frame 0, the current frame at this point, whereas the
    // animation set index below is valid in every frame.
    AttribDataUpdatePlaybackPos* time =
        AttribDataUpdatePlaybackPos::create(net->m_persistentDataAllocator, false, true, 0.0f, 0);
    if (!fileOrFree({0, kNoNode, ATTRIB_SEMANTIC_UPDATE_TIME_POS, kNoNode, 0}, time,
                    AttribDataUpdatePlaybackPos::getMemoryRequirements())) {
        net->tearDown();
        return nullptr;
    }
    AttribDataUInt* animSet = AttribDataUInt::create(net->m_persistentDataAllocator, 0, 0);
    if (!fileOrFree({0, kNoNode, ATTRIB_SEMANTIC_ACTIVE_ANIM_SET_INDEX, kNoNode, AttribAddress::kValidEveryFrame},
                    animSet, AttribDataUInt::getMemoryRequirements())) {
        net->tearDown();
        return nullptr;
    }
    // A shortcut for setActiveAnimSetIndex, which writes the value without a search. It holds no
    // reference of its own: the entry in node 0's bin keeps the attribute alive.
    net->m_activeAnimSetAttrib = animSet;
    return net;
}

// The network is the first part of the block and so shares its address, which is what lets release
// free the block through the network's own pointer.
Network* Network::createAndInit(NetworkDef* def, Dispatcher* dispatcher, CharacterController* controller,
                                PhysicsScene* physicsScene, QVP::FastHeapAllocator* tempAllocator,
                                QVP::MemoryAllocator* persistentAllocator)
{
    const QVP::Memory::Format f = getMemoryRequirements(def, tempAllocator, persistentAllocator);
    void* block = QVP::Memory::memAllocAligned(f.size, f.alignment);
    if (!block)
        return nullptr;
    QVP::Memory::Resource r{static_cast<uint8_t*>(block), f};
    Network* net = init(r, def, dispatcher, controller, physicsScene, tempAllocator, persistentAllocator);
    if (!net)
        QVP::Memory::memFree(block);
    return net;
}

// The order matters: temporary data, the graph cache, attributes and entries go back first, while
// the persistent allocator they came from still exists. The block itself is not freed here, so
// init can call this and leave the block to its caller.
void Network::tearDown()
{
    freeAllTempData();
    if (m_taskGraphCache) {
        m_taskGraphCache->release();
        m_taskGraphCache = nullptr;
    }
    for (uint32_t i = 0; i < m_networkDef->getNumNodeDefs(); ++i) {
        deleteAllNodeAttribData(static_cast<uint16_t>(i));
        if (m_postUpdateAccessAttribs) {
            while (PostUpdateAccessAttribEntry* e = m_postUpdateAccessAttribs[i]) {
                m_postUpdateAccessAttribs[i] = e->m_next;
                m_persistentDataAllocator->memFree(e);
            }
        }
    }
    // addAttribData draws on this list before it allocates; what is left over is returned now.
    while (NodeBinEntry* e = m_freeEntries) {
        m_freeEntries = e->m_next;
        m_persistentDataAllocator->memFree(e);
    }
    m_numFreeEntries = 0;
    // The cast holds only because the flag says init constructed this allocator. It lives in the
    // block, so it is destroyed but not freed, and clearing the flag keeps the destructor from
    // running twice.
    if (m_ownsPersistentDataAllocator)
        static_cast<QVP::FreelistMemoryAllocator*>(m_persistentDataAllocator)->~FreelistMemoryAllocator();
    m_ownsPersistentDataAllocator = 0;
}

// Only for a network whose block came from createAndInit, since the network's own address is
// handed to memFree.
void Network::release()
{
    tearDown();
    QVP::Memory::memFree(this);
}

// Finds an entry by semantic, target and animation set whatever frame it is valid for. An entry
// filed as not targeted serves every target: a search for target 5 accepts entries for 5 or for no
// target, but not one for 3. New entries go to the head of the list, so the latest match wins.
NodeBinEntry* Network::findIgnoringValidFrame(const AttribAddress& address) const
{
    const NodeBin* bin = getNodeBin(address.m_owningNodeID);
    // The bin's semantic bits can only rule a semantic out; when they say it may be held, the list
    // still decides.
    if (!bin || !bin->mayHold(address.m_semantic))
        return nullptr;
    for (NodeBinEntry* e = bin->m_attributes; e; e = e->m_next) {
        const AttribAddress& a = e->m_address;
        if (a.m_semantic == address.m_semantic &&
            (a.m_targetNodeID == address.m_targetNodeID || a.m_targetNodeID == AttribAddress::kNotTargeted) &&
            a.m_animSetIndex == address.m_animSetIndex)
            return e;
    }
    return nullptr;
}

// Files the attribute at the head of its owner's bin and takes one reference on it. On false
// nothing was taken and the caller still owns the attribute. Duplicates are not looked for: a
// second entry with the same address simply hides the first from searches that start at the head.
bool Network::addAttribData(const AttribAddress& address, const AttribDataHandle& handle, uint16_t lifespan)
{
    NodeBin* bin = getNodeBin(address.m_owningNodeID);
    if (!bin || !handle.m_attribData)
        return false;
    NodeBinEntry* e = m_freeEntries;
    if (e) {
        m_freeEntries = e->m_next;
        --m_numFreeEntries;
    } else {
        e = static_cast<NodeBinEntry*>(
            m_persistentDataAllocator->memAlloc(sizeof(NodeBinEntry), alignof(NodeBinEntry)));
        if (!e)
            return false;
    }
    // A recycled entry still carries its former contents, so its fields are written anew, the
    // spare included.
    e->m_next = bin->m_attributes;
    e->m_attribDataHandle = handle;
    e->m_address = address;
    e->m_allocator = m_persistentDataAllocator;
    e->m_lifespan = lifespan;
    e->m_spare = {};
    e->m_spareGeneration = 0;
    e->m_touchGeneration = m_tempDataGeneration;
    bin->m_attributes = e;
    bin->markHeld(address.m_semantic);
    binLayoutChanged(*bin);
    ++handle.m_attribData->m_refCount;
    return true;
}

// Lets go of the entry's spare and of its reference on the attribute; unlinking and freeing the
// entry is the caller's part. With a count of 2 the attribute stays at 1, and with 1 it is freed
// and the handle cleared.
void Network::removeAttribDataReference(NodeBinEntry* entry)
{
    if (AttribData* spare = entry->m_spare.m_attribData) {
        entry->m_spare = {};
        // Retired in this update, a task may still read it: it goes where it
        // would have gone without the spare, and is never freed under a task.
        if (entry->m_spareGeneration != m_tempDataGeneration)
            spare->m_allocator->memFree(spare);
        else if (!addToOrphanList(spare))
            keepUntilNextGeneration(spare);
    }
    AttribData* a = entry->m_attribDataHandle.m_attribData;
    if (!a)
        return;
    if (a->m_refCount > 0)
        --a->m_refCount;
    if (a->m_refCount == 0) {
        // An attribute without an allocator is not the network's to free and is merely forgotten.
        if (a->m_allocator)
            a->m_allocator->memFree(a);
        entry->m_attribDataHandle.m_attribData = nullptr;
    }
}

void Network::deleteAllNodeAttribData(uint16_t nodeId)
{
    NodeBin* bin = getNodeBin(nodeId);
    if (!bin)
        return;
    binLayoutChanged(*bin);
    while (NodeBinEntry* e = bin->m_attributes) {
        // Unlinked before it is freed, because the next pointer lives in the entry.
        bin->m_attributes = e->m_next;
        removeAttribDataReference(e);
        e->m_allocator->memFree(e);
    }
    bin->m_semanticsHeld[0] = bin->m_semanticsHeld[1] = 0;
}

// Holds an attribute until freeAllTempData. On false, with the list full or no memory for it, the
// caller still has the attribute to deal with.
bool Network::addToOrphanList(AttribData* attrib)
{
    if (!m_orphanedAttribs) {
        // The array lives in temporary memory, so it is made again for the first orphan after each
        // freeAllTempData.
        void* block = m_tempDataAllocator->memAlloc(sizeof(AttribData*) * m_maxOrphanedAttribs, alignof(AttribData*));
        if (!block)
            return false;
        m_orphanedAttribs = static_cast<AttribData**>(block);
        m_numOrphanedAttribs = 0;
    }
    if (m_numOrphanedAttribs >= m_maxOrphanedAttribs)
        return false;
    m_orphanedAttribs[m_numOrphanedAttribs++] = attrib;
    return true;
}

// The fallback for when the orphan list refuses: a linked note in persistent memory, which is not
// bounded by the list's capacity.
void Network::keepUntilNextGeneration(AttribData* attrib)
{
    void* block = m_persistentDataAllocator->memAlloc(sizeof(LateSpare), alignof(LateSpare));
    if (!block) {
        // Nowhere to note it: leaking it is safe, freeing it is not.
        recordFailure("a retired attribute could be neither orphaned nor kept, and was leaked");
        return;
    }
    m_lateSpares = new (block) LateSpare{m_lateSpares, attrib};
}

// Hands out the spare's memory for a new attribute of the same type, allocator, size and
// alignment, or null. A spare retired in the current generation is refused because a task may
// still read it. The entry gives the memory up, and its old contents are left in place for the
// caller to overwrite.
void* Network::takeSpare(NodeBinEntry& entry, uint16_t type, const QVP::Memory::Format& format,
                         const QVP::MemoryAllocator* allocator)
{
    AttribData* spare = entry.m_spare.m_attribData;
    if (!spare || !m_spareReuse || entry.m_spareGeneration == m_tempDataGeneration || spare->m_type != type ||
        spare->m_allocator != allocator || entry.m_spare.m_format.size != format.size ||
        entry.m_spare.m_format.alignment != format.alignment)
        return nullptr;
    entry.m_spare = {};
    ++m_numSparesTaken;
    return spare;
}

// Parks a replaced attribute. Say A is retired in generation 7 and becomes the spare; B, retired
// in 7 too, goes to the orphan list because A may still be read; C, retired in 8, frees A and
// takes its place. False means the orphan list refused and the attribute is still the caller's.
bool Network::retireAttribData(NodeBinEntry& entry, AttribData* old, const QVP::Memory::Format& format)
{
    AttribData* spare = entry.m_spare.m_attribData;
    if (!m_spareReuse || !old->m_allocator || old->m_allocator != m_persistentDataAllocator ||
        (spare && entry.m_spareGeneration == m_tempDataGeneration))
        return addToOrphanList(old);
    if (spare)
        spare->m_allocator->memFree(spare);
    entry.m_spare = {old, format};
    entry.m_spareGeneration = m_tempDataGeneration;
    return true;
}

// No task may still be reading retired attributes when this runs. Advancing the generation is also
// what makes the entries' spares available to takeSpare.
uint32_t Network::freeAllTempData()
{
    ++m_tempDataGeneration;
    // Must come before the reset below, since the array being walked is itself temporary memory.
    for (uint32_t i = 0; i < m_numOrphanedAttribs; ++i)
        if (AttribData* a = m_orphanedAttribs[i]; a && a->m_allocator)
            a->m_allocator->memFree(a);
    m_orphanedAttribs = nullptr;
    m_numOrphanedAttribs = 0;
    while (LateSpare* l = m_lateSpares) {
        m_lateSpares = l->m_next;
        // No null test on the allocator is needed here: retireAttribData makes a spare only of an
        // attribute that has one.
        l->m_attribData->m_allocator->memFree(l->m_attribData);
        m_persistentDataAllocator->memFree(l);
    }
    // A caller's heap may hold other data, so resetting it is left to its owner and no usage is
    // reported.
    if (!m_ownsTempDataAllocator)
        return 0;
    const uint32_t used = m_tempDataAllocator->reset();
    if (used > m_tempMemoryHighWaterMark)
        m_tempMemoryHighWaterMark = used;
    return used;
}

} // namespace KX
