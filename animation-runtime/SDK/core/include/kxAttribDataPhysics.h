// The physics and character-controller attribute types. The character
// controller and physics rig attributes hold one pointer each and exist only
// at run time (node 0 files them); the definition types name the physics rig
// and controller definitions by registered object id and hold the
// animation-to-physics map in their own block; the physics node's set-up and
// the grouper's state have the layouts the node library reads.
#pragma once

#include "kxAttribDataArrays.h"
#include "kxAttribDataFixed.h"
#include "kxAttribDataTransformBuffer.h"

namespace KX {

class CharacterController;
class PhysicsRig;

// One pointer to an object the host owns; 32 bytes. Node 0 files these at
// run time; a copy stored in a definition is never read: locate and
// dislocate leave the pointer null, since stored bytes hold no pointers.
template <typename T, typename Obj, uint16_t TypeId> struct AttribDataPointer : AttribDataFixed<T, TypeId> {
    Obj* m_object;
    uint8_t m_pad[8];

    [[nodiscard]] static T* init(QVP::Memory::Resource& r, Obj* object, uint16_t refCount)
    {
        T* a = T::place(r, refCount);
        if (a)
            a->m_object = object;
        return a;
    }
    // Null when the allocator has no memory.
    [[nodiscard]] static T* create(QVP::MemoryAllocator* allocator, Obj* object, uint16_t refCount)
    {
        return AttribDataFixed<T, TypeId>::createBy(
            allocator, [&](QVP::Memory::Resource& r) { return init(r, object, refCount); });
    }
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size)
    {
        if (!AttribDataFixed<T, TypeId>::locate(data, size))
            return false;
        static_cast<T*>(data)->m_object = nullptr;
        return true;
    }
    [[nodiscard]] static bool dislocate(AttribData* data)
    {
        if (!data)
            return false;
        static_cast<T*>(data)->m_object = nullptr;
        return true;
    }
};

struct alignas(16) AttribDataCharacterController
    : AttribDataPointer<AttribDataCharacterController, CharacterController, ATTRIB_TYPE_CHARACTER_CONTROLLER> {
    CharacterController* getCharacterController() const { return m_object; }
};
struct alignas(16) AttribDataPhysicsRig : AttribDataPointer<AttribDataPhysicsRig, PhysicsRig, ATTRIB_TYPE_PHYSICS_RIG> {
    PhysicsRig* getPhysicsRig() const { return m_object; }
};
static_assert(sizeof(AttribDataCharacterController) == 32 && sizeof(AttribDataPhysicsRig) == 32);

// The physics rig definition, by registered object id (the stored and the
// located form alike). This runtime has no physics record kind of its own,
// so an id that is not registered simply gives no definition.
struct alignas(16) AttribDataPhysicsRigDef : AttribDataFixed<AttribDataPhysicsRigDef, ATTRIB_TYPE_PHYSICS_RIG_DEF> {
    int32_t m_physicsRigDefId;
    uint8_t m_pad[12];

    // The object registered under the id; null when none is.
    const void* getPhysicsRigDef() const;
    [[nodiscard]] static AttribDataPhysicsRigDef* init(QVP::Memory::Resource& r, int32_t physicsRigDefId,
                                                       uint16_t refCount);
};
static_assert(sizeof(AttribDataPhysicsRigDef) == 32);

struct SampleCharacterController;

// The character controller definition, by registered object id; 0 for none.
struct alignas(16) AttribDataCharacterControllerDef
    : AttribDataFixed<AttribDataCharacterControllerDef, ATTRIB_TYPE_CHARACTER_CONTROLLER_DEF> {
    int32_t m_characterControllerDefId;
    uint8_t m_pad[12];

    // Null for id 0 and for an id not registered as a controller definition.
    const SampleCharacterController* getCharacterControllerDef() const;
    [[nodiscard]] static AttribDataCharacterControllerDef* init(QVP::Memory::Resource& r, int32_t controllerDefId,
                                                                uint16_t refCount);
    // False also when the id is registered as another kind of record; an
    // id not registered (yet) is kept and gives no definition.
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size);
};
static_assert(sizeof(AttribDataCharacterControllerDef) == 32);

// Which physics part each animation channel drives and back, as stored:
// three offsets from the record itself (never pointers) and two counts.
// The record lies on a 16-byte boundary; its arrays follow it.
struct AnimToPhysicsMap {
    static constexpr uint32_t kRecordSize = 20;

    uint32_t m_physicsToAnim; // int32 per physics part: animation channel, -1 none
    int32_t m_numPhysicsParts;
    uint32_t m_animToPhysics; // int32 per animation channel: physics part, -1 none
    int32_t m_numAnimChannels;
    uint32_t m_bonesFilter; // an embedded float array, one value per animation channel

    // -1 outside the arrays.
    int32_t getAnimIndexFromPhysicsIndex(int32_t physicsIndex) const;
    int32_t getPhysicsIndexFromAnimIndex(int32_t animIndex) const;
    // False when either index lies outside its array.
    [[nodiscard]] bool makeMappingBetweenPhysicsAndAnim(int32_t physicsIndex, int32_t animIndex);
    // 1 for a channel without a physics part, else 0.
    void initializeBonesFilter();
    const AttribDataFloatArray* getBonesFilter() const;

    int32_t* physicsToAnim() { return reinterpret_cast<int32_t*>(base() + m_physicsToAnim); }
    int32_t* animToPhysics() { return reinterpret_cast<int32_t*>(base() + m_animToPhysics); }
    const int32_t* physicsToAnim() const { return reinterpret_cast<const int32_t*>(base() + m_physicsToAnim); }
    const int32_t* animToPhysics() const { return reinterpret_cast<const int32_t*>(base() + m_animToPhysics); }

private:
    uint8_t* base() { return reinterpret_cast<uint8_t*>(this); }
    const uint8_t* base() const { return reinterpret_cast<const uint8_t*>(this); }
};
static_assert(sizeof(AnimToPhysicsMap) == AnimToPhysicsMap::kRecordSize);

// The animation-to-physics map of one animation set: the 32-byte attribute,
// the map record at byte 32 (its offset stored at 16), the record's two
// index arrays, then the bones filter.
struct alignas(16) AttribDataAnimToPhysicsMap : AttribData {
    static constexpr uint16_t sm_type = ATTRIB_TYPE_ANIM_TO_PHYSICS_MAP;
    static constexpr uint32_t kFixedSize = 32;

    uint32_t m_animToPhysicsMap; // from the attribute
    uint8_t m_pad[12];

    AnimToPhysicsMap* getAnimToPhysicsMap()
    {
        return reinterpret_cast<AnimToPhysicsMap*>(bytes() + m_animToPhysicsMap);
    }
    const AnimToPhysicsMap* getAnimToPhysicsMap() const
    {
        return reinterpret_cast<const AnimToPhysicsMap*>(bytes() + m_animToPhysicsMap);
    }

    // Format(0, 16) when the counts do not fit 32 bits.
    static QVP::Memory::Format getMemoryRequirements(uint32_t numAnimChannels, uint32_t numPhysicsParts);
    // Every index -1 and every filter value 1: the map of a rig to a
    // physics rig without parts. Null when the resource has no room.
    [[nodiscard]] static AttribDataAnimToPhysicsMap* init(QVP::Memory::Resource& resource, uint32_t numAnimChannels,
                                                          uint32_t numPhysicsParts, uint16_t refCount);
    // False when the record, an array or the filter lies outside size
    // bytes, a count is negative, the filter's count is not the channel
    // count, or an index names no channel or part.
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size);
    [[nodiscard]] static bool dislocate(AttribData* data) { return data != nullptr; }
};
static_assert(sizeof(AttribDataAnimToPhysicsMap) == AttribDataAnimToPhysicsMap::kFixedSize);

// The physics grouper's per-instance state: whether its base (first) and
// override (second) child have no physical node beneath them.
struct alignas(16) AttribDataPhysicsGrouperConfig
    : AttribDataFixed<AttribDataPhysicsGrouperConfig, ATTRIB_TYPE_PHYSICS_GROUPER_CONFIG> {
    uint8_t m_baseNonPhysical;
    uint8_t m_overrideNonPhysical;

    [[nodiscard]] static AttribDataPhysicsGrouperConfig* init(QVP::Memory::Resource& r, uint16_t refCount)
    {
        return place(r, refCount);
    }
    [[nodiscard]] static AttribDataPhysicsGrouperConfig* create(QVP::MemoryAllocator* allocator, uint16_t refCount)
    {
        return createBy(allocator, [&](QVP::Memory::Resource& r) { return place(r, refCount); });
    }
};
static_assert(sizeof(AttribDataPhysicsGrouperConfig) == 32);

// The physics node's definition: flags and words the node reads, the root
// control method it hands the network, and an embedded array of part
// indices (a 32-byte array header, typed 7 as the tools write it, then n
// values) at byte 64.
struct alignas(16) AttribDataPhysicsSetup : AttribData {
    static constexpr uint16_t sm_type = ATTRIB_TYPE_PHYSICS_SETUP;
    static constexpr uint32_t kFixedSize = 64;
    static constexpr uint32_t kArrayHeaderSize = 32;
    static constexpr uint16_t kEmbeddedArrayType = ATTRIB_TYPE_INT_ARRAY;

    uint8_t m_flags[4];
    uint32_t m_params[5];
    float m_requestedControllerValueA;
    float m_requestedControllerValueB;
    uint32_t m_rootControlMethod;
    QVP::Offset32<AttribData> m_partIndices; // from the attribute
    uint8_t m_pad[8];

    // The embedded array: its count at 16, its values' offset from it at 20.
    uint32_t getNumPartIndices() const;
    const uint32_t* getPartIndices() const;

    // Format(0, 16) when n is too large for 32 bits.
    static QVP::Memory::Format getMemoryRequirements(uint32_t numPartIndices);
    // The header, root control method 0 and an embedded array of n zeros;
    // every other field zero. Null when the resource has no room.
    [[nodiscard]] static AttribDataPhysicsSetup* init(QVP::Memory::Resource& resource, uint32_t numPartIndices,
                                                      uint16_t refCount);
    [[nodiscard]] static AttribDataPhysicsSetup* create(QVP::MemoryAllocator* allocator, uint32_t numPartIndices,
                                                        uint16_t refCount);

    // False when the embedded array or its values lie outside size bytes.
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size);
    [[nodiscard]] static bool dislocate(AttribData* data) { return data != nullptr; }
    [[nodiscard]] static bool relocate(AttribData* data);
};
static_assert(sizeof(AttribDataPhysicsSetup) == AttribDataPhysicsSetup::kFixedSize);

// A 3x4 transform as stored: three axis rows and a translation row of four
// floats each (the fourth word of a row unused).
struct StoredMatrix34 {
    float m_rows[4][4];
    static StoredMatrix34 identity();
};
static_assert(sizeof(StoredMatrix34) == 64);

// The physics node's per-instance state: an embedded pose (one channel per
// rig bone) at byte 128, the root transform and the physics time steps.
struct alignas(16) AttribDataPhysicsState : AttribData {
    static constexpr uint16_t sm_type = ATTRIB_TYPE_PHYSICS_STATE;
    static constexpr uint32_t kFixedSize = 112;

    uint32_t m_transforms; // from the attribute
    uint32_t m_pad0[3];
    StoredMatrix34 m_rootTransform;
    float m_lastPhysicsTimeStep;
    float m_previousPhysicsTimeStep;
    uint32_t m_reserved;
    uint8_t m_referencesPhysicsRig;
    uint8_t m_rootControlledByPhysics;
    uint8_t m_pad1[2];

    AttribDataTransformBuffer* getTransforms()
    {
        return reinterpret_cast<AttribDataTransformBuffer*>(bytes() + m_transforms);
    }
    // Format(0, 128) when the pose would not fit 32 bits.
    static QVP::Memory::Format getMemoryRequirements(uint32_t numBones);
    // Identity root, no time steps, the root controlled by physics, an
    // empty pose. Null when the resource has no room.
    [[nodiscard]] static AttribDataPhysicsState* init(QVP::Memory::Resource& resource, uint32_t numBones,
                                                      uint16_t refCount);
    [[nodiscard]] static AttribDataPhysicsState* create(QVP::MemoryAllocator* allocator, uint32_t numBones,
                                                        uint16_t refCount);
    // Copies the state's fields and the pose into a destination of the
    // same bone count (false otherwise); the destination keeps its own
    // pose reference.
    [[nodiscard]] static bool copy(const AttribData* source, AttribData* dest);
    // False when the embedded pose lies outside size bytes.
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size);
    [[nodiscard]] static bool dislocate(AttribData* data);
    [[nodiscard]] static bool relocate(AttribData* data);
};
static_assert(sizeof(AttribDataPhysicsState) == AttribDataPhysicsState::kFixedSize);

// What the physics node initialises its bodies from: two embedded poses
// (the first at byte 256) and two transforms.
struct alignas(16) AttribDataPhysicsInitialisation : AttribData {
    static constexpr uint16_t sm_type = ATTRIB_TYPE_PHYSICS_INITIALISATION;
    static constexpr uint32_t kFixedSize = 176;

    uint32_t m_transforms[2]; // from the attribute
    uint32_t m_pad0[2];
    StoredMatrix34 m_firstTransform;
    StoredMatrix34 m_secondTransform;
    uint32_t m_reserved;
    uint32_t m_pad1[3];

    AttribDataTransformBuffer* getTransforms(uint32_t i)
    {
        return reinterpret_cast<AttribDataTransformBuffer*>(bytes() + m_transforms[i]);
    }
    static QVP::Memory::Format getMemoryRequirements(uint32_t numBones);
    [[nodiscard]] static AttribDataPhysicsInitialisation* init(QVP::Memory::Resource& resource, uint32_t numBones,
                                                               uint16_t refCount);
    [[nodiscard]] static AttribDataPhysicsInitialisation* create(QVP::MemoryAllocator* allocator, uint32_t numBones,
                                                                 uint16_t refCount);
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size);
    [[nodiscard]] static bool dislocate(AttribData* data);
    [[nodiscard]] static bool relocate(AttribData* data);
};
static_assert(sizeof(AttribDataPhysicsInitialisation) == AttribDataPhysicsInitialisation::kFixedSize);

} // namespace KX
