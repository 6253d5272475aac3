// The physics and character-controller attribute types. The character
// controller and physics rig attributes hold one pointer each and exist only
// at run time (node 0 files them); the definition types of the physics back
// end are located as opaque records, since this runtime's back end is the
// null one and never reads them; the physics node's set-up and the grouper's
// state have the layouts the node library reads.
#pragma once

#include "kxAttribDataFixed.h"
#include "kxAttribDataTransformBuffer.h"

namespace KX {

class CharacterController;
class PhysicsRig;

// One pointer to an object the host owns; 32 bytes.
template <typename T, typename Obj, uint16_t TypeId> struct AttribDataPointer : AttribDataFixed<T, TypeId> {
    Obj* m_object;
    uint8_t m_pad[8];

    // Null when the allocator has no memory.
    static T* create(QVP::MemoryAllocator* allocator, Obj* object, uint16_t refCount)
    {
        return AttribDataFixed<T, TypeId>::createBy(allocator, [&](QVP::Memory::Resource& r) {
            T* a = T::place(r, refCount);
            if (a)
                a->m_object = object;
            return a;
        });
    }
    // A stored copy holds a word of the 32-bit layout, never an object:
    // locate reads nothing from it, and the network never looks such a copy up.
};

struct alignas(16) AttribDataCharacterController
    : AttribDataPointer<AttribDataCharacterController, CharacterController, ATTRIB_TYPE_CHARACTER_CONTROLLER> {
    CharacterController* getCharacterController() const { return m_object; }
};
struct alignas(16) AttribDataPhysicsRig : AttribDataPointer<AttribDataPhysicsRig, PhysicsRig, ATTRIB_TYPE_PHYSICS_RIG> {
    PhysicsRig* getPhysicsRig() const { return m_object; }
};
static_assert(sizeof(AttribDataCharacterController) == 32 && sizeof(AttribDataPhysicsRig) == 32);

// A definition record of the physics back end: only its header is checked.
template <uint16_t TypeId> struct AttribDataOpaque : AttribData {
    static constexpr uint16_t sm_type = TypeId;
    static bool locate(AttribData* data, uint32_t size)
    {
        return AttribData::locate(data, size) && data->m_type == TypeId;
    }
    static bool dislocate(AttribData* data) { return data != nullptr; }
};
using AttribDataPhysicsRigDef = AttribDataOpaque<ATTRIB_TYPE_PHYSICS_RIG_DEF>;
using AttribDataCharacterControllerDef = AttribDataOpaque<ATTRIB_TYPE_CHARACTER_CONTROLLER_DEF>;
using AttribDataAnimToPhysicsMap = AttribDataOpaque<ATTRIB_TYPE_ANIM_TO_PHYSICS_MAP>;

// The physics grouper's per-instance state: whether its base (first) and
// override (second) child have no physical node beneath them.
struct alignas(16) AttribDataPhysicsGrouperConfig
    : AttribDataFixed<AttribDataPhysicsGrouperConfig, ATTRIB_TYPE_PHYSICS_GROUPER_CONFIG> {
    uint8_t m_baseNonPhysical;
    uint8_t m_overrideNonPhysical;

    static AttribDataPhysicsGrouperConfig* init(QVP::Memory::Resource& r, uint16_t refCount) { return place(r, refCount); }
    static AttribDataPhysicsGrouperConfig* create(QVP::MemoryAllocator* allocator, uint16_t refCount)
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
    static AttribDataPhysicsSetup* init(QVP::Memory::Resource& resource, uint32_t numPartIndices, uint16_t refCount);
    static AttribDataPhysicsSetup* create(QVP::MemoryAllocator* allocator, uint32_t numPartIndices, uint16_t refCount);

    // False when the embedded array or its values lie outside size bytes.
    static bool locate(AttribData* data, uint32_t size);
    static bool dislocate(AttribData* data) { return data != nullptr; }
    static bool relocate(AttribData* data);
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
    static AttribDataPhysicsState* init(QVP::Memory::Resource& resource, uint32_t numBones, uint16_t refCount);
    static AttribDataPhysicsState* create(QVP::MemoryAllocator* allocator, uint32_t numBones, uint16_t refCount);
    // Copies the state's fields and the pose into a destination of the
    // same bone count (false otherwise); the destination keeps its own
    // pose reference.
    static bool copy(const AttribData* source, AttribData* dest);
    // False when the embedded pose lies outside size bytes.
    static bool locate(AttribData* data, uint32_t size);
    static bool dislocate(AttribData* data);
    static bool relocate(AttribData* data);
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
    static AttribDataPhysicsInitialisation* init(QVP::Memory::Resource& resource, uint32_t numBones,
                                                 uint16_t refCount);
    static AttribDataPhysicsInitialisation* create(QVP::MemoryAllocator* allocator, uint32_t numBones,
                                                   uint16_t refCount);
    static bool locate(AttribData* data, uint32_t size);
    static bool dislocate(AttribData* data);
    static bool relocate(AttribData* data);
};
static_assert(sizeof(AttribDataPhysicsInitialisation) == AttribDataPhysicsInitialisation::kFixedSize);

} // namespace KX
