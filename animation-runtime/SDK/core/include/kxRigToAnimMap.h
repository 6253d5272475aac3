// Rig-to-animation maps (bundle records of type 2): which clip channel
// drives which rig channel, the channels the map uses, and up to eight
// position and eight orientation compression tables; and the map attribute,
// which names its map by object id and resolves it once its animation set
// is loaded.
#pragma once

#include "QVBuffer.h"
#include "kxAttribDataFixed.h"

namespace KX {

class AnimRigDef;

struct MapPair {
    uint16_t m_rigChannelIndex;
    uint16_t m_animChannelIndex;
    static bool locate(MapPair*) { return true; }
    static bool dislocate(MapPair*) { return true; }
};

// One pair of a compression table.
struct CompToRigPair {
    uint16_t m_rigChannelIndex;
    uint16_t m_compChannelIndex;
};

class RigToAnimMap {
public:
    static constexpr uint32_t kMaxTables = 8;
    static constexpr uint32_t kHeaderSize = 40;
    static constexpr uint32_t kNotFound = 0xFFFFFFFF;

    static QVP::Memory::Format getMemoryRequirements(uint32_t numEntries, uint32_t numRigChannels);
    // An empty map (entries (0, 0), no used channels, no tables) at the
    // resource's next 16-aligned address; null when it has no room.
    [[nodiscard]] static RigToAnimMap* init(QVP::Memory::Resource& resource, uint32_t numEntries,
                                            uint32_t numRigChannels);
    // Append one compression table. False, nothing changed, when eight are
    // there already, a channel is out of range or the table would pass the
    // room the map reserves for its kind.
    [[nodiscard]] bool addCompToRigMapTablePos(uint32_t count, const uint16_t* rigChannels,
                                               const uint16_t* compChannels);
    [[nodiscard]] bool addCompToRigMapTableQuat(uint32_t count, const uint16_t* rigChannels,
                                                const uint16_t* compChannels);
    // Sets an entry and marks its rig channel used; false when out of range.
    [[nodiscard]] bool setEntry(uint32_t index, uint16_t rigChannel, uint16_t animChannel);

    // Checks a stored map against the size bytes it may use: every array
    // and table inside, every rig channel below the rig-channel count.
    [[nodiscard]] bool locate(uint32_t size);
    bool dislocate() { return true; }
    void relocate() {}

    [[nodiscard]] bool findEntryIndexForRigChannelIndex(uint32_t rigChannel, uint32_t& index) const;
    [[nodiscard]] bool findEntryIndexForAnimChannelIndex(uint32_t animChannel, uint32_t& index) const;
    uint32_t getAnimChannelIndexFromRigBoneName(const char* name, const AnimRigDef* rig) const;
    [[nodiscard]] bool isEqual(const RigToAnimMap& other) const;

    uint32_t getNumRigChannels() const { return m_numRigChannels; }
    uint32_t getNumEntries() const { return m_numEntries; }
    const MapPair& getEntry(uint32_t i) const { return m_entries.get(this)[i]; }
    const QVP::BitArray* getUsedChannels() const { return m_usedChannels.get(this); }
    uint32_t getNumPosTables() const { return m_numPosTables; }
    uint32_t getNumQuatTables() const { return m_numQuatTables; }
    uint32_t getPosTableSize(uint32_t k) const { return m_posTableSizes.get(this)[k]; }
    uint32_t getQuatTableSize(uint32_t k) const { return m_quatTableSizes.get(this)[k]; }
    const CompToRigPair* getPosTable(uint32_t k) const { return tableAt(m_posTables.get(this)[k]); }
    const CompToRigPair* getQuatTable(uint32_t k) const { return tableAt(m_quatTables.get(this)[k]); }

private:
    const CompToRigPair* tableAt(uint32_t offset) const
    {
        return reinterpret_cast<const CompToRigPair*>(reinterpret_cast<const uint8_t*>(this) + offset);
    }
    [[nodiscard]] bool addTable(bool quat, uint32_t count, const uint16_t* rigChannels, const uint16_t* compChannels);
    [[nodiscard]] bool tablesInside(uint32_t size, uint32_t numTables, const uint16_t* sizes,
                                    const uint32_t* offsets) const;
    void layOut();

    uint32_t m_numRigChannels;
    uint32_t m_numEntries;
    uint32_t m_numPosTables;
    uint32_t m_numQuatTables;
    QVP::Offset32<MapPair> m_entries;
    QVP::Offset32<QVP::BitArray> m_usedChannels;
    QVP::Offset32<uint16_t> m_posTableSizes;
    QVP::Offset32<uint32_t> m_posTables;
    QVP::Offset32<uint16_t> m_quatTableSizes;
    QVP::Offset32<uint32_t> m_quatTables;
};
static_assert(sizeof(RigToAnimMap) == RigToAnimMap::kHeaderSize);

// Attribute type 23. The word at 24 says whether the map is resolved (the
// stored form of the 32-bit design held a pointer there, null once located).
struct alignas(16) AttribDataRigToAnimMap : AttribDataFixed<AttribDataRigToAnimMap, ATTRIB_TYPE_RIG_TO_ANIM_MAP> {
    QVP::Memory::Format m_mapFormat;
    uint32_t m_fixedUp;
    int32_t m_mapObjectId;
    uint32_t m_numRigChannels;

    [[nodiscard]] static AttribDataRigToAnimMap* init(QVP::Memory::Resource& resource, int32_t mapObjectId,
                                                      uint32_t numRigChannels, const QVP::Memory::Format& mapFormat,
                                                      uint16_t refCount = 0);
    // Unresolved after locate, whatever the stored word held.
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size);
    // False unless the id names a registered map of the expected channel count.
    [[nodiscard]] bool fixupRigToAnimMap();
    [[nodiscard]] bool unfixRigToAnimMap();
    // The map once fixed up and still registered; null otherwise.
    const RigToAnimMap* getRigToAnimMap() const;
};

// Character controller definition (bundle records of type 7), handed out as stored.
struct SampleCharacterController {
    uint32_t m_shape;
    float m_height;
    float m_radius;
    float m_skinWidth;
    float m_stepHeight;
    float m_maxPushForce;
    float m_maxSlopeAngle;
    uint32_t m_colour;
    uint32_t m_visible;

    uint32_t getShape() const { return m_shape; }
    float getHeight() const { return m_height; }
    float getRadius() const { return m_radius; }
    float getSkinWidth() const { return m_skinWidth; }
    float getStepHeight() const { return m_stepHeight; }
    float getMaxPushForce() const { return m_maxPushForce; }
    float getMaxSlopeAngle() const { return m_maxSlopeAngle; }
    uint32_t getColour() const { return m_colour; }
    [[nodiscard]] bool getVisible() const { return m_visible != 0; }
    [[nodiscard]] bool locate(uint32_t size) const { return size >= sizeof(*this) && QVP::isAligned(this, 4); }
    bool dislocate() { return true; }
};
static_assert(sizeof(SampleCharacterController) == 36);

} // namespace KX
