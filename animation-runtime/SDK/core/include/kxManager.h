// The runtime's process-wide registries: node functions (by 1-based id in
// registration order), node-init-data, attribute and transition-condition
// types (by explicit type id), clip formats (by name, type or index), the
// located asset records (by object id) and the clip loader callbacks.
//
// Stored records name functions by registry id and other records by object
// id; the registries turn those numbers into behaviour at run time. Nothing
// here locks: registration happens once, at start-up, on one thread.
#pragma once

#include "QVMemory.h"

#include <cstdint>

namespace QVP {
class MemoryAllocator;
}

namespace KX {

class NodeDef;
class NetworkDef;
class Network;
class TaskQueue;
struct Task;
struct TaskParameter;
struct Dependencies;
struct NodeInitData;
class NodeInitDataArray;
struct AttribData;
struct AttribDataHandle;
struct AttribAddress;
class AnimSourceBase;
struct TransitConditionDef;
struct TransitCondition;
struct AttribTypeTable;

using TaskQueuingFn = Task* (*)(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* parentTask,
                                TaskParameter* parentParam);
using ImmediateTaskFn = AttribData* (*)(NodeDef* node, Network* net, uint16_t lifespan);
using InitNodeInstanceFn = void (*)(NodeDef* node, Network* net, QVP::Memory::Resource& resource);
using GetNodeInstanceStaticMemReqsFn = QVP::Memory::Format (*)(NodeDef* node, NetworkDef* netDef);
using DeleteNodeInstanceFn = void (*)(const NodeDef* node, Network* net, uint16_t nodeId);
using UpdateNodeConnectionsFn = uint16_t (*)(NodeDef* node, Network* net, NodeInitDataArray* initData);
using NodeHasQueuingFunctionForSemanticFn = uint16_t (*)(bool flag, uint16_t semantic, NodeDef* node, Network* net);

// Locate functions are given the number of bytes they may read and refuse
// (false) a record that points outside them.
using NodeInitDataLocateFn = bool (*)(NodeInitData* data, uint32_t size);
using NodeInitDataDislocateFn = bool (*)(NodeInitData* data);

using AttribLocateFn = bool (*)(AttribData* data, uint32_t size);
using AttribDislocateFn = bool (*)(AttribData* data);
using AttribCopyFn = bool (*)(const AttribData* source, AttribData* dest);
using AttribRelocateFn = bool (*)(AttribData* data);
using AttribCreateFn = AttribDataHandle (*)(QVP::MemoryAllocator* allocator);
using AttribOutputFn = void (*)(AttribData* data, QVP::MemoryAllocator* allocator);

using TransitCondMemReqsFn = QVP::Memory::Format (*)(const TransitConditionDef* def);
using TransitCondInitFn = TransitCondition* (*)(const TransitConditionDef* def, QVP::Memory::Resource& resource,
                                                Network* net);
using TransitCondUpdateFn = uint32_t (*)(TransitCondition* cond, const TransitConditionDef* def, Network* net);
using TransitCondQueueDepsFn = uint32_t (*)(TransitCondition* cond, const TransitConditionDef* def, Network* net,
                                            uint32_t capacity, AttribAddress* out);
using TransitCondResetFn = void (*)(TransitCondition* cond, const TransitConditionDef* def);
using TransitCondDefLocateFn = bool (*)(TransitConditionDef* def, uint32_t size);
using TransitCondDefDislocateFn = bool (*)(TransitConditionDef* def);
using TransitCondRelocateFn = bool (*)(TransitCondition* cond);

using AnimLocateFn = bool (*)(AnimSourceBase* source, uint32_t size);
using AnimDislocateFn = void (*)(AnimSourceBase* source);

using RequestAnimFn = AnimSourceBase* (*)(uint32_t animId, void* userData);
using ReleaseAnimFn = void (*)(uint32_t animId, AnimSourceBase* source, void* userData);

class Manager {
public:
    enum AssetType : uint32_t {
        kAsset_NetworkDef = 0,
        kAsset_Rig = 1,
        kAsset_RigToAnimMap = 2,
        kAsset_EventTrackDiscrete = 3,
        kAsset_EventTrackDuration = 4,
        kAsset_EventTrackCurve = 5,
        kAsset_CharacterControllerDef = 7,
        kAsset_AnimIdToFileNameLookup = 8,
    };

    static constexpr uint32_t kInvalidId = 0xFFFFFFFF;
    static constexpr uint32_t kMaxTaskQueuingFns = 1024;
    static constexpr uint32_t kMaxImmediateTasks = 1024;
    static constexpr uint32_t kMaxNodeFns = 256; // each of the five other node function registries
    static constexpr uint32_t kMaxNodeInitDataTypes = 16;
    static constexpr uint32_t kMaxAttrDataTypes = 128;
    static constexpr uint32_t kMaxTransitCondTypes = 256;
    static constexpr uint32_t kMaxAnimationFormats = 16;
    static constexpr uint32_t kMaxRegisteredObjects = 4096;
    static constexpr uint32_t kFormatNameSize = 16; // 15 characters and the terminating zero

    struct NodeInitDataRegistryEntry {
        NodeInitDataLocateFn m_locateFn;
        NodeInitDataDislocateFn m_dislocateFn;
        uint16_t m_typeId;
    };

    struct AttrDataRegistryEntry {
        AttribLocateFn m_locateFn;
        AttribDislocateFn m_dislocateFn;
        AttribCopyFn m_copyFn;
        AttribRelocateFn m_relocateFn;
        AttribCreateFn m_createFn;
        uint16_t m_typeId;
    };

    struct TransitCondRegistryEntry {
        TransitCondMemReqsFn m_memReqsFn;
        TransitCondInitFn m_initFn;
        TransitCondUpdateFn m_updateFn;
        TransitCondQueueDepsFn m_queueDepsFn;
        TransitCondResetFn m_resetFn;
        TransitCondDefLocateFn m_defLocateFn;
        TransitCondDefDislocateFn m_defDislocateFn;
        TransitCondRelocateFn m_relocateFn;
        uint32_t m_typeId;
    };

    struct AnimationFormatRegistryEntry {
        char m_name[kFormatNameSize];
        uint32_t m_formatType;
        AnimLocateFn m_locateFn;
        AnimDislocateFn m_dislocateFn;
        TaskQueuingFn m_sampleTransformsQueuingFn;
        TaskQueuingFn m_trajectoryDeltaQueuingFn;
    };

    struct ObjectRegistryEntry {
        int32_t m_objectId;
        uint32_t m_assetType;
        void* m_object;
        int32_t m_refCount;
        ObjectRegistryEntry* m_next;
    };

    // Starts the memory system with config (the C library when null) and
    // allocates the object registry's pool. False, with the memory system
    // shut down again, when the pool cannot be allocated or the runtime is
    // already started. The callbacks may be null and set later.
    [[nodiscard]] static bool initKalvexLib(const QVP::Memory::Config* config, RequestAnimFn requestFn,
                                            ReleaseAnimFn releaseFn);
    // Frees the object pool, empties every registry (a later initKalvexLib
    // starts from id 1 again) and shuts the memory system down. Records still
    // registered are forgotten, not dislocated.
    [[nodiscard]] static bool termKalvexLib();
    [[nodiscard]] static bool isInitialised();

    static void initAnimFileHandlingFunctions(RequestAnimFn requestFn, ReleaseAnimFn releaseFn);
    // Null when no request callback is set.
    static AnimSourceBase* requestAnimation(uint32_t animId, void* userData);
    static void releaseAnimation(uint32_t animId, AnimSourceBase* source, void* userData);

    // Node function registries. register* returns the new 1-based id, or 0
    // when the registry is full (nothing is stored). get*(id) is null for 0
    // and for ids never issued; get*ID(fn) is kInvalidId for a function never
    // registered. The first registration of a function wins.
    static uint32_t registerTaskQueuingFn(TaskQueuingFn fn);
    static TaskQueuingFn getTaskQueuingFn(uint32_t id);
    // A registry's functions as they stand, for a caller that resolves many
    // ids at once: fn(id) answers what get*(id) does, without a call per id.
    // Valid until the registry changes (a registration, the runtime's end).
    template <typename Fn> struct FnTable {
        const Fn* fns = nullptr;
        uint32_t count = 0;
        Fn fn(uint32_t id) const { return id - 1u < count ? fns[id - 1u] : nullptr; }
    };
    static FnTable<TaskQueuingFn> getTaskQueuingFnTable();
    static FnTable<ImmediateTaskFn> getImmediateTaskTable();
    // The five node-function registries the same way, for the definition
    // check, which asks each node for one of each.
    struct NodeFnTables {
        FnTable<InitNodeInstanceFn> initInstance;
        FnTable<GetNodeInstanceStaticMemReqsFn> staticMemReqs;
        FnTable<DeleteNodeInstanceFn> deleteInstance;
        FnTable<UpdateNodeConnectionsFn> updateConnections;
        FnTable<NodeHasQueuingFunctionForSemanticFn> hasQueuing;
    };
    static NodeFnTables getNodeFnTables();
    // Moves on with every registration in the function registries and every
    // reset of them: what a caller worked out from the tables above holds
    // while this answers the same.
    static uint64_t getFnRegistriesGeneration();
    static uint32_t getTaskQueuingFnID(TaskQueuingFn fn);
    static uint32_t registerImmediateTask(ImmediateTaskFn fn);
    static ImmediateTaskFn getImmediateTask(uint32_t id);
    static uint32_t getImmediateTaskID(ImmediateTaskFn fn);
    static uint32_t registerInitNodeInstanceFn(InitNodeInstanceFn fn);
    static InitNodeInstanceFn getInitNodeInstanceFn(uint32_t id);
    static uint32_t getInitNodeInstanceFnID(InitNodeInstanceFn fn);
    static uint32_t registerGetNodeInstanceStaticMemReqsFn(GetNodeInstanceStaticMemReqsFn fn);
    static GetNodeInstanceStaticMemReqsFn getGetNodeInstanceStaticMemReqsFn(uint32_t id);
    static uint32_t getGetNodeInstanceStaticMemReqsFnID(GetNodeInstanceStaticMemReqsFn fn);
    static uint32_t registerDeleteNodeInstanceFn(DeleteNodeInstanceFn fn);
    static DeleteNodeInstanceFn getDeleteNodeInstanceFn(uint32_t id);
    static uint32_t getDeleteNodeInstanceFnID(DeleteNodeInstanceFn fn);
    static uint32_t registerUpdateNodeConnectionsFn(UpdateNodeConnectionsFn fn);
    static UpdateNodeConnectionsFn getUpdateNodeConnectionsFn(uint32_t id);
    static uint32_t getUpdateNodeConnectionsFnID(UpdateNodeConnectionsFn fn);
    static uint32_t registerHasQueuingFunctionForSemanticFn(NodeHasQueuingFunctionForSemanticFn fn);
    static NodeHasQueuingFunctionForSemanticFn getHasQueuingFunctionForSemanticFn(uint32_t id);
    static uint32_t getHasQueuingFunctionForSemanticFnID(NodeHasQueuingFunctionForSemanticFn fn);

    // Type registries: false when full. Lookups answer the first entry with
    // the type id, null when none.
    [[nodiscard]] static bool registerNodeInitDataType(uint16_t typeId, NodeInitDataLocateFn locateFn,
                                                       NodeInitDataDislocateFn dislocateFn);
    static NodeInitDataLocateFn getNodeInitDataLocateFn(uint16_t typeId);
    static NodeInitDataDislocateFn getNodeInitDataDislocateFn(uint16_t typeId);

    // The seventh function is accepted for the callers' sake and not kept.
    [[nodiscard]] static bool registerAttrDataType(uint16_t typeId, AttribLocateFn locateFn,
                                                   AttribDislocateFn dislocateFn, AttribRelocateFn relocateFn,
                                                   AttribCreateFn createFn, AttribCopyFn copyFn,
                                                   AttribOutputFn outputFn = nullptr);
    static AttribLocateFn getAttribLocateFn(uint16_t typeId);
    static AttribDislocateFn getAttribDislocateFn(uint16_t typeId);
    // The attribute types as they stand (see AttribTypeTable).
    static AttribTypeTable getAttrTable();
    static AttribRelocateFn getAttribRelocateFn(uint16_t typeId);
    static AttribCopyFn getAttribCopyFn(uint16_t typeId);
    static AttribCreateFn getAttribCreateFn(uint16_t typeId);

    [[nodiscard]] static bool registerTransitCondType(uint32_t typeId, TransitCondDefLocateFn defLocateFn,
                                                      TransitCondDefDislocateFn defDislocateFn,
                                                      TransitCondRelocateFn relocateFn, TransitCondMemReqsFn memReqsFn,
                                                      TransitCondInitFn initFn, TransitCondUpdateFn updateFn,
                                                      TransitCondQueueDepsFn queueDepsFn, TransitCondResetFn resetFn);
    static const TransitCondRegistryEntry* getTransitCondRegistryEntry(uint32_t typeId);

    // The name is cut to 15 characters. Returns the 0-based index, or
    // kInvalidId when the registry is full. Repeats are not refused.
    static uint32_t registerAnimationFormat(const char* name, uint32_t formatType, AnimLocateFn locateFn,
                                            AnimDislocateFn dislocateFn, TaskQueuingFn sampleTransformsFn,
                                            TaskQueuingFn trajectoryDeltaFn);
    static uint32_t getNumAnimationFormatRegistryEntries();
    // Null for an index at or above the count.
    static const AnimationFormatRegistryEntry* getAnimationFormatRegistryEntry(uint32_t index);
    [[nodiscard]] static bool findAnimationFormatRegistryEntryIndex(uint32_t formatType, uint32_t& index);
    [[nodiscard]] static bool findAnimationFormatRegistryEntryIndex(const char* name, uint32_t& index);
    static const AnimationFormatRegistryEntry* findAnimationFormatRegistryEntry(uint32_t formatType);
    static const AnimationFormatRegistryEntry* findAnimationFormatRegistryEntry(const char* name);

    // Object registry. registerObject is false for a repeated id, when the
    // pool is full or before initKalvexLib.
    [[nodiscard]] static bool registerObject(void* object, uint32_t assetType, int32_t objectId);
    [[nodiscard]] static bool unregisterObject(int32_t objectId);
    [[nodiscard]] static bool unregisterObject(const void* object);
    [[nodiscard]] static bool objectIsRegistered(int32_t objectId);
    static void* getObjectPtrFromObjectID(int32_t objectId);
    // kInvalidId / -1 for objects not registered.
    static uint32_t getRegisteredObjectType(int32_t objectId);
    // The object registered under the id when it is of the asset type; null
    // otherwise. One registry walk where the type check and the look-up
    // would take two.
    static void* getObjectOfType(int32_t objectId, uint32_t assetType);
    // Moves on at every removal from the registry (and at its start and
    // end), never at an addition: an object found under an id is still
    // registered under it while the generation stays the same.
    static uint32_t getRegistryGeneration();
    static uint32_t getAssetTypeFromObjectPtr(const void* object);
    static int32_t getObjectIDFromObjectPtr(const void* object);
    // The new count; -1 when not registered. There is no floor at 0.
    static int32_t incObjectRefCount(int32_t objectId);
    static int32_t incObjectRefCount(const void* object);
    static int32_t decObjectRefCount(int32_t objectId);
    static int32_t decObjectRefCount(const void* object);
    static int32_t getObjectRefCount(int32_t objectId);
    static int32_t getObjectRefCount(const void* object);
    // A loader's count in one registry walk: the object registered under
    // the id counted once more, or, the id being free, `object` registered
    // under it (at the end, as registerObject) with a count of 1. The object
    // now counted; null (nothing changed) when the id's entry holds no
    // object, the pool is full or before initKalvexLib.
    static void* countObject(void* object, uint32_t assetType, int32_t objectId);
    // One count less on the id's entry in one walk: the count left (-1, and
    // `object` null, when the id is not registered) and the object.
    static int32_t uncountObject(int32_t objectId, void*& object);
    // How many registered objects start inside the `size` bytes from
    // `begin`, in one registry walk: what a loader's block still holds for
    // others once its own counts are taken back.
    static uint32_t countObjectsWithin(const void* begin, size_t size);
    static ObjectRegistryEntry* FindRegEntryFromID(int32_t objectId, ObjectRegistryEntry** previous);
    static ObjectRegistryEntry* FindRegEntryFromPtr(const void* object, ObjectRegistryEntry** previous);
    static uint32_t getNumRegisteredObjects();
};

// The attribute types as they stand, for a caller that asks for many
// attributes' functions at once (locating a definition asks once per
// attribute): find(type) answers the entry Manager's get*Fn(type) read,
// without a call per attribute. Valid until the registry changes.
struct AttribTypeTable {
    static constexpr uint32_t kDirectTypes = 256;
    const uint8_t* slotByType = nullptr; // kDirectTypes entries: index + 1, 0 for none
    const Manager::AttrDataRegistryEntry* entries = nullptr;
    uint32_t count = 0;
    const Manager::AttrDataRegistryEntry* find(uint16_t typeId) const
    {
        if (typeId < kDirectTypes) {
            const uint32_t slot = slotByType[typeId];
            return slot ? &entries[slot - 1] : nullptr;
        }
        for (uint32_t i = 0; i < count; ++i)
            if (entries[i].m_typeId == typeId)
                return &entries[i];
        return nullptr;
    }
    AttribLocateFn locateFn(uint16_t typeId) const
    {
        const Manager::AttrDataRegistryEntry* e = find(typeId);
        return e ? e->m_locateFn : nullptr;
    }
    AttribDislocateFn dislocateFn(uint16_t typeId) const
    {
        const Manager::AttrDataRegistryEntry* e = find(typeId);
        return e ? e->m_dislocateFn : nullptr;
    }
};

} // namespace KX
