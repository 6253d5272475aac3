/*
 * Stores sets of event tracks as object ids with parallel per-track arrays, all in one block after
 * a fixed part. One template serves the discrete and curve sets, and a separate type with one more
 * array serves duration tracks. The size, the offsets written by relocate and the element widths
 * checked by locate describe the same layout and must agree. Track definitions are held by the
 * manager, so they have to be registered there before locate will accept a set that names them,
 * and getTrack looks them up by id on each call.
 */
#include "kxAttribDataSourceEventTracks.h"

#include "kxManager.h"

#include <cstring>

namespace KX {

namespace {

// Sizes that 32 bits cannot hold are refused as (0, 16).
QVP::Memory::Format formatOf(uint64_t size)
{
    // Rounding is done in 64 bits before the comparison, so a size that passes 32 bits only
    // through rounding is refused as well.
    size = QVP::alignUp(size, AttribData::kAlignment);
    return QVP::Memory::Format(size > UINT32_MAX ? 0 : uint32_t(size), AttribData::kAlignment);
}

// The registered type is compared first because the manager returns an untyped pointer, and the
// cast is right only for an object of the expected kind. A mismatch gives null.
template <typename Def> const Def* resolve(int32_t objectId, uint32_t assetType)
{
    if (Manager::getRegisteredObjectType(objectId) != assetType)
        return nullptr;
    return static_cast<const Def*>(Manager::getObjectPtrFromObjectID(objectId));
}

// Requires both the right type and an object behind each id, and stops at the first that fails. An
// empty list passes.
bool idsRegistered(const int32_t* ids, uint32_t n, uint32_t assetType)
{
    for (uint32_t i = 0; i < n; ++i)
        if (Manager::getRegisteredObjectType(ids[i]) != assetType ||
            !Manager::getObjectPtrFromObjectID(ids[i]))
            return false;
    return true;
}

} // namespace

// Each track takes 16 bytes: 4 for its id, 4 for its runtime id and 8 for its pair. The 64-bit
// factor matters from 0x10000000 tracks on, where the product reaches 2^32.
template <typename Def, uint16_t TypeId, uint32_t AssetType>
QVP::Memory::Format AttribDataSourceEventTrackSetT<Def, TypeId, AssetType>::getMemoryRequirements(uint32_t n)
{
    return formatOf(kFixedSize + 16ull * n);
}

template <typename Def, uint16_t TypeId, uint32_t AssetType>
AttribDataSourceEventTrackSetT<Def, TypeId, AssetType>*
AttribDataSourceEventTrackSetT<Def, TypeId, AssetType>::init(QVP::Memory::Resource& resource, uint32_t n,
                                                             uint16_t refCount)
{
    const QVP::Memory::Format f = getMemoryRequirements(n);
    // The fit is tried on a copy, so a resource that is too small is left as it was for the
    // caller.
    QVP::Memory::Resource probe = resource;
    if (f.size == 0 || !probe.alignAndIncrease(f))
        return nullptr;
    auto* a = static_cast<AttribDataSourceEventTrackSetT*>(placeHeader(resource, f, TypeId, refCount));
    // The ids start at zero, so the caller has to store the track ids after init.
    std::memset(a->bytes() + kHeaderSize, 0, f.size - kHeaderSize);
    // The count comes before relocate, which works out the array positions from it.
    a->m_numTracks = n;
    relocate(a);
    return a;
}

template <typename Def, uint16_t TypeId, uint32_t AssetType>
AttribDataSourceEventTrackSetT<Def, TypeId, AssetType>*
AttribDataSourceEventTrackSetT<Def, TypeId, AssetType>::create(QVP::MemoryAllocator* allocator, uint32_t n,
                                                               uint16_t refCount)
{
    const QVP::Memory::Format f = getMemoryRequirements(n);
    if (f.size == 0)
        return nullptr;
    return createWith<AttribDataSourceEventTrackSetT>(allocator, f,
                                                      [&](QVP::Memory::Resource& r) { return init(r, n, refCount); });
}

// Confirms that the three arrays fit in the block before the ids are read from one of them. A set
// with no tracks passes whatever positions it stores, provided rangeFits accepts them for zero
// items.
template <typename Def, uint16_t TypeId, uint32_t AssetType>
bool AttribDataSourceEventTrackSetT<Def, TypeId, AssetType>::locate(AttribData* data, uint32_t size)
{
    if (!data || size < kFixedSize || !AttribData::locate(data, size) || data->m_type != TypeId)
        return false;
    auto* a = static_cast<AttribDataSourceEventTrackSetT*>(data);
    const uint32_t n = a->m_numTracks;
    if (!QVP::rangeFits(a, size, a->m_tracks.m_offset, n, 4, 4) ||
        !QVP::rangeFits(a, size, a->m_trackRuntimeIDs.m_offset, n, 4, 4) ||
        !QVP::rangeFits(a, size, a->m_trackPairs.m_offset, n, 8, 4))
        return false;
    // Each array must also start past the fixed part it would otherwise overlap.
    if (n != 0 && (a->m_tracks.m_offset < kFixedSize || a->m_trackRuntimeIDs.m_offset < kFixedSize ||
                   a->m_trackPairs.m_offset < kFixedSize))
        return false;
    return idsRegistered(a->getTrackIDs(), n, AssetType);
}

// Places the arrays one after another from the stored count. For three tracks they start 0, 12 and
// 24 bytes after the fixed part, and the last ends at 48.
template <typename Def, uint16_t TypeId, uint32_t AssetType>
bool AttribDataSourceEventTrackSetT<Def, TypeId, AssetType>::relocate(AttribData* data)
{
    auto* a = static_cast<AttribDataSourceEventTrackSetT*>(data);
    const uint32_t n = a->m_numTracks;
    a->m_tracks.m_offset = kFixedSize;
    a->m_trackRuntimeIDs.m_offset = kFixedSize + 4 * n;
    a->m_trackPairs.m_offset = kFixedSize + 8 * n;
    return true;
}

// An index past the end gives null, as does an id that is not registered with the expected type.
template <typename Def, uint16_t TypeId, uint32_t AssetType>
const Def* AttribDataSourceEventTrackSetT<Def, TypeId, AssetType>::getTrack(uint32_t i) const
{
    return i < m_numTracks ? resolve<Def>(getTrackIDs()[i], AssetType) : nullptr;
}

// The template's bodies are in a source file, so other source files can link only against the
// instances made here. A further kind of track set needs its own line.
template struct AttribDataSourceEventTrackSetT<EventTrackDefDiscrete, ATTRIB_TYPE_SOURCE_DISCRETE_EVENT_TRACKS, 3>;
template struct AttribDataSourceEventTrackSetT<EventTrackDefCurve, ATTRIB_TYPE_SOURCE_CURVE_EVENT_TRACKS, 5>;

// The asset types are written as plain numbers in the instantiations above; the build stops here
// if the manager's values move away from them.
static_assert(Manager::kAsset_EventTrackDiscrete == 3 && Manager::kAsset_EventTrackCurve == 5);

// The extra 4 bytes per track, 20 instead of 16, hold the word array that the other sets do not
// have.
QVP::Memory::Format AttribDataSourceDurationEventTrackSet::getMemoryRequirements(uint32_t n)
{
    return formatOf(kFixedSize + 20ull * n);
}

AttribDataSourceDurationEventTrackSet* AttribDataSourceDurationEventTrackSet::init(QVP::Memory::Resource& resource,
                                                                                   uint32_t n, uint16_t refCount)
{
    const QVP::Memory::Format f = getMemoryRequirements(n);
    QVP::Memory::Resource probe = resource;
    if (f.size == 0 || !probe.alignAndIncrease(f))
        return nullptr;
    auto* a = static_cast<AttribDataSourceDurationEventTrackSet*>(placeHeader(resource, f, sm_type, refCount));
    std::memset(a->bytes() + kHeaderSize, 0, f.size - kHeaderSize);
    a->m_numTracks = n;
    relocate(a);
    // Unlike in the other sets, the runtime ids and the words start with all bits set rather than
    // zero. Both fills go through the array offsets and so must follow relocate.
    std::memset(a->getRuntimeIDs(), 0xFF, 4ull * n);
    std::memset(a->m_trackWords.get(a), 0xFF, 4ull * n);
    return a;
}

AttribDataSourceDurationEventTrackSet* AttribDataSourceDurationEventTrackSet::create(QVP::MemoryAllocator* allocator,
                                                                                     uint32_t n, uint16_t refCount)
{
    const QVP::Memory::Format f = getMemoryRequirements(n);
    if (f.size == 0)
        return nullptr;
    return createWith<AttribDataSourceDurationEventTrackSet>(
        allocator, f, [&](QVP::Memory::Resource& r) { return init(r, n, refCount); });
}

// Applies the checks of the template's locate to four arrays, then requires each id to be a
// registered duration track.
bool AttribDataSourceDurationEventTrackSet::locate(AttribData* data, uint32_t size)
{
    if (!data || size < kFixedSize || !AttribData::locate(data, size) || data->m_type != sm_type)
        return false;
    auto* a = static_cast<AttribDataSourceDurationEventTrackSet*>(data);
    const uint32_t n = a->m_numTracks;
    // The entries of offsets and widths belong together by position, so the 8 at index 2 is the
    // size of one track pair.
    const uint32_t offsets[4] = {a->m_tracks.m_offset, a->m_trackRuntimeIDs.m_offset, a->m_trackPairs.m_offset,
                                 a->m_trackWords.m_offset};
    const uint32_t widths[4] = {4, 4, 8, 4};
    for (int k = 0; k < 4; ++k)
        if (!QVP::rangeFits(a, size, offsets[k], n, widths[k], 4) || (n != 0 && offsets[k] < kFixedSize))
            return false;
    return idsRegistered(a->getTrackIDs(), n, Manager::kAsset_EventTrackDuration);
}

// The words come last, after 16 bytes per track for the other three arrays. For three tracks the
// starts are 0, 12, 24 and 48 bytes after the fixed part, and the end is at 60.
bool AttribDataSourceDurationEventTrackSet::relocate(AttribData* data)
{
    auto* a = static_cast<AttribDataSourceDurationEventTrackSet*>(data);
    const uint32_t n = a->m_numTracks;
    a->m_tracks.m_offset = kFixedSize;
    a->m_trackRuntimeIDs.m_offset = kFixedSize + 4 * n;
    a->m_trackPairs.m_offset = kFixedSize + 8 * n;
    a->m_trackWords.m_offset = kFixedSize + 16 * n;
    return true;
}

const EventTrackDefDuration* AttribDataSourceDurationEventTrackSet::getTrack(uint32_t i) const
{
    return i < m_numTracks ? resolve<EventTrackDefDuration>(getTrackIDs()[i], Manager::kAsset_EventTrackDuration)
                           : nullptr;
}

} // namespace KX
