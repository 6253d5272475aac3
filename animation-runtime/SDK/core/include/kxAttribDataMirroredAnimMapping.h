// Attribute type 60: how to mirror an animation. The mirror axis, left/right
// bone pairs with their rotation offsets, per-bone rotation offsets, and the
// pairs of event-track ids and event user data that mirroring exchanges.
// The five arrays follow a 64-byte fixed part; their references are byte
// offsets from the attribute, in the stored and the located form alike.
#pragma once

#include "QVBuffer.h"
#include "QVVector3.h"
#include "kxAttribData.h"

#include <cstdint>

namespace KX {

struct AttribDataMirroredAnimMapping : AttribData {
    static constexpr uint16_t sm_type = ATTRIB_TYPE_ANIM_MIRRORED_MAPPING;
    static constexpr uint32_t kFixedSize = 64;

    struct BoneMapping {
        QVP::Quat m_firstToSecondOffset;
        QVP::Quat m_secondToFirstOffset;
        uint32_t m_firstBone;
        uint32_t m_secondBone;
        uint32_t m_padding[2];
    };
    static_assert(sizeof(BoneMapping) == 48);
    struct SimpleMapping {
        uint32_t m_first;
        uint32_t m_second;
    };

    uint32_t m_axis;
    uint32_t m_numBoneMappings;
    QVP::Offset32<BoneMapping> m_boneMappings;
    uint32_t m_numTrackIDMappings;
    QVP::Offset32<SimpleMapping> m_trackIDMappings;
    uint32_t m_numEventIDMappings;
    QVP::Offset32<SimpleMapping> m_eventIDMappings;
    uint32_t m_numBoneOffsets;
    QVP::Offset32<QVP::Quat> m_boneOffsetQuats;
    QVP::Offset32<uint32_t> m_boneOffsetIndices;
    uint32_t m_padding[2];

    static QVP::Memory::Format getMemoryRequirements(uint32_t numBoneMappings, uint32_t numEventIDMappings,
                                                     uint32_t numTrackIDMappings, uint32_t numBoneOffsets);
    // Lays the mapping out and copies the arrays; m_axis is the caller's.
    // Null when the resource has no room.
    [[nodiscard]] static AttribDataMirroredAnimMapping*
    init(QVP::Memory::Resource& resource, uint32_t numBoneMappings, const BoneMapping* boneMappings,
         uint32_t numEventIDMappings, const SimpleMapping* eventIDMappings, uint32_t numTrackIDMappings,
         const SimpleMapping* trackIDMappings, uint32_t numBoneOffsets, const QVP::Quat* boneOffsetQuats,
         const uint32_t* boneOffsetIndices, uint16_t refCount);
    // The same layout with identity offsets, bones 0 and the other arrays
    // left to fill.
    [[nodiscard]] static AttribDataMirroredAnimMapping* init(QVP::Memory::Resource& resource, uint32_t numBoneMappings,
                                                             uint32_t numEventIDMappings, uint32_t numTrackIDMappings,
                                                             uint32_t numBoneOffsets, uint16_t refCount);
    [[nodiscard]] static AttribDataMirroredAnimMapping* create(QVP::MemoryAllocator* allocator,
                                                               uint32_t numBoneMappings, uint32_t numEventIDMappings,
                                                               uint32_t numTrackIDMappings, uint32_t numBoneOffsets);

    // False when an array lies outside size bytes or is misaligned, or an
    // offset's bone index is not below the number of offsets.
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size);
    [[nodiscard]] static bool dislocate(AttribData* data);
    // Back to the layout init gives (after a copy of the whole block).
    static bool relocate(AttribData* data);

    const BoneMapping* getBoneMappings() const { return m_boneMappings.get(this); }
    // The value exchanged through the pairs: the partner in the first pair
    // that holds it, the value itself when none does.
    uint32_t mirrorTrackID(uint32_t id) const;
    uint32_t mirrorEventUserData(uint32_t userData) const;
    // Exchanges the paired bones' transforms of a position-and-quaternion
    // buffer, then applies the per-bone offsets. Bones past the buffer are
    // left alone. False when the buffer is not of that layout.
    [[nodiscard]] bool exchangeBoneTransforms(QVP::DataBuffer* buffer) const;
};
static_assert(sizeof(AttribDataMirroredAnimMapping) == AttribDataMirroredAnimMapping::kFixedSize);

} // namespace KX
