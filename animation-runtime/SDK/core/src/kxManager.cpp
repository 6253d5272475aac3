/*
 * Keeps the runtime's process-wide registries: functions by id, data types and formats by type,
 * and objects by id in a linked list whose entries come from one pooled block. Startup builds the
 * pool, and registering an object needs it; the function and type registries are static arrays
 * that can be filled without it. Lookups by object id go through a memo tied to a generation
 * number, which removals, startup and shutdown move on. Shutdown frees the pool and empties the
 * registries. Only the memo's slots are atomic, so registering, removing and counting references
 * must not overlap with other use from another thread.
 */
#include "kxManager.h"

#include "kxNetworkDef.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace KX {

namespace {

// A registry whose ids are positions + 1: a lookup by id is one index. The
// reverse look-up (function to id, asked when definitions are located) goes
// through an open-addressed table of ids keyed by the function's address, so
// it costs a probe or two instead of a walk over every registered function.
template <typename Fn, uint32_t Capacity> struct FnRegistry {
    static_assert(Capacity < 0xFFFF, "ids must fit the index's entries");
    // The empty slots this guarantees are also what ends the probe loops in add and idOf when a
    // function is not in the table.
    static constexpr uint32_t kIndexSize = 2 * Capacity; // at most half full
    static_assert((kIndexSize & (kIndexSize - 1)) == 0, "the index is probed by masking");

    Fn m_fns[Capacity];
    uint32_t m_count = 0;
    uint16_t m_index[kIndexSize] = {}; // an id, 0 for an empty slot

    static uint32_t slotOf(Fn fn)
    {
        const uint64_t key = reinterpret_cast<uintptr_t>(fn);
        // The multiply spreads the address over the high bits, and the shift takes its slot from
        // there: aligned functions share their low address bits and would crowd into a few slots.
        return uint32_t((key * 0x9E3779B97F4A7C15ull) >> 40) & (kIndexSize - 1);
    }

    // Returns the new id, or 0 when the registry is full. A repeated function still takes a
    // position of its own: registered first as 1 and again as 3, it is returned by get for both
    // ids, while idOf answers 1.
    uint32_t add(Fn fn)
    {
        if (m_count >= Capacity)
            return 0;
        m_fns[m_count] = fn;
        ++m_count;
        // A function registered again keeps answering its first id.
        uint32_t slot = slotOf(fn);
        while (m_index[slot] != 0 && m_fns[m_index[slot] - 1] != fn)
            slot = (slot + 1) & (kIndexSize - 1);
        if (m_index[slot] == 0)
            m_index[slot] = uint16_t(m_count);
        return m_count;
    }
    // Id 0 and ids past the count give nullptr, so the 0 that add returns on failure can be passed
    // in here without harm.
    Fn get(uint32_t id) const { return (id >= 1 && id <= m_count) ? m_fns[id - 1] : nullptr; }
    // Stopping at the first empty slot is correct only because functions are never taken out one
    // by one; a hole in a probe run would hide the entries behind it.
    uint32_t idOf(Fn fn) const
    {
        for (uint32_t slot = slotOf(fn); m_index[slot] != 0; slot = (slot + 1) & (kIndexSize - 1))
            if (m_fns[m_index[slot] - 1] == fn)
                return m_index[slot];
        return Manager::kInvalidId;
    }
    // The function pointers stay in place: the count keeps get away from them, and the zeroed
    // index keeps idOf away.
    void clear()
    {
        m_count = 0;
        std::memset(m_index, 0, sizeof(m_index));
    }
};

// The object pool: one block holding its header, a stack of free entries and
// the entries themselves.
struct ObjectPool {
    uint32_t m_entrySize;
    uint32_t m_entryAlignment;
    uint32_t m_capacity;
    // The free entries are the first m_numFree pointers of m_freeStack; one is taken from the top
    // and given back at the top.
    uint32_t m_numFree;
    Manager::ObjectRegistryEntry** m_freeStack;
    Manager::ObjectRegistryEntry* m_entries;
};

// The plain arrays below go with a count each and are searched from the front, so the first
// registration of a type hides later ones.
struct Registries {
    FnRegistry<TaskQueuingFn, Manager::kMaxTaskQueuingFns> taskQueuing;
    FnRegistry<ImmediateTaskFn, Manager::kMaxImmediateTasks> immediate;
    FnRegistry<InitNodeInstanceFn, Manager::kMaxNodeFns> initNodeInstance;
    FnRegistry<GetNodeInstanceStaticMemReqsFn, Manager::kMaxNodeFns> staticMemReqs;
    FnRegistry<DeleteNodeInstanceFn, Manager::kMaxNodeFns> deleteNodeInstance;
    FnRegistry<UpdateNodeConnectionsFn, Manager::kMaxNodeFns> updateConnections;
    FnRegistry<NodeHasQueuingFunctionForSemanticFn, Manager::kMaxNodeFns> hasQueuingForSemantic;

    Manager::NodeInitDataRegistryEntry nodeInitData[Manager::kMaxNodeInitDataTypes];
    uint32_t numNodeInitData = 0;
    Manager::AttrDataRegistryEntry attrData[Manager::kMaxAttrDataTypes];
    uint32_t numAttrData = 0;
    // Locating a definition asks for its attributes' functions by type id
    // once per attribute: ids below kDirectAttrTypes answer from here (the
    // entry's index + 1, 0 for none; the first registration of an id wins,
    // as the search gives), higher ids by the search.
    static constexpr uint32_t kDirectAttrTypes = AttribTypeTable::kDirectTypes;
    uint8_t attrSlotByType[kDirectAttrTypes] = {};
    Manager::TransitCondRegistryEntry transitConds[Manager::kMaxTransitCondTypes];
    uint32_t numTransitConds = 0;
    Manager::AnimationFormatRegistryEntry formats[Manager::kMaxAnimationFormats];
    uint32_t numFormats = 0;
};

Registries sm_registries;
// The address the allocator returned, which is the one to free. sm_objectPool is aligned up from
// it and need not be equal.
void* sm_objectPoolBlock = nullptr;
ObjectPool* sm_objectPool = nullptr;
// The list's head, not an object: walks start at its m_next. It gives even the first real entry a
// predecessor, so appending to an empty list and unlinking the first entry need no case of their
// own.
Manager::ObjectRegistryEntry sm_objRegistry = {-1, 0xFFFFFFFF, nullptr, 0, nullptr};
RequestAnimFn sm_requestAnimFn = nullptr;
ReleaseAnimFn sm_releaseAnimFn = nullptr;

// Updates ask for the same rigs, maps and event tracks by id every frame,
// each a walk of the whole registry. A direct-mapped memo answers a repeat:
// a slot holds the entry's pool index under the registry generation it was
// found in. Every removal, start and end moves the generation on, so a slot
// never answers for an entry taken out (or taken out and reused); additions
// leave slots valid, as ids are unique. Slots are relaxed atomics: several
// characters may be updated on threads of their own at once.
constexpr uint32_t kIdMemoSize = 256;
std::atomic<uint64_t> sm_idMemo[kIdMemoSize];
uint32_t sm_registryGeneration = 1;

// The shift leaves 8 bits, 0 to 255, which matches kIdMemoSize; changing one means changing the
// other.
uint32_t idMemoSlot(int32_t objectId) { return (uint32_t(objectId) * 0x9E3779B9u) >> 24; }

void registryChanged()
{
    // Generation 0 is what an untouched slot holds: skip it, and forget
    // every slot once the count comes round again.
    if (++sm_registryGeneration == 0) {
        sm_registryGeneration = 1;
        for (auto& slot : sm_idMemo)
            slot.store(0, std::memory_order_relaxed);
    }
}

// Moves on with each function registration and each reset, so that whoever keeps a function table
// can tell that it is out of date. Registering data types, conditions or formats does not move it.
uint64_t sm_fnRegistriesGeneration = 1;

void resetRegistries()
{
    ++sm_fnRegistriesGeneration;
    // Counts and reverse indexes: entries above a count are never read.
    sm_registries.taskQueuing.clear();
    sm_registries.immediate.clear();
    sm_registries.initNodeInstance.clear();
    sm_registries.staticMemReqs.clear();
    sm_registries.deleteNodeInstance.clear();
    sm_registries.updateConnections.clear();
    sm_registries.hasQueuingForSemantic.clear();
    sm_registries.numNodeInitData = 0;
    sm_registries.numAttrData = 0;
    // This has to go with the count: registration fills a slot only when it is 0, so an old value
    // would keep pointing a type at the wrong entry.
    std::memset(sm_registries.attrSlotByType, 0, sizeof(sm_registries.attrSlotByType));
    sm_registries.numTransitConds = 0;
    sm_registries.numFormats = 0;
}

// Put together on each call, so it carries the present count.
AttribTypeTable attrTable()
{
    return {sm_registries.attrSlotByType, sm_registries.attrData, sm_registries.numAttrData};
}

const Manager::AttrDataRegistryEntry* findAttr(uint16_t typeId) { return attrTable().find(typeId); }

// Walks the entries from the front and gives nullptr for an unknown type.
const Manager::NodeInitDataRegistryEntry* findNodeInitData(uint16_t typeId)
{
    for (uint32_t i = 0; i < sm_registries.numNodeInitData; ++i)
        if (sm_registries.nodeInitData[i].m_typeId == typeId)
            return &sm_registries.nodeInitData[i];
    return nullptr;
}

} // namespace

// Refuses a second start while the pool exists. If the pool cannot be allocated, the memory system
// is shut down again and no static here has changed. Functions and types registered before the
// call are kept.
bool Manager::initKalvexLib(const QVP::Memory::Config* config, RequestAnimFn requestFn, ReleaseAnimFn releaseFn)
{
    if (sm_objectPool)
        return false;
    if (config)
        QVP::Memory::init(*config);
    else
        QVP::Memory::init();

    // The pool holds pointers: pointer alignment, whatever a 32-bit layout
    // would have got away with.
    constexpr size_t kAlign = alignof(ObjectRegistryEntry);
    // Each of the three parts has kAlign spare bytes before it, since aligning its start can skip
    // up to kAlign - 1: with an alignment of 8, offset 20 moves up to 24.
    const size_t blockSize = kAlign + sizeof(ObjectPool) + kAlign +
                             sizeof(ObjectRegistryEntry*) * kMaxRegisteredObjects + kAlign +
                             sizeof(ObjectRegistryEntry) * kMaxRegisteredObjects;
    void* block = QVP::Memory::memAllocAligned(blockSize, kAlign);
    if (!block) {
        std::fprintf(stderr, "kalvex: cannot allocate the object registry (%zu bytes); the runtime is not started\n",
                     blockSize);
        QVP::Memory::shutdown();
        return false;
    }
    uint8_t* p = QVP::alignPtr(static_cast<uint8_t*>(block), kAlign);
    ObjectPool* pool = new (p) ObjectPool();
    p = QVP::alignPtr(p + sizeof(ObjectPool), kAlign);
    pool->m_freeStack = reinterpret_cast<ObjectRegistryEntry**>(p);
    p = QVP::alignPtr(p + sizeof(ObjectRegistryEntry*) * kMaxRegisteredObjects, kAlign);
    pool->m_entries = reinterpret_cast<ObjectRegistryEntry*>(p);
    pool->m_entrySize = sizeof(ObjectRegistryEntry);
    pool->m_entryAlignment = kAlign;
    pool->m_capacity = kMaxRegisteredObjects;
    pool->m_numFree = kMaxRegisteredObjects;
    // Every entry starts out free. As entries are taken from the top, the first object gets the
    // last one in the array; the order of the list does not depend on that.
    for (uint32_t k = 0; k < kMaxRegisteredObjects; ++k)
        pool->m_freeStack[k] = new (&pool->m_entries[k]) ObjectRegistryEntry{};

    sm_objectPoolBlock = block;
    sm_objectPool = pool;
    sm_objRegistry = {-1, 0xFFFFFFFF, nullptr, 0, nullptr};
    registryChanged();
    sm_requestAnimFn = requestFn;
    sm_releaseAnimFn = releaseFn;
    return true;
}

// Returns true even when nothing was started. Objects still registered lose their entries but are
// not themselves released, so their owners must have dealt with them.
bool Manager::termKalvexLib()
{
    if (sm_objectPoolBlock)
        QVP::Memory::memFree(sm_objectPoolBlock);
    sm_objectPoolBlock = nullptr;
    sm_objectPool = nullptr;
    sm_objRegistry = {-1, 0xFFFFFFFF, nullptr, 0, nullptr};
    registryChanged();
    // The host registers everything again at its next start; keeping the
    // old entries would shift every id and fill the registries up.
    resetRegistries();
    // The definition check belongs to the node library registered with them.
    NetworkDef::setDefinitionCheck(nullptr);
    sm_requestAnimFn = nullptr;
    sm_releaseAnimFn = nullptr;
    // Comes last, since the pool's block was freed through the memory system above.
    QVP::Memory::shutdown();
    return true;
}

bool Manager::isInitialised() { return sm_objectPool != nullptr; }

void Manager::initAnimFileHandlingFunctions(RequestAnimFn requestFn, ReleaseAnimFn releaseFn)
{
    sm_requestAnimFn = requestFn;
    sm_releaseAnimFn = releaseFn;
}

// Without a handler the answer is nullptr, and releaseAnimation does nothing.
AnimSourceBase* Manager::requestAnimation(uint32_t animId, void* userData)
{
    return sm_requestAnimFn ? sm_requestAnimFn(animId, userData) : nullptr;
}

void Manager::releaseAnimation(uint32_t animId, AnimSourceBase* source, void* userData)
{
    if (sm_releaseAnimFn)
        sm_releaseAnimFn(animId, source, userData);
}

// Defines three members over one FnRegistry: register, function by id and id by function.
// Registering moves the generation on even when the registry is full and the id returned is 0.
#define KX_FN_REGISTRY(Register, Get, GetID, FnType, member)                                                           \
    uint32_t Manager::Register(FnType fn)                                                                              \
    {                                                                                                                  \
        ++sm_fnRegistriesGeneration;                                                                                   \
        return sm_registries.member.add(fn);                                                                           \
    }                                                                                                                  \
    FnType Manager::Get(uint32_t id) { return sm_registries.member.get(id); }                                          \
    uint32_t Manager::GetID(FnType fn) { return sm_registries.member.idOf(fn); }

KX_FN_REGISTRY(registerTaskQueuingFn, getTaskQueuingFn, getTaskQueuingFnID, TaskQueuingFn, taskQueuing)
KX_FN_REGISTRY(registerImmediateTask, getImmediateTask, getImmediateTaskID, ImmediateTaskFn, immediate)
KX_FN_REGISTRY(registerInitNodeInstanceFn, getInitNodeInstanceFn, getInitNodeInstanceFnID, InitNodeInstanceFn,
               initNodeInstance)
KX_FN_REGISTRY(registerGetNodeInstanceStaticMemReqsFn, getGetNodeInstanceStaticMemReqsFn,
               getGetNodeInstanceStaticMemReqsFnID, GetNodeInstanceStaticMemReqsFn, staticMemReqs)
KX_FN_REGISTRY(registerDeleteNodeInstanceFn, getDeleteNodeInstanceFn, getDeleteNodeInstanceFnID, DeleteNodeInstanceFn,
               deleteNodeInstance)
KX_FN_REGISTRY(registerUpdateNodeConnectionsFn, getUpdateNodeConnectionsFn, getUpdateNodeConnectionsFnID,
               UpdateNodeConnectionsFn, updateConnections)
KX_FN_REGISTRY(registerHasQueuingFunctionForSemanticFn, getHasQueuingFunctionForSemanticFn,
               getHasQueuingFunctionForSemanticFnID, NodeHasQueuingFunctionForSemanticFn, hasQueuingForSemantic)
#undef KX_FN_REGISTRY

Manager::FnTable<TaskQueuingFn> Manager::getTaskQueuingFnTable()
{
    // Points straight into the registry, where position i holds the function with id i + 1. The
    // count is that of this moment, so a kept table has to be fetched again once
    // getFnRegistriesGeneration gives another value.
    return {sm_registries.taskQueuing.m_fns, sm_registries.taskQueuing.m_count};
}

uint64_t Manager::getFnRegistriesGeneration() { return sm_fnRegistriesGeneration; }

Manager::NodeFnTables Manager::getNodeFnTables()
{
    const Registries& r = sm_registries;
    return {{r.initNodeInstance.m_fns, r.initNodeInstance.m_count},
            {r.staticMemReqs.m_fns, r.staticMemReqs.m_count},
            {r.deleteNodeInstance.m_fns, r.deleteNodeInstance.m_count},
            {r.updateConnections.m_fns, r.updateConnections.m_count},
            {r.hasQueuingForSemantic.m_fns, r.hasQueuingForSemantic.m_count}};
}

Manager::FnTable<ImmediateTaskFn> Manager::getImmediateTaskTable()
{
    return {sm_registries.immediate.m_fns, sm_registries.immediate.m_count};
}

// Returns false only when the table is full. A type registered twice takes a second entry, but
// lookups go on finding the first.
bool Manager::registerNodeInitDataType(uint16_t typeId, NodeInitDataLocateFn locateFn,
                                       NodeInitDataDislocateFn dislocateFn)
{
    if (sm_registries.numNodeInitData >= kMaxNodeInitDataTypes)
        return false;
    sm_registries.nodeInitData[sm_registries.numNodeInitData++] = {locateFn, dislocateFn, typeId};
    return true;
}

NodeInitDataLocateFn Manager::getNodeInitDataLocateFn(uint16_t typeId)
{
    const NodeInitDataRegistryEntry* e = findNodeInitData(typeId);
    return e ? e->m_locateFn : nullptr;
}

NodeInitDataDislocateFn Manager::getNodeInitDataDislocateFn(uint16_t typeId)
{
    const NodeInitDataRegistryEntry* e = findNodeInitData(typeId);
    return e ? e->m_dislocateFn : nullptr;
}

bool Manager::registerAttrDataType(uint16_t typeId, AttribLocateFn locateFn, AttribDislocateFn dislocateFn,
                                   AttribRelocateFn relocateFn, AttribCreateFn createFn, AttribCopyFn copyFn,
                                   AttribOutputFn)
{
    if (sm_registries.numAttrData >= kMaxAttrDataTypes)
        return false;
    // The direct table stores index + 1 in a byte, with 0 kept for an unregistered type.
    static_assert(Manager::kMaxAttrDataTypes < 256, "an entry's index + 1 must fit the direct table's bytes");
    // The third type registered, for example, has index 2 and stores 3. A slot already filled is
    // left alone, so the first registration keeps the type.
    if (typeId < Registries::kDirectAttrTypes && !sm_registries.attrSlotByType[typeId])
        sm_registries.attrSlotByType[typeId] = uint8_t(sm_registries.numAttrData + 1);
    // Filled by position, and the order is not that of the parameters: copy comes before relocate
    // and create here.
    sm_registries.attrData[sm_registries.numAttrData++] = {locateFn, dislocateFn, copyFn, relocateFn, createFn, typeId};
    return true;
}

AttribTypeTable Manager::getAttrTable() { return attrTable(); }

// This and the four getters below give nullptr for an unregistered type, but also when the type
// was registered with a null function, so nullptr alone does not prove that a type is unknown.
AttribLocateFn Manager::getAttribLocateFn(uint16_t typeId)
{
    const AttrDataRegistryEntry* e = findAttr(typeId);
    return e ? e->m_locateFn : nullptr;
}
AttribDislocateFn Manager::getAttribDislocateFn(uint16_t typeId)
{
    const AttrDataRegistryEntry* e = findAttr(typeId);
    return e ? e->m_dislocateFn : nullptr;
}
AttribRelocateFn Manager::getAttribRelocateFn(uint16_t typeId)
{
    const AttrDataRegistryEntry* e = findAttr(typeId);
    return e ? e->m_relocateFn : nullptr;
}
AttribCopyFn Manager::getAttribCopyFn(uint16_t typeId)
{
    const AttrDataRegistryEntry* e = findAttr(typeId);
    return e ? e->m_copyFn : nullptr;
}
AttribCreateFn Manager::getAttribCreateFn(uint16_t typeId)
{
    const AttrDataRegistryEntry* e = findAttr(typeId);
    return e ? e->m_createFn : nullptr;
}

bool Manager::registerTransitCondType(uint32_t typeId, TransitCondDefLocateFn defLocateFn,
                                      TransitCondDefDislocateFn defDislocateFn, TransitCondRelocateFn relocateFn,
                                      TransitCondMemReqsFn memReqsFn, TransitCondInitFn initFn,
                                      TransitCondUpdateFn updateFn, TransitCondQueueDepsFn queueDepsFn,
                                      TransitCondResetFn resetFn)
{
    if (sm_registries.numTransitConds >= kMaxTransitCondTypes)
        return false;
    // Filled by position: the functions used on a running condition come first and the locating
    // ones after them, the reverse of the parameters. A new parameter has to be put in the right
    // place in both.
    sm_registries.transitConds[sm_registries.numTransitConds++] = {
        memReqsFn, initFn, updateFn, queueDepsFn, resetFn, defLocateFn, defDislocateFn, relocateFn, typeId};
    return true;
}

const Manager::TransitCondRegistryEntry* Manager::getTransitCondRegistryEntry(uint32_t typeId)
{
    for (uint32_t i = 0; i < sm_registries.numTransitConds; ++i)
        if (sm_registries.transitConds[i].m_typeId == typeId)
            return &sm_registries.transitConds[i];
    return nullptr;
}

// Returns the entry's index, counted from 0, unlike the function registries whose ids start at 1.
// A full table gives kInvalidId.
uint32_t Manager::registerAnimationFormat(const char* name, uint32_t formatType, AnimLocateFn locateFn,
                                          AnimDislocateFn dislocateFn, TaskQueuingFn sampleTransformsFn,
                                          TaskQueuingFn trajectoryDeltaFn)
{
    if (sm_registries.numFormats >= kMaxAnimationFormats)
        return kInvalidId;
    AnimationFormatRegistryEntry& e = sm_registries.formats[sm_registries.numFormats];
    // A null name is stored as an empty one, and a name too long for the field is cut. Lookup
    // compares whole strings, so a name must fit to be found again.
    std::snprintf(e.m_name, sizeof(e.m_name), "%s", name ? name : "");
    e.m_formatType = formatType;
    e.m_locateFn = locateFn;
    e.m_dislocateFn = dislocateFn;
    e.m_sampleTransformsQueuingFn = sampleTransformsFn;
    e.m_trajectoryDeltaQueuingFn = trajectoryDeltaFn;
    return sm_registries.numFormats++;
}

uint32_t Manager::getNumAnimationFormatRegistryEntries() { return sm_registries.numFormats; }

const Manager::AnimationFormatRegistryEntry* Manager::getAnimationFormatRegistryEntry(uint32_t index)
{
    return index < sm_registries.numFormats ? &sm_registries.formats[index] : nullptr;
}

// Gives the first entry of that type. On false, index is left as the caller had it.
bool Manager::findAnimationFormatRegistryEntryIndex(uint32_t formatType, uint32_t& index)
{
    for (uint32_t i = 0; i < sm_registries.numFormats; ++i) {
        if (sm_registries.formats[i].m_formatType == formatType) {
            index = i;
            return true;
        }
    }
    return false;
}

// A null name finds nothing, even though an entry registered without a name holds an empty string.
bool Manager::findAnimationFormatRegistryEntryIndex(const char* name, uint32_t& index)
{
    if (!name)
        return false;
    for (uint32_t i = 0; i < sm_registries.numFormats; ++i) {
        if (std::strcmp(sm_registries.formats[i].m_name, name) == 0) {
            index = i;
            return true;
        }
    }
    return false;
}

const Manager::AnimationFormatRegistryEntry* Manager::findAnimationFormatRegistryEntry(uint32_t formatType)
{
    uint32_t i = 0;
    return findAnimationFormatRegistryEntryIndex(formatType, i) ? &sm_registries.formats[i] : nullptr;
}

const Manager::AnimationFormatRegistryEntry* Manager::findAnimationFormatRegistryEntry(const char* name)
{
    uint32_t i = 0;
    return findAnimationFormatRegistryEntryIndex(name, i) ? &sm_registries.formats[i] : nullptr;
}

// Finds an entry by id, through the memo when it can and otherwise by walking the list. A caller
// that asks for the predecessor gets the walk each time, because the memo knows only the entry.
// Misses are not remembered, so asking again for an unknown id walks the whole list again.
Manager::ObjectRegistryEntry* Manager::FindRegEntryFromID(int32_t objectId, ObjectRegistryEntry** previous)
{
    std::atomic<uint64_t>& slot = sm_idMemo[idMemoSlot(objectId)];
    if (!previous && sm_objectPool) {
        const uint64_t memo = slot.load(std::memory_order_relaxed);
        // The high half of a memo is the generation and the low half the pool index: entry 9 found
        // in generation 5 is stored as 0x0000000500000009.
        if (uint32_t(memo >> 32) == sm_registryGeneration) {
            ObjectRegistryEntry* e = &sm_objectPool->m_entries[uint32_t(memo)];
            // Many ids share a slot, so a current memo may belong to another id; the walk below
            // then takes the slot over.
            if (e->m_objectId == objectId)
                return e;
        }
    }
    ObjectRegistryEntry* prev = &sm_objRegistry;
    for (ObjectRegistryEntry* e = sm_objRegistry.m_next; e; prev = e, e = e->m_next) {
        if (e->m_objectId == objectId) {
            if (previous)
                *previous = prev;
            else
                slot.store(uint64_t(sm_registryGeneration) << 32 | uint64_t(e - sm_objectPool->m_entries),
                           std::memory_order_relaxed);
            return e;
        }
    }
    return nullptr;
}

// Walks the list in the order of registration. An object registered under several ids is found
// under the earliest one still listed, and a null pointer finds an entry registered with a null
// object.
Manager::ObjectRegistryEntry* Manager::FindRegEntryFromPtr(const void* object, ObjectRegistryEntry** previous)
{
    ObjectRegistryEntry* prev = &sm_objRegistry;
    for (ObjectRegistryEntry* e = sm_objRegistry.m_next; e; prev = e, e = e->m_next) {
        if (e->m_object == object) {
            if (previous)
                *previous = prev;
            return e;
        }
    }
    return nullptr;
}

// Fails without a pool, with a full pool or when the id is taken. The entry starts with a
// reference count of 0, where countObject starts with 1. The generation stays, as a new entry
// cannot make a stored memo wrong.
bool Manager::registerObject(void* object, uint32_t assetType, int32_t objectId)
{
    if (!sm_objectPool || sm_objectPool->m_numFree == 0)
        return false;
    // One walk finds a registration of the id or the list's end.
    ObjectRegistryEntry* tail = &sm_objRegistry;
    for (ObjectRegistryEntry* at = sm_objRegistry.m_next; at; tail = at, at = at->m_next)
        if (at->m_objectId == objectId)
            return false;
    ObjectRegistryEntry* e = sm_objectPool->m_freeStack[--sm_objectPool->m_numFree];
    *e = {objectId, assetType, object, 0, nullptr};
    tail->m_next = e;
    return true;
}

namespace {
// Takes e out of the list and puts it back on the free stack. prev must be the entry directly
// before it, as the Find functions return it. Neither the reference count nor the object is looked
// at, so whoever unregisters decides whether that is due.
bool unlink(Manager::ObjectRegistryEntry* e, Manager::ObjectRegistryEntry* prev)
{
    if (!e)
        return false;
    prev->m_next = e->m_next;
    e->m_next = nullptr;
    sm_objectPool->m_freeStack[sm_objectPool->m_numFree++] = e;
    // The entry may be handed to another object next, so memos that point at it must stop
    // matching.
    registryChanged();
    return true;
}
} // namespace

bool Manager::unregisterObject(int32_t objectId)
{
    ObjectRegistryEntry* prev = nullptr;
    ObjectRegistryEntry* e = FindRegEntryFromID(objectId, &prev);
    return unlink(e, prev);
}

// Removes one registration only: an object listed under ids 4 and then 7 is still registered as 7
// after the first call.
bool Manager::unregisterObject(const void* object)
{
    ObjectRegistryEntry* prev = nullptr;
    ObjectRegistryEntry* e = FindRegEntryFromPtr(object, &prev);
    return unlink(e, prev);
}

bool Manager::objectIsRegistered(int32_t objectId) { return FindRegEntryFromID(objectId, nullptr) != nullptr; }

// An unknown id and an id registered with a null object both give nullptr; objectIsRegistered
// tells them apart.
void* Manager::getObjectPtrFromObjectID(int32_t objectId)
{
    ObjectRegistryEntry* e = FindRegEntryFromID(objectId, nullptr);
    return e ? e->m_object : nullptr;
}

uint32_t Manager::getRegisteredObjectType(int32_t objectId)
{
    ObjectRegistryEntry* e = FindRegEntryFromID(objectId, nullptr);
    return e ? e->m_assetType : kInvalidId;
}

// A pointer looked up earlier is still that id's entry while this number stays the same. Additions
// do not move it, so a remembered miss may have become a hit.
uint32_t Manager::getRegistryGeneration() { return sm_registryGeneration; }

// One lookup for both questions; a wrong type gives nullptr just as an unknown id does.
void* Manager::getObjectOfType(int32_t objectId, uint32_t assetType)
{
    ObjectRegistryEntry* e = FindRegEntryFromID(objectId, nullptr);
    return e && e->m_assetType == assetType ? e->m_object : nullptr;
}

uint32_t Manager::getAssetTypeFromObjectPtr(const void* object)
{
    ObjectRegistryEntry* e = FindRegEntryFromPtr(object, nullptr);
    return e ? e->m_assetType : kInvalidId;
}

int32_t Manager::getObjectIDFromObjectPtr(const void* object)
{
    ObjectRegistryEntry* e = FindRegEntryFromPtr(object, nullptr);
    return e ? e->m_objectId : -1;
}

namespace {
// A delta of 0 reads the count. Reaching 0 does not unregister anything. Counts are not held at 0,
// so decrements must be paired with increments, or a count of -1 looks like the answer for a
// missing entry.
int32_t addRef(Manager::ObjectRegistryEntry* e, int32_t delta)
{
    if (!e)
        return -1;
    e->m_refCount += delta;
    return e->m_refCount;
}
} // namespace

int32_t Manager::incObjectRefCount(int32_t objectId) { return addRef(FindRegEntryFromID(objectId, nullptr), 1); }
int32_t Manager::incObjectRefCount(const void* object) { return addRef(FindRegEntryFromPtr(object, nullptr), 1); }
int32_t Manager::decObjectRefCount(int32_t objectId) { return addRef(FindRegEntryFromID(objectId, nullptr), -1); }
int32_t Manager::decObjectRefCount(const void* object) { return addRef(FindRegEntryFromPtr(object, nullptr), -1); }
int32_t Manager::getObjectRefCount(int32_t objectId) { return addRef(FindRegEntryFromID(objectId, nullptr), 0); }
int32_t Manager::getObjectRefCount(const void* object) { return addRef(FindRegEntryFromPtr(object, nullptr), 0); }

// Adds a reference to the object under this id, or registers the one given with a count of 1, in a
// single walk. The result may be a different object from the one passed in, when the id was taken
// already; the caller has to go on with the returned one. The asset type of an existing entry is
// not compared.
void* Manager::countObject(void* object, uint32_t assetType, int32_t objectId)
{
    if (!sm_objectPool)
        return nullptr;
    ObjectRegistryEntry* tail = &sm_objRegistry;
    for (ObjectRegistryEntry* e = sm_objRegistry.m_next; e; tail = e, e = e->m_next)
        if (e->m_objectId == objectId) {
            // An entry without an object gives nullptr, and its count stays as it was.
            if (!e->m_object)
                return nullptr;
            ++e->m_refCount;
            return e->m_object;
        }
    // Checked after the search, so an id already listed can be counted even when the pool is full.
    if (sm_objectPool->m_numFree == 0)
        return nullptr;
    ObjectRegistryEntry* e = sm_objectPool->m_freeStack[--sm_objectPool->m_numFree];
    *e = {objectId, assetType, object, 1, nullptr};
    tail->m_next = e;
    return object;
}

// Hands back the object together with the lowered count, so that a caller who sees 0 knows what to
// release. The entry stays listed until it is unregistered. An unknown id gives -1 and a null
// object.
int32_t Manager::uncountObject(int32_t objectId, void*& object)
{
    ObjectRegistryEntry* e = FindRegEntryFromID(objectId, nullptr);
    object = e ? e->m_object : nullptr;
    return addRef(e, -1);
}

uint32_t Manager::countObjectsWithin(const void* begin, size_t size)
{
    const auto first = reinterpret_cast<uintptr_t>(begin);
    uint32_t n = 0;
    // The subtraction is unsigned, so one comparison covers both ends: with begin 1000 and size
    // 100, address 1099 gives 99 and counts, 1100 gives 100 and does not, and 990 wraps round to a
    // huge value.
    for (const ObjectRegistryEntry* e = sm_objRegistry.m_next; e; e = e->m_next)
        if (e->m_object && reinterpret_cast<uintptr_t>(e->m_object) - first < size)
            ++n;
    return n;
}

// Derived from the free stack, so no separate count has to be kept in step.
uint32_t Manager::getNumRegisteredObjects()
{
    return sm_objectPool ? sm_objectPool->m_capacity - sm_objectPool->m_numFree : 0;
}

} // namespace KX
