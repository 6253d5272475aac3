// Rigs (bundle records of type 1): a 64-byte header, the bone hierarchy, the
// bone-name table and the bind pose in one block; and the rig attribute,
// which names its rig by object id.
#pragma once

#include "QVStringTable.h"
#include "kxAttribDataFixed.h"
#include "kxAttribDataTransformBuffer.h"

namespace KX {

class AnimRigDef {
public:
    static constexpr uint32_t kHeaderSize = 64;
    static constexpr uint32_t kNoParent = 0xFFFFFFFF;
    static constexpr uint32_t kNotFound = 0xFFFFFFFF;

    struct Hierarchy {
        uint32_t m_numBones;
        uint32_t m_parentIndicesSlot; // stored value ignored: the indices follow at +8
        const uint32_t* getParentIndices() const { return reinterpret_cast<const uint32_t*>(this + 1); }
    };

    // The one-block layout init builds and relocate assumes.
    static QVP::Memory::Format getMemoryRequirements(uint32_t numBones, const char* const* boneNames);
    // Builds a rig in the resource (128-aligned): parents per bone
    // (kNoParent for a root), names by bone index, an identity bind pose.
    // Null when the resource has no room or an index is out of range.
    [[nodiscard]] static AnimRigDef* init(QVP::Memory::Resource& resource, uint32_t numBones,
                                          const uint32_t* parentIndices, const char* const* boneNames,
                                          uint32_t trajectoryBoneIndex, uint32_t characterRootBoneIndex);

    // Checks a stored rig against the size bytes it may use: hierarchy,
    // parent indices, bone indices, name table and bind pose (a position and
    // orientation per bone) all inside. False, nothing registered, otherwise.
    [[nodiscard]] bool locate(uint32_t size);
    [[nodiscard]] bool dislocate();
    // References are offsets: a rig moved as a block needs nothing.
    void relocate() {}
    QVP::Memory::Format getInstanceMemoryRequirements() const;

    uint32_t getNumBones() const { return getHierarchy()->m_numBones; }
    uint32_t getParentBoneIndex(uint32_t bone) const { return getHierarchy()->getParentIndices()[bone]; }
    uint32_t getTrajectoryBoneIndex() const { return m_trajectoryBoneIndex; }
    uint32_t getCharacterRootBoneIndex() const { return m_characterRootBoneIndex; }
    const Hierarchy* getHierarchy() const { return m_hierarchy.get(this); }
    const QVP::StringTable* getBoneNameTable() const { return m_boneNames.get(this); }
    const AttribDataTransformBuffer* getBindPose() const { return m_bindPose.get(this); }
    AttribDataTransformBuffer* getBindPose() { return m_bindPose.get(this); }
    const char* getBoneName(uint32_t bone) const { return getBoneNameTable()->getStringForID(bone); }
    uint32_t getBoneIndexFromName(const char* name) const { return getBoneNameTable()->getIDForString(name); }

private:
    uint8_t m_header0[32]; // carried unchanged
    QVP::Offset32<Hierarchy> m_hierarchy;
    uint32_t m_trajectoryBoneIndex;
    uint32_t m_characterRootBoneIndex;
    QVP::Offset32<QVP::StringTable> m_boneNames;
    QVP::Offset32<AttribDataTransformBuffer> m_bindPose;
    uint8_t m_header1[12]; // carried unchanged
};
static_assert(sizeof(AnimRigDef) == AnimRigDef::kHeaderSize);

// Attribute type 21: the rig by object id (stored and located alike) and
// the rig's memory format.
struct alignas(16) AttribDataRig : AttribDataFixed<AttribDataRig, ATTRIB_TYPE_RIG> {
    int32_t m_rigObjectId;
    QVP::Memory::Format m_rigFormat;

    // The rig registered under the id; null when it is not (any more).
    const AnimRigDef* getRig() const;
    // Null when rig is not a registered rig or the resource has no room.
    [[nodiscard]] static AttribDataRig* init(QVP::Memory::Resource& resource, const AnimRigDef* rig,
                                             uint16_t refCount = 0);
    // False unless the id names a registered rig: the rig must be located
    // and registered before what refers to it.
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size);
};

} // namespace KX
