/*
 * Builds and checks a rig as one block of memory: header, hierarchy with parent indices, bone name
 * table and bind pose, tied together by offsets from the start of the rig. One layout function
 * serves sizing and init, so both agree on where each part lies. locate must succeed before a
 * loaded block is used, and dislocate reverses it for the bone names and bind pose. An attribute
 * refers to a rig by its object ID, looked up through the manager, and not by pointer.
 */
#include "kxRig.h"

#include "QVVector3.h"
#include "kxManager.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace KX {

namespace {
// Byte offsets from the start of the rig. They are 64 bits wide so that a huge bone count shows up
// as a size above UINT32_MAX and does not wrap round.
struct RigLayout {
    uint64_t names;
    uint64_t bindPose;
    uint64_t size;
    QVP::Memory::Format nameFormat;
    QVP::Memory::Format poseFormat;
};

RigLayout layoutFor(uint32_t numBones, const QVP::Memory::Format& nameFormat)
{
    RigLayout l{};
    l.nameFormat = nameFormat;
    l.poseFormat = AttribDataTransformBuffer::getPosQuatMemoryRequirements(numBones);
    // Parent indices start at byte 72 and take 4 bytes each, so with 10 bones the name table
    // begins at 112 or the next multiple of its alignment.
    l.names = QVP::alignUp(72 + 4ull * numBones, nameFormat.alignment);
    l.bindPose = QVP::alignUp(l.names + nameFormat.size, l.poseFormat.alignment);
    l.size = QVP::alignUp(l.bindPose + l.poseFormat.size, 128);
    return l;
}
} // namespace

QVP::Memory::Format AnimRigDef::getMemoryRequirements(uint32_t numBones, const char* const* boneNames)
{
    const RigLayout l = layoutFor(numBones, QVP::StringTable::getMemoryRequirements(numBones, boneNames));
    // A size of 0 tells the caller, init among them, that no such rig can be laid out.
    if (l.size > UINT32_MAX || l.nameFormat.size == 0 || l.poseFormat.size == 0)
        return QVP::Memory::Format(0, 128);
    return QVP::Memory::Format(uint32_t(l.size), std::max({128u, l.nameFormat.alignment, l.poseFormat.alignment}));
}

AnimRigDef* AnimRigDef::init(QVP::Memory::Resource& resource, uint32_t numBones, const uint32_t* parentIndices,
                             const char* const* boneNames, uint32_t trajectoryBoneIndex,
                             uint32_t characterRootBoneIndex)
{
    const QVP::Memory::Format f = getMemoryRequirements(numBones, boneNames);
    // The two special bone indices are checked only if there are bones; an empty rig accepts any
    // value for them.
    if (f.size == 0 || (numBones && (trajectoryBoneIndex >= numBones || characterRootBoneIndex >= numBones)))
        return nullptr;
    for (uint32_t i = 0; i < numBones; ++i)
        if (parentIndices[i] != kNoParent && parentIndices[i] >= numBones)
            return nullptr;
    // Space is taken from a copy of the resource, so a failed attempt leaves the caller's resource
    // where it was.
    QVP::Memory::Resource probe = resource;
    uint8_t* base = static_cast<uint8_t*>(probe.alignAndIncrease(f));
    if (!base)
        return nullptr;
    resource = probe;
    std::memset(base, 0, f.size);
    const RigLayout l = layoutFor(numBones, QVP::StringTable::getMemoryRequirements(numBones, boneNames));
    AnimRigDef* rig = new (base) AnimRigDef();
    std::memset(rig, 0, sizeof(*rig));
    rig->m_hierarchy.m_offset = kHeaderSize;
    rig->m_trajectoryBoneIndex = trajectoryBoneIndex;
    rig->m_characterRootBoneIndex = characterRootBoneIndex;
    auto* h = reinterpret_cast<Hierarchy*>(base + kHeaderSize);
    h->m_numBones = numBones;
    if (numBones)
        std::memcpy(base + 72, parentIndices, 4ull * numBones);

    // Each bone's ID in the name table is its index, which makes names and bone indices
    // interchangeable.
    std::vector<uint32_t> ids(numBones);
    for (uint32_t i = 0; i < numBones; ++i)
        ids[i] = i;
    QVP::Memory::Resource names{base + l.names, l.nameFormat};
    QVP::StringTable* table = QVP::StringTable::init(names, numBones, ids.data(), boneNames);
    rig->m_boneNames.set(rig, table);

    QVP::Memory::Resource pose{base + l.bindPose, l.poseFormat};
    AttribDataTransformBuffer* bind =
        AttribDataTransformBuffer::init(pose, 2, QVP::DataBuffer::m_PosQuatDescriptor, numBones, 0);
    QVP::DataBuffer* buffer = bind->getTransformBuffer();
    // The bind pose starts with every bone at the origin and unrotated, so the block holds a valid
    // pose before a real one is written.
    for (uint32_t j = 0; j < numBones; ++j) {
        *buffer->getChannel<QVP::Vector3>(QVP::DataBuffer::m_posQuatBufferPosElementIndex, j) =
            QVP::Vector3(0, 0, 0, 0);
        *buffer->getChannel<QVP::Quat>(QVP::DataBuffer::m_posQuatBufferQuatElementIndex, j) = QVP::Quat::identity();
    }
    // Computed after the loop, once every channel has been written.
    buffer->calculateFullFlag();
    rig->m_bindPose.set(rig, bind);
    return rig;
}

bool AnimRigDef::locate(uint32_t size)
{
    if (size < kHeaderSize || !QVP::isAligned(this, 4))
        return false;
    // The checks run from the outside in: each offset and count is proven to fit in size before
    // anything behind it is read. The first 8 bytes of the hierarchy come before its parent
    // indices, hence the + 8 below.
    if (m_hierarchy.m_offset < kHeaderSize || !QVP::rangeFits(this, size, m_hierarchy.m_offset, 1, 8, 4))
        return false;
    const Hierarchy* h = getHierarchy();
    const uint32_t n = h->m_numBones;
    if (!QVP::rangeFits(this, size, uint64_t(m_hierarchy.m_offset) + 8, n, 4, 4))
        return false;
    // A parent is either kNoParent or a bone of this rig, the same rule init applies.
    for (uint32_t i = 0; i < n; ++i)
        if (h->getParentIndices()[i] != kNoParent && h->getParentIndices()[i] >= n)
            return false;
    if (n && (m_trajectoryBoneIndex >= n || m_characterRootBoneIndex >= n))
        return false;
    // The offset is known to be below size by the time it is subtracted, so the remaining size
    // cannot wrap round.
    if (m_boneNames.m_offset < kHeaderSize || m_boneNames.m_offset >= size ||
        !QVP::isAligned(m_boneNames.get(this), 4) || !m_boneNames.get(this)->locate(size - m_boneNames.m_offset))
        return false;
    if (m_bindPose.m_offset < kHeaderSize || m_bindPose.m_offset >= size)
        return false;
    AttribDataTransformBuffer* bind = getBindPose();
    if (!QVP::isAligned(bind, AttribData::kAlignment) ||
        !AttribDataTransformBuffer::locate(bind, size - m_bindPose.m_offset))
        return false;
    // Every bone has a position and an orientation in the bind pose.
    const QVP::DataBuffer* pose = bind->getTransformBuffer();
    if (pose->getLength() < n || pose->getNumElements() != 2)
        return false;
    // Positions and rotations are accessed as four-float values, so each element needs at least 16
    // bytes per channel.
    for (uint32_t e = 0; e < 2; ++e)
        if (pose->getElementDescriptor(e).m_size < 16)
            return false;
    return true;
}

bool AnimRigDef::dislocate()
{
    // The bind pose is reached through its offset from the rig. The result reported is that of the
    // name table alone.
    AttribDataTransformBuffer::dislocate(getBindPose());
    return m_boneNames.get(this)->dislocate();
}

QVP::Memory::Format AnimRigDef::getInstanceMemoryRequirements() const
{
    // Sized from the name table already in the rig, so the original name strings are not needed.
    const RigLayout l = layoutFor(getNumBones(), getBoneNameTable()->getInstanceMemoryRequirements());
    return QVP::Memory::Format(l.size > UINT32_MAX ? 0 : uint32_t(l.size),
                               std::max({128u, l.nameFormat.alignment, l.poseFormat.alignment}));
}

const AnimRigDef* AttribDataRig::getRig() const
{
    return static_cast<const AnimRigDef*>(Manager::getObjectOfType(m_rigObjectId, Manager::kAsset_Rig));
}

AttribDataRig* AttribDataRig::init(QVP::Memory::Resource& resource, const AnimRigDef* rig, uint16_t refCount)
{
    // Only a rig registered with the manager as a rig asset is accepted, because the attribute
    // keeps nothing but its ID and format.
    if (!rig || Manager::getAssetTypeFromObjectPtr(rig) != Manager::kAsset_Rig)
        return nullptr;
    AttribDataRig* a = place(resource, refCount);
    if (!a)
        return nullptr;
    a->m_rigObjectId = Manager::getObjectIDFromObjectPtr(rig);
    a->m_rigFormat = rig->getInstanceMemoryRequirements();
    return a;
}

bool AttribDataRig::locate(AttribData* data, uint32_t size)
{
    if (!AttribDataFixed::locate(data, size))
        return false;
    // The ID must resolve to a rig here, so the rig has to be registered before attributes that
    // refer to it are located.
    return static_cast<const AttribDataRig*>(data)->getRig() != nullptr;
}

} // namespace KX
