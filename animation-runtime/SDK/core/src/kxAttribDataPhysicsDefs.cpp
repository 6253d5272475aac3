// The physics definition attributes of a network definition: the physics rig
// and controller definitions by object id, and the animation-to-physics map.
#include "kxAttribDataPhysics.h"
#include "kxManager.h"

#include <cstring>

namespace KX {

// The attribute stores an id, not a pointer, so the object is looked up again on each call.
const void* AttribDataPhysicsRigDef::getPhysicsRigDef() const
{
    return Manager::getObjectPtrFromObjectID(m_physicsRigDefId);
}

AttribDataPhysicsRigDef* AttribDataPhysicsRigDef::init(QVP::Memory::Resource& r, int32_t physicsRigDefId,
                                                       uint16_t refCount)
{
    AttribDataPhysicsRigDef* a = place(r, refCount);
    if (a)
        a->m_physicsRigDefId = physicsRigDefId;
    return a;
}

// Id 0 stands for no controller. The registered type is compared before the cast, since the lookup
// itself returns an untyped pointer; a mismatch gives null.
const SampleCharacterController* AttribDataCharacterControllerDef::getCharacterControllerDef() const
{
    if (m_characterControllerDefId == 0 ||
        Manager::getRegisteredObjectType(m_characterControllerDefId) != Manager::kAsset_CharacterControllerDef)
        return nullptr;
    return static_cast<const SampleCharacterController*>(Manager::getObjectPtrFromObjectID(m_characterControllerDefId));
}

AttribDataCharacterControllerDef* AttribDataCharacterControllerDef::init(QVP::Memory::Resource& r,
                                                                         int32_t controllerDefId, uint16_t refCount)
{
    AttribDataCharacterControllerDef* a = place(r, refCount);
    if (a)
        a->m_characterControllerDefId = controllerDefId;
    return a;
}

// Accepts id 0, an id for which the manager reports kInvalidId, and an id of a character
// controller definition. Only an id registered as some other type is refused, so a successful
// locate does not promise that getCharacterControllerDef returns an object.
bool AttribDataCharacterControllerDef::locate(AttribData* data, uint32_t size)
{
    if (!AttribDataFixed::locate(data, size))
        return false;
    const int32_t id = static_cast<const AttribDataCharacterControllerDef*>(data)->m_characterControllerDefId;
    if (id == 0)
        return true;
    const uint32_t kind = Manager::getRegisteredObjectType(id);
    return kind == Manager::kInvalidId || kind == Manager::kAsset_CharacterControllerDef;
}

// An index out of range gives -1, the same value as a part without a channel, so callers cannot
// tell the two apart. The reverse lookup below behaves likewise.
int32_t AnimToPhysicsMap::getAnimIndexFromPhysicsIndex(int32_t i) const
{
    return i >= 0 && i < m_numPhysicsParts ? physicsToAnim()[i] : -1;
}

int32_t AnimToPhysicsMap::getPhysicsIndexFromAnimIndex(int32_t i) const
{
    return i >= 0 && i < m_numAnimChannels ? animToPhysics()[i] : -1;
}

// Writes both directions, so that each lookup finds the other side. Both indices are checked
// before either write. The bones filter is not updated here: initializeBonesFilter has to run
// again after the pairs are made.
bool AnimToPhysicsMap::makeMappingBetweenPhysicsAndAnim(int32_t physicsIndex, int32_t animIndex)
{
    if (physicsIndex < 0 || physicsIndex >= m_numPhysicsParts || animIndex < 0 || animIndex >= m_numAnimChannels)
        return false;
    physicsToAnim()[physicsIndex] = animIndex;
    animToPhysics()[animIndex] = physicsIndex;
    return true;
}

const AttribDataFloatArray* AnimToPhysicsMap::getBonesFilter() const
{
    return reinterpret_cast<const AttribDataFloatArray*>(base() + m_bonesFilter);
}

// A channel with no physics part gets 1 and a channel with one gets 0. For three channels where
// only channel 1 is mapped, the filter is 1, 0, 1.
void AnimToPhysicsMap::initializeBonesFilter()
{
    float* filter = reinterpret_cast<AttribDataFloatArray*>(base() + m_bonesFilter)->getValues();
    for (int32_t j = 0; j < m_numAnimChannels; ++j)
        filter[j] = animToPhysics()[j] == -1 ? 1.0f : 0.0f;
}

// Adds up the fixed part, the filter and the record with its two index arrays. A zero size reports
// a request that cannot be met, including counts above INT32_MAX, because the record stores them
// as signed 32-bit values.
QVP::Memory::Format AttribDataAnimToPhysicsMap::getMemoryRequirements(uint32_t numAnimChannels,
                                                                      uint32_t numPhysicsParts)
{
    const QVP::Memory::Format filter = AttribDataFloatArray::getMemoryRequirements(numAnimChannels);
    const uint32_t d = filter.alignment > kAlignment ? filter.alignment : kAlignment;
    // The record and its arrays take the slot the tools reserve for them,
    // which is a little more than they need.
    const uint64_t arrays = (d + 4ull * numAnimChannels + 4ull * numPhysicsParts + 31) / d * d;
    const uint64_t size = QVP::alignUp(kFixedSize, d) + uint64_t(filter.size) + arrays;
    const bool fits =
        filter.size != 0 && size <= UINT32_MAX && numAnimChannels <= INT32_MAX && numPhysicsParts <= INT32_MAX;
    return QVP::Memory::Format(fits ? uint32_t(size) : 0, d);
}

// Produces a map with no pairs yet: all indices are -1 and all filter values 1.
AttribDataAnimToPhysicsMap* AttribDataAnimToPhysicsMap::init(QVP::Memory::Resource& resource, uint32_t numAnimChannels,
                                                             uint32_t numPhysicsParts, uint16_t refCount)
{
    const QVP::Memory::Format f = getMemoryRequirements(numAnimChannels, numPhysicsParts);
    AttribData* a = f.size ? placeHeader(resource, f, sm_type, refCount) : nullptr;
    if (!a)
        return nullptr;
    std::memset(a->bytes() + kHeaderSize, 0, f.size - kHeaderSize);
    auto* s = static_cast<AttribDataAnimToPhysicsMap*>(a);
    // Counted from the start of the attribute, while the offsets stored in the map below are
    // counted from the start of the map record.
    s->m_animToPhysicsMap = uint32_t(QVP::alignUp(kFixedSize, f.alignment));
    AnimToPhysicsMap* map = s->getAnimToPhysicsMap();
    map->m_numAnimChannels = int32_t(numAnimChannels);
    map->m_numPhysicsParts = int32_t(numPhysicsParts);
    map->m_animToPhysics = AnimToPhysicsMap::kRecordSize;
    map->m_physicsToAnim = AnimToPhysicsMap::kRecordSize + 4 * numAnimChannels;
    // The filter is an attribute with its own header, so it needs the full alignment and cannot
    // simply follow the 4-byte indices.
    map->m_bonesFilter = uint32_t(QVP::alignUp(uint64_t(map->m_physicsToAnim) + 4ull * numPhysicsParts, f.alignment));
    // Four bytes of 0xFF make the signed value -1, the mark for an entry with no partner.
    std::memset(map->animToPhysics(), 0xFF, 4ull * numAnimChannels);
    std::memset(map->physicsToAnim(), 0xFF, 4ull * numPhysicsParts);
    // The room left is the block size less the position of the map and the position of the filter
    // within it.
    QVP::Memory::Resource rf{reinterpret_cast<uint8_t*>(map) + map->m_bonesFilter,
                             QVP::Memory::Format(f.size - s->m_animToPhysicsMap - map->m_bonesFilter, f.alignment)};
    if (!AttribDataFloatArray::init(rf, numAnimChannels, 0))
        return nullptr;
    // Must follow both the index fill, which it reads, and the filter's init, which sets up the
    // array it writes to.
    map->initializeBonesFilter();
    return s;
}

// Checks the fixed part, the map record, the index arrays, the filter and finally the index
// values. Nothing is read through an offset before that offset has been checked.
bool AttribDataAnimToPhysicsMap::locate(AttribData* data, uint32_t size)
{
    if (size < kFixedSize || !AttribData::locate(data, size) || data->m_type != sm_type)
        return false;
    auto* s = static_cast<AttribDataAnimToPhysicsMap*>(data);
    const uint32_t at = s->m_animToPhysicsMap;
    if (at < kFixedSize || !QVP::rangeFits(data, size, at, 1, AnimToPhysicsMap::kRecordSize, kAlignment))
        return false;
    AnimToPhysicsMap* map = s->getAnimToPhysicsMap();
    // The map's own offsets start at the record, so they are measured against the bytes left after
    // it rather than against size.
    const uint32_t room = size - at;
    const int32_t channels = map->m_numAnimChannels;
    const int32_t parts = map->m_numPhysicsParts;
    // Negative counts are refused before the casts to unsigned below, where -1 would become
    // 4294967295.
    if (channels < 0 || parts < 0)
        return false;
    if (map->m_animToPhysics < AnimToPhysicsMap::kRecordSize ||
        !QVP::rangeFits(map, room, map->m_animToPhysics, uint32_t(channels), 4, 4) ||
        map->m_physicsToAnim < AnimToPhysicsMap::kRecordSize ||
        !QVP::rangeFits(map, room, map->m_physicsToAnim, uint32_t(parts), 4, 4))
        return false;
    const uint32_t filterAt = map->m_bonesFilter;
    if (filterAt < AnimToPhysicsMap::kRecordSize || filterAt >= room ||
        !QVP::isAligned(reinterpret_cast<uint8_t*>(map) + filterAt, kAlignment))
        return false;
    auto* filter = reinterpret_cast<AttribData*>(reinterpret_cast<uint8_t*>(map) + filterAt);
    // The filter must have exactly one value per channel, since initializeBonesFilter writes that
    // many without a check of its own.
    if (!AttribDataFloatArray::locate(filter, room - filterAt) ||
        static_cast<const AttribDataFloatArray*>(filter)->m_numValues != uint32_t(channels))
        return false;
    // Checked after the filter's locate, which writes its own header: the
    // indices must name a channel or a part (or none) whatever overlaps them.
    for (int32_t j = 0; j < channels; ++j)
        if (map->animToPhysics()[j] < -1 || map->animToPhysics()[j] >= parts)
            return false;
    for (int32_t l = 0; l < parts; ++l)
        if (map->physicsToAnim()[l] < -1 || map->physicsToAnim()[l] >= channels)
            return false;
    return true;
}

} // namespace KX
