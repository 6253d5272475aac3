// Attribute types 26 to 28: the event-track definitions of one clip (by
// registered object id, in the stored and the located form alike) and the
// run-time id each track's events carry.
#pragma once

#include "kxAttribData.h"
#include "kxManager.h"

#include <cstring>
#include <initializer_list>

namespace KX {

// Discrete (26) and curve (27): count, then the offsets of the track ids,
// the runtime ids and the pairs, arrays from byte 32. Duration (28) has a
// fourth array of words and its arrays from byte 48.
template <uint16_t TypeId, uint32_t AssetType, bool Duration> struct AttribDataSourceEventTrackSet : AttribData {
    static constexpr uint16_t sm_type = TypeId;
    static constexpr uint32_t kFixedSize = Duration ? 48 : 32;

    uint32_t m_numTracks;
    uint32_t m_tracks;      // object ids, from the attribute
    uint32_t m_secondArray; // runtime ids (discrete, curve) or pairs (duration)
    uint32_t m_thirdArray;  // pairs (discrete, curve) or runtime ids (duration)

    uint32_t* trackIds() { return reinterpret_cast<uint32_t*>(bytes() + m_tracks); }
    const uint32_t* trackIds() const { return reinterpret_cast<const uint32_t*>(bytes() + m_tracks); }
    const uint32_t* getTrackRuntimeIDs() const
    {
        return reinterpret_cast<const uint32_t*>(bytes() + (Duration ? m_thirdArray : m_secondArray));
    }
    const uint32_t* getTrackPairs() const
    {
        return reinterpret_cast<const uint32_t*>(bytes() + (Duration ? m_secondArray : m_thirdArray));
    }
    const uint32_t* getTrackWords() const
    {
        uint32_t at;
        std::memcpy(&at, bytes() + 32, 4);
        return Duration ? reinterpret_cast<const uint32_t*>(bytes() + at) : nullptr;
    }
    // The located track definition i; null past the count.
    const void* getTrack(uint32_t i) const
    {
        return i < m_numTracks ? Manager::getObjectPtrFromObjectID(int32_t(trackIds()[i])) : nullptr;
    }

    // Format(0, 16) when n is too large.
    static QVP::Memory::Format getMemoryRequirements(uint32_t n)
    {
        const uint64_t size = QVP::alignUp(kFixedSize + (Duration ? 20ull : 16ull) * n, kAlignment);
        return QVP::Memory::Format(size > UINT32_MAX ? 0 : uint32_t(size), kAlignment);
    }
    // Track ids and pairs 0; runtime ids 0 (duration: 0xFFFFFFFF), words 0xFFFFFFFF.
    [[nodiscard]] static AttribDataSourceEventTrackSet* init(QVP::Memory::Resource& r, uint32_t n, uint16_t refCount)
    {
        const QVP::Memory::Format f = getMemoryRequirements(n);
        AttribData* a = f.size ? placeHeader(r, f, TypeId, refCount) : nullptr;
        if (!a)
            return nullptr;
        std::memset(a->bytes() + kHeaderSize, 0, f.size - kHeaderSize);
        auto* s = static_cast<AttribDataSourceEventTrackSet*>(a);
        s->m_numTracks = n;
        place(s, n);
        if (Duration) {
            uint32_t* ids = const_cast<uint32_t*>(s->getTrackRuntimeIDs());
            uint32_t* words = const_cast<uint32_t*>(s->getTrackWords());
            for (uint32_t i = 0; i < n; ++i)
                ids[i] = words[i] = 0xFFFFFFFF;
        }
        return s;
    }
    // False when an array lies outside size bytes or a track id does not
    // name a registered event track of the set's kind.
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size)
    {
        if (size < kFixedSize || !AttribData::locate(data, size) || data->m_type != TypeId)
            return false;
        auto* s = static_cast<AttribDataSourceEventTrackSet*>(data);
        const uint32_t n = s->m_numTracks;
        uint32_t words = 0;
        std::memcpy(&words, s->bytes() + 32, 4);
        for (uint32_t at : {s->m_tracks, s->m_secondArray, s->m_thirdArray})
            if (at < kFixedSize || !QVP::rangeFits(data, size, at, n, 4, 4))
                return false;
        if (!QVP::rangeFits(data, size, s->m_secondArray, n, Duration ? 8 : 4, 4) ||
            !QVP::rangeFits(data, size, s->m_thirdArray, n, Duration ? 4 : 8, 4))
            return false;
        if (Duration && (words < kFixedSize || !QVP::rangeFits(data, size, words, n, 4, 4)))
            return false;
        for (uint32_t i = 0; i < n; ++i)
            if (Manager::getRegisteredObjectType(int32_t(s->trackIds()[i])) != AssetType)
                return false;
        return true;
    }
    [[nodiscard]] static bool dislocate(AttribData* data) { return data != nullptr; }
    [[nodiscard]] static bool relocate(AttribData* data)
    {
        auto* s = static_cast<AttribDataSourceEventTrackSet*>(data);
        place(s, s->m_numTracks);
        return true;
    }

private:
    static void place(AttribDataSourceEventTrackSet* s, uint32_t n)
    {
        s->m_tracks = kFixedSize;
        s->m_secondArray = kFixedSize + (Duration ? 8 : 4) * n;
        s->m_thirdArray = kFixedSize + (Duration ? 4 : 8) * n;
        if (Duration) {
            const uint32_t words = kFixedSize + 16 * n;
            std::memcpy(s->bytes() + 32, &words, 4);
        }
    }
};

struct AttribDataSourceDiscreteEventTrackSet
    : AttribDataSourceEventTrackSet<ATTRIB_TYPE_SOURCE_DISCRETE_EVENT_TRACKS, Manager::kAsset_EventTrackDiscrete,
                                    false> {};
struct AttribDataSourceCurveEventTrackSet
    : AttribDataSourceEventTrackSet<ATTRIB_TYPE_SOURCE_CURVE_EVENT_TRACKS, Manager::kAsset_EventTrackCurve, false> {};
struct AttribDataSourceDurationEventTrackSet : AttribDataSourceEventTrackSet<ATTRIB_TYPE_SOURCE_DURATION_EVENT_TRACKS,
                                                                             Manager::kAsset_EventTrackDuration, true> {
};

} // namespace KX
