/*
 * Builds, checks and searches a map that pairs rig channels with animation channels, held in one
 * memory block whose parts are found by offsets from the block's start. A new map is sized, zeroed
 * and laid out first, then filled with entries and with per-kind tables of channel pairs. A block
 * that arrives already filled is checked by locate, which the lookups need because they do no
 * bounds checks of their own. The attribute at the end refers to a map by object ID and hands it
 * out only while its fixed-up flag is set.
 */
#include "kxRigToAnimMap.h"

#include "kxManager.h"
#include "kxRig.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace KX {

namespace {
uint32_t wordsFor(uint32_t bits) { return QVP::BitArray::wordsFor(bits); }
} // namespace

// Each entry costs 12 bytes: its own 4-byte pair, plus 4 bytes of room in the position tables and
// 4 in the orientation tables. The 351 covers the fixed parts and 15 for rounding up to 16, so 2
// entries and one word of channel bits give 24 + 4 + 351 = 379, masked to 368. The sum is 64-bit
// so that an oversized map is reported as size 0 instead of wrapping.
QVP::Memory::Format RigToAnimMap::getMemoryRequirements(uint32_t numEntries, uint32_t numRigChannels)
{
    const uint64_t size = (12ull * numEntries + 4ull * wordsFor(numRigChannels) + 351) & ~uint64_t(15);
    return QVP::Memory::Format(size > UINT32_MAX ? 0 : uint32_t(size), 16);
}

// Needs m_numEntries and m_numRigChannels to be set already, and its pieces must add up to no more
// than getMemoryRequirements grants.
void RigToAnimMap::layOut()
{
    // Laid out for a map without tables: each kind gets room for 4 bytes per
    // entry and the rounding of eight tables.
    const uint32_t entriesAt = uint32_t(QVP::alignUp(kHeaderSize, 4));
    m_entries.m_offset = entriesAt;
    m_usedChannels.m_offset = entriesAt + 4 * m_numEntries;
    // The 8 bytes are the bit array's own two counts, which stand before its words.
    m_posTableSizes.m_offset = m_usedChannels.m_offset + 8 + 4 * wordsFor(m_numRigChannels);
    m_posTables.m_offset = m_posTableSizes.m_offset + 16;
    const uint32_t firstPos = m_posTables.m_offset + 32;
    // The 96 bytes are 12 for each of eight tables. With 2 entries the position tables together
    // get 4 * 2 + 96 = 104 bytes, or 26 pairs.
    m_quatTableSizes.m_offset = firstPos + 4 * m_numEntries + 96;
    m_quatTables.m_offset = m_quatTableSizes.m_offset + 16;
    const uint32_t firstQuat = m_quatTables.m_offset + 32;
    // Only the first start of each kind is known now; addTable derives each later one from the
    // table before it.
    m_posTables.get(this)[0] = firstPos;
    m_quatTables.get(this)[0] = firstQuat;
}

RigToAnimMap* RigToAnimMap::init(QVP::Memory::Resource& resource, uint32_t numEntries, uint32_t numRigChannels)
{
    const QVP::Memory::Format f = getMemoryRequirements(numEntries, numRigChannels);
    // Entry indexes stay within 16 bits, so 65536 entries are accepted and 65537 are not.
    if (f.size == 0 || numEntries > 0xFFFF + 1u)
        return nullptr;
    // The allocation is tried on a copy, so the caller's resource is unchanged when there is no
    // room.
    QVP::Memory::Resource probe = resource;
    uint8_t* base = static_cast<uint8_t*>(probe.alignAndIncrease(f));
    if (!base)
        return nullptr;
    resource = probe;
    // Zeroing gives an empty channel bit set and zero table sizes; an entry that is not set later
    // reads as the pair 0, 0.
    std::memset(base, 0, f.size);
    RigToAnimMap* m = new (base) RigToAnimMap();
    m->m_numRigChannels = numRigChannels;
    m->m_numEntries = numEntries;
    m->m_numPosTables = 0;
    m->m_numQuatTables = 0;
    // The layout has to exist before the bit array can be reached through its offset.
    m->layOut();
    QVP::BitArray* used = m->m_usedChannels.get(m);
    used->m_numBits = numRigChannels;
    used->m_numWords = wordsFor(numRigChannels);
    return m;
}

// Does not check the order of entries, yet findEntryIndexForRigChannelIndex needs rig channels to
// ascend with the index, so the caller must fill them that way.
bool RigToAnimMap::setEntry(uint32_t index, uint16_t rigChannel, uint16_t animChannel)
{
    if (index >= m_numEntries || rigChannel >= m_numRigChannels)
        return false;
    m_entries.get(this)[index] = MapPair{rigChannel, animChannel};
    m_usedChannels.get(this)->setBit(rigChannel);
    return true;
}

// Appends one table to the chosen kind. All checks come before the first write, so a refused table
// leaves the map as it was. The comp channels are stored unchecked, as the map holds no limit for
// them.
bool RigToAnimMap::addTable(bool quat, uint32_t count, const uint16_t* rigChannels, const uint16_t* compChannels)
{
    uint32_t& numTables = quat ? m_numQuatTables : m_numPosTables;
    uint16_t* sizes = (quat ? m_quatTableSizes : m_posTableSizes).get(this);
    uint32_t* starts = (quat ? m_quatTables : m_posTables).get(this);
    const uint32_t k = numTables;
    if (k >= kMaxTables || count > 0xFFFF)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (rigChannels[i] >= m_numRigChannels)
            return false;
    // The room of a kind runs from its first table to the next kind's sizes
    // (orientation tables: to the end of the block).
    const uint32_t roomEnd =
        quat ? getMemoryRequirements(m_numEntries, m_numRigChannels).size : m_quatTableSizes.m_offset;
    // Summed in 64 bits so that a large start and count cannot wrap past the test.
    if (uint64_t(starts[k]) + 4ull * count > roomEnd)
        return false;
    sizes[k] = uint16_t(count);
    auto* pairs = reinterpret_cast<CompToRigPair*>(reinterpret_cast<uint8_t*>(this) + starts[k]);
    for (uint32_t i = 0; i < count; ++i)
        pairs[i] = CompToRigPair{rigChannels[i], compChannels[i]};
    numTables = k + 1;
    // Tables of a kind lie back to back: one starting at 400 with 3 pairs puts the next at 412.
    // The last table has no successor, and its start would fall outside the array.
    if (k + 1 < kMaxTables)
        starts[k + 1] = starts[k] + 4 * count;
    return true;
}

bool RigToAnimMap::addCompToRigMapTablePos(uint32_t count, const uint16_t* rigChannels, const uint16_t* compChannels)
{
    return addTable(false, count, rigChannels, compChannels);
}

bool RigToAnimMap::addCompToRigMapTableQuat(uint32_t count, const uint16_t* rigChannels, const uint16_t* compChannels)
{
    return addTable(true, count, rigChannels, compChannels);
}

// Expects numTables and both arrays to be checked already, as locate does. The range test must
// pass before the pairs are read.
bool RigToAnimMap::tablesInside(uint32_t size, uint32_t numTables, const uint16_t* sizes, const uint32_t* offsets) const
{
    for (uint32_t k = 0; k < numTables; ++k) {
        if (offsets[k] < kHeaderSize || !QVP::rangeFits(this, size, offsets[k], sizes[k], 4, 2))
            return false;
        const CompToRigPair* pairs = tableAt(offsets[k]);
        for (uint32_t i = 0; i < sizes[k]; ++i)
            if (pairs[i].m_rigChannelIndex >= m_numRigChannels)
                return false;
    }
    return true;
}

// Works from the outside in: each count or offset is tested before anything it leads to is read.
// Nothing is written, so a refusal needs no undoing.
bool RigToAnimMap::locate(uint32_t size)
{
    if (size < kHeaderSize || !QVP::isAligned(this, 4) || m_numPosTables > kMaxTables || m_numQuatTables > kMaxTables)
        return false;
    // An offset below kHeaderSize is refused because the part would overlap the map's own fields.
    const auto inside = [&](uint32_t offset, uint64_t count, uint64_t elem, uint32_t align) {
        return offset >= kHeaderSize && QVP::rangeFits(this, size, offset, count, elem, align);
    };
    if (!inside(m_entries.m_offset, m_numEntries, 4, 2) || !inside(m_usedChannels.m_offset, 1, 8, 4) ||
        !inside(m_posTableSizes.m_offset, kMaxTables, 2, 2) || !inside(m_posTables.m_offset, kMaxTables, 4, 4) ||
        !inside(m_quatTableSizes.m_offset, kMaxTables, 2, 2) || !inside(m_quatTables.m_offset, kMaxTables, 4, 4))
        return false;
    // The first 8 bytes were just shown to be inside, so the two counts can be read; the words
    // after them are tested once the counts agree with the map.
    const QVP::BitArray* used = getUsedChannels();
    if (used->m_numBits != m_numRigChannels || used->m_numWords != wordsFor(m_numRigChannels) ||
        !inside(m_usedChannels.m_offset + 8, used->m_numWords, 4, 4))
        return false;
    for (uint32_t i = 0; i < m_numEntries; ++i)
        if (getEntry(i).m_rigChannelIndex >= m_numRigChannels)
            return false;
    return tablesInside(size, m_numPosTables, m_posTableSizes.get(this), m_posTables.get(this)) &&
           tablesInside(size, m_numQuatTables, m_quatTableSizes.get(this), m_quatTables.get(this));
}

// Relies on entries in ascending rig channel order. It starts at the entry numbered r, or at the
// last one, and walks towards r. With rig channels 0, 2, 5 and r = 2 it starts at entry 2, sees 5
// and steps down to entry 1. For r = 3 it stops at the same entry and fails. index is written only
// on success.
bool RigToAnimMap::findEntryIndexForRigChannelIndex(uint32_t r, uint32_t& index) const
{
    const uint32_t n = m_numEntries;
    if (n == 0)
        return false;
    const MapPair* e = m_entries.get(this);
    // Signed and wider than the count, so that stepping below entry 0 gives -1 and ends the walk.
    int64_t i = std::min<uint32_t>(r, n - 1);
    if (e[i].m_rigChannelIndex < r) {
        while (i < int64_t(n) && e[i].m_rigChannelIndex < r)
            ++i;
    } else {
        while (i >= 0 && e[i].m_rigChannelIndex > r)
            --i;
    }
    if (i < 0 || i >= int64_t(n) || e[i].m_rigChannelIndex != r)
        return false;
    index = uint32_t(i);
    return true;
}

// Animation channels need no order here: the first comparison only picks which side to search
// first, and the other side follows. With animation channels 4, 0, 1 and a = 4 it starts at entry
// 2, finds nothing above, then goes down to entry 0. If a channel occurs twice, the entry found
// depends on where the search starts.
bool RigToAnimMap::findEntryIndexForAnimChannelIndex(uint32_t a, uint32_t& index) const
{
    const uint32_t n = m_numEntries;
    if (n == 0)
        return false;
    const MapPair* e = m_entries.get(this);
    const int64_t start = std::min<uint32_t>(a, n - 1);
    const auto found = [&](int64_t i) {
        index = uint32_t(i);
        return true;
    };
    if (e[start].m_animChannelIndex == a)
        return found(start);
    if (e[start].m_animChannelIndex < a) {
        for (int64_t i = start + 1; i < int64_t(n); ++i)
            if (e[i].m_animChannelIndex == a)
                return found(i);
        for (int64_t i = start - 1; i >= 0; --i)
            if (e[i].m_animChannelIndex == a)
                return found(i);
    } else {
        for (int64_t i = start - 1; i >= 0; --i)
            if (e[i].m_animChannelIndex == a)
                return found(i);
        for (int64_t i = start + 1; i < int64_t(n); ++i)
            if (e[i].m_animChannelIndex == a)
                return found(i);
    }
    return false;
}

// Uses the bone's index as the rig channel index. An unknown name and a bone without an entry both
// give kNotFound.
uint32_t RigToAnimMap::getAnimChannelIndexFromRigBoneName(const char* name, const AnimRigDef* rig) const
{
    const uint32_t bone = rig->getBoneIndexFromName(name);
    if (bone == AnimRigDef::kNotFound)
        return kNotFound;
    uint32_t index;
    if (!findEntryIndexForRigChannelIndex(bone, index))
        return kNotFound;
    return getEntry(index).m_animChannelIndex;
}

// Compares contents in stored order, so the same pairs in another order are unequal. Counts and
// sizes are compared first, which keeps each memcmp within both maps. Channel bits and offsets
// take no part.
bool RigToAnimMap::isEqual(const RigToAnimMap& o) const
{
    if (m_numRigChannels != o.m_numRigChannels || m_numEntries != o.m_numEntries ||
        m_numPosTables != o.m_numPosTables || m_numQuatTables != o.m_numQuatTables)
        return false;
    if (m_numEntries && std::memcmp(m_entries.get(this), o.m_entries.get(&o), 4ull * m_numEntries) != 0)
        return false;
    for (uint32_t k = 0; k < m_numPosTables; ++k)
        if (getPosTableSize(k) != o.getPosTableSize(k) ||
            std::memcmp(getPosTable(k), o.getPosTable(k), 4ull * getPosTableSize(k)) != 0)
            return false;
    for (uint32_t k = 0; k < m_numQuatTables; ++k)
        if (getQuatTableSize(k) != o.getQuatTableSize(k) ||
            std::memcmp(getQuatTable(k), o.getQuatTable(k), 4ull * getQuatTableSize(k)) != 0)
            return false;
    return true;
}

// Stores the map's ID, not its address; getRigToAnimMap returns null until fixupRigToAnimMap has
// succeeded.
AttribDataRigToAnimMap* AttribDataRigToAnimMap::init(QVP::Memory::Resource& resource, int32_t mapObjectId,
                                                     uint32_t numRigChannels, const QVP::Memory::Format& mapFormat,
                                                     uint16_t refCount)
{
    AttribDataRigToAnimMap* a = place(resource, refCount);
    if (!a)
        return nullptr;
    a->m_mapFormat = mapFormat;
    a->m_fixedUp = 0;
    a->m_mapObjectId = mapObjectId;
    a->m_numRigChannels = numRigChannels;
    return a;
}

bool AttribDataRigToAnimMap::locate(AttribData* data, uint32_t size)
{
    if (!AttribDataFixed::locate(data, size))
        return false;
    // A flag stored with the data says nothing about which objects are registered now, so fixup
    // has to run again.
    static_cast<AttribDataRigToAnimMap*>(data)->m_fixedUp = 0;
    return true;
}

bool AttribDataRigToAnimMap::fixupRigToAnimMap()
{
    // The type is confirmed before the cast below, which would otherwise read another kind of
    // object as a map.
    if (Manager::getRegisteredObjectType(m_mapObjectId) != Manager::kAsset_RigToAnimMap)
        return false;
    const auto* map = static_cast<const RigToAnimMap*>(Manager::getObjectPtrFromObjectID(m_mapObjectId));
    if (map->getNumRigChannels() != m_numRigChannels)
        return false;
    m_fixedUp = 1;
    return true;
}

bool AttribDataRigToAnimMap::unfixRigToAnimMap()
{
    m_fixedUp = 0;
    return true;
}

// Looks the ID up on each call instead of keeping a pointer.
const RigToAnimMap* AttribDataRigToAnimMap::getRigToAnimMap() const
{
    return m_fixedUp
               ? static_cast<const RigToAnimMap*>(Manager::getObjectOfType(m_mapObjectId, Manager::kAsset_RigToAnimMap))
               : nullptr;
}

} // namespace KX
