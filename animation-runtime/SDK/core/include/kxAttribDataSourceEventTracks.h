// Attribute types 26, 27 and 28: the discrete, curve and duration event
// tracks of one clip, each with the runtime id its sampled events carry.
//
// Tracks are named by the object ids under which the host registered the
// stored track records; the ids stay in the attribute, located or not, and
// each access resolves one through the manager's object registry (a 64-bit
// address does not fit the stored 32-bit slot). The arrays follow the fixed
// part and are reached through byte offsets from the attribute:
//   discrete, curve: 16 count, 20 tracks, 24 runtime ids, 28 pairs; arrays
//     from 32 (tracks, runtime ids, pairs); 32 + 16n bytes.
//   duration: 16 count, 20 tracks, 24 pairs, 28 runtime ids, 32 words;
//     arrays from 48 (tracks, runtime ids, pairs, words); 48 + 20n rounded
//     up to 16 bytes.
#pragma once

#include "kxAttribData.h"
#include "kxEventTrack.h"
#include "kxEventTrackCurve.h"
#include "kxEventTrackDuration.h"

#include <cstdint>

namespace KX {

struct SourceTrackPair {
    uint32_t m_first;
    uint32_t m_second;
};
static_assert(sizeof(SourceTrackPair) == 8);

// Discrete (26) and curve (27) sets share one layout.
template <typename Def, uint16_t TypeId, uint32_t AssetType> struct AttribDataSourceEventTrackSetT : AttribData {
    static constexpr uint16_t sm_type = TypeId;
    static constexpr uint32_t kFixedSize = 32;
    using TrackDef = Def;

    uint32_t m_numTracks;
    QVP::Offset32<int32_t> m_tracks; // object ids
    QVP::Offset32<uint32_t> m_trackRuntimeIDs;
    QVP::Offset32<SourceTrackPair> m_trackPairs;

    // Counts past what 32 bits can size give (0, 16).
    static QVP::Memory::Format getMemoryRequirements(uint32_t numTracks);
    // Every object id, runtime id and pair 0. Null when the resource has no
    // room.
    static AttribDataSourceEventTrackSetT* init(QVP::Memory::Resource& resource, uint32_t numTracks,
                                                uint16_t refCount);
    static AttribDataSourceEventTrackSetT* create(QVP::MemoryAllocator* allocator, uint32_t numTracks,
                                                  uint16_t refCount);
    // False when the arrays lie outside size bytes or are misaligned, or a
    // track id names no registered track of this kind: a sampling task
    // could not reach that track. A set of 0 tracks consults no registry.
    static bool locate(AttribData* data, uint32_t size);
    static bool dislocate(AttribData* data) { return data != nullptr; }
    // Recomputes the array offsets after the block was copied whole.
    static bool relocate(AttribData* data);

    uint32_t getNumTracks() const { return m_numTracks; }
    int32_t* getTrackIDs() { return m_tracks.get(this); }
    const int32_t* getTrackIDs() const { return m_tracks.get(this); }
    uint32_t* getRuntimeIDs() { return m_trackRuntimeIDs.get(this); }
    const uint32_t* getRuntimeIDs() const { return m_trackRuntimeIDs.get(this); }
    SourceTrackPair* getTrackPairs() { return m_trackPairs.get(this); }
    // The track registered under entry i's id; null past the count or when
    // nothing of this kind is registered under it (any more).
    const Def* getTrack(uint32_t i) const;
    uint32_t getRuntimeID(uint32_t i) const { return i < m_numTracks ? getRuntimeIDs()[i] : 0xFFFFFFFFu; }
};

using AttribDataSourceDiscreteEventTrackSetBase =
    AttribDataSourceEventTrackSetT<EventTrackDefDiscrete, ATTRIB_TYPE_SOURCE_DISCRETE_EVENT_TRACKS, 3>;
using AttribDataSourceCurveEventTrackSetBase =
    AttribDataSourceEventTrackSetT<EventTrackDefCurve, ATTRIB_TYPE_SOURCE_CURVE_EVENT_TRACKS, 5>;
struct AttribDataSourceDiscreteEventTrackSet : AttribDataSourceDiscreteEventTrackSetBase {};
struct AttribDataSourceCurveEventTrackSet : AttribDataSourceCurveEventTrackSetBase {};
static_assert(sizeof(AttribDataSourceDiscreteEventTrackSet) == 32);

struct AttribDataSourceDurationEventTrackSet : AttribData {
    static constexpr uint16_t sm_type = ATTRIB_TYPE_SOURCE_DURATION_EVENT_TRACKS;
    static constexpr uint32_t kFixedSize = 48;
    using TrackDef = EventTrackDefDuration;

    uint32_t m_numTracks;
    QVP::Offset32<int32_t> m_tracks; // object ids
    QVP::Offset32<SourceTrackPair> m_trackPairs;
    QVP::Offset32<uint32_t> m_trackRuntimeIDs;
    QVP::Offset32<uint32_t> m_trackWords;
    uint32_t m_pad[3];

    static QVP::Memory::Format getMemoryRequirements(uint32_t numTracks);
    // Object ids 0, runtime ids 0xFFFFFFFF, pairs 0, words 0xFFFFFFFF.
    static AttribDataSourceDurationEventTrackSet* init(QVP::Memory::Resource& resource, uint32_t numTracks,
                                                       uint16_t refCount);
    static AttribDataSourceDurationEventTrackSet* create(QVP::MemoryAllocator* allocator, uint32_t numTracks,
                                                         uint16_t refCount);
    static bool locate(AttribData* data, uint32_t size);
    static bool dislocate(AttribData* data) { return data != nullptr; }
    static bool relocate(AttribData* data);

    uint32_t getNumTracks() const { return m_numTracks; }
    int32_t* getTrackIDs() { return m_tracks.get(this); }
    const int32_t* getTrackIDs() const { return m_tracks.get(this); }
    uint32_t* getRuntimeIDs() { return m_trackRuntimeIDs.get(this); }
    const uint32_t* getRuntimeIDs() const { return m_trackRuntimeIDs.get(this); }
    const EventTrackDefDuration* getTrack(uint32_t i) const;
    uint32_t getRuntimeID(uint32_t i) const { return i < m_numTracks ? getRuntimeIDs()[i] : 0xFFFFFFFFu; }
};
static_assert(sizeof(AttribDataSourceDurationEventTrackSet) == 48);

} // namespace KX
