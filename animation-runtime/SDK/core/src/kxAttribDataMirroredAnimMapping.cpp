/*
 * Builds, checks and applies a table that mirrors animation data left to right: bone pairs with
 * rotation offsets, plus pairs of event and track ids. The table is one block, a fixed part
 * followed by five arrays, and the references to the arrays are byte offsets, so both init
 * functions and relocate take the positions from the same layout function. Data that arrives as
 * bytes goes through locate before use. After that the lookups swap ids, and
 * exchangeBoneTransforms swaps channels of a pose in place.
 */
#include "kxAttribDataMirroredAnimMapping.h"

#include <cstring>

namespace KX {

namespace {

// Byte offsets of the arrays from the start of the attribute, with the rounded total in size.
struct Layout {
    uint32_t bones, offsets, indices, events, tracks, size;
};

// The arrays follow each other without padding, those with 16-byte items first, so each stays
// aligned for its items as long as kFixedSize is a multiple of 16. With b = 2, q = 3, e = 1 and t
// = 1, the offsets after kFixedSize are 0, 96, 144, 156 and 164, and the data ends at 172 before
// rounding. A change here must be matched in the element sizes used by locate and the copying
// init.
Layout layoutOf(uint32_t b, uint32_t e, uint32_t t, uint32_t q)
{
    Layout l;
    l.bones = AttribDataMirroredAnimMapping::kFixedSize;
    l.offsets = l.bones + 48 * b;
    l.indices = l.offsets + 16 * q;
    l.events = l.indices + 4 * q;
    l.tracks = l.events + 8 * e;
    l.size = uint32_t(QVP::alignUp(l.tracks + 8 * t, 16));
    return l;
}

// Looks a value up from both sides of a pair. With the pair (3, 7), 3 gives 7, 7 gives 3 and 5
// comes back unchanged. The first pair that holds the value wins, so with (1, 2) and (2, 3) the
// value 2 gives 1.
uint32_t exchange(const AttribDataMirroredAnimMapping::SimpleMapping* pairs, uint32_t n, uint32_t v)
{
    for (uint32_t i = 0; i < n; ++i) {
        if (pairs[i].m_first == v)
            return pairs[i].m_second;
        if (pairs[i].m_second == v)
            return pairs[i].m_first;
    }
    return v;
}

} // namespace

QVP::Memory::Format AttribDataMirroredAnimMapping::getMemoryRequirements(uint32_t b, uint32_t e, uint32_t t, uint32_t q)
{
    return QVP::Memory::Format(layoutOf(b, e, t, q).size, kAlignment);
}

// Gives default contents to the bone mappings alone. The event, track and bone offset arrays are
// sized and placed but not filled here, so the caller must write them before they are read.
AttribDataMirroredAnimMapping* AttribDataMirroredAnimMapping::init(QVP::Memory::Resource& resource, uint32_t b,
                                                                   uint32_t e, uint32_t t, uint32_t q,
                                                                   uint16_t refCount)
{
    auto* m = static_cast<AttribDataMirroredAnimMapping*>(
        placeHeader(resource, getMemoryRequirements(b, e, t, q), sm_type, refCount));
    if (!m)
        return nullptr;
    // Clearing starts after the header, which placeHeader has just written with the type and
    // reference count.
    std::memset(m->bytes() + kHeaderSize, 0, kFixedSize - kHeaderSize);
    m->m_numBoneMappings = b;
    m->m_numEventIDMappings = e;
    m->m_numTrackIDMappings = t;
    m->m_numBoneOffsets = q;
    // The four counts must be set by now, because relocate derives the array offsets from them.
    relocate(m);
    BoneMapping* bm = m->m_boneMappings.get(m);
    for (uint32_t i = 0; i < b; ++i)
        bm[i] = BoneMapping{QVP::Quat::identity(), QVP::Quat::identity(), 0, 0, {0, 0}};
    return m;
}

// Lays the block out with the other init, then copies the source arrays over it. A source pointer
// is not touched when its count is zero, so it may then be null.
AttribDataMirroredAnimMapping* AttribDataMirroredAnimMapping::init(QVP::Memory::Resource& resource, uint32_t b,
                                                                   const BoneMapping* boneMappings, uint32_t e,
                                                                   const SimpleMapping* eventIDMappings, uint32_t t,
                                                                   const SimpleMapping* trackIDMappings, uint32_t q,
                                                                   const QVP::Quat* boneOffsetQuats,
                                                                   const uint32_t* boneOffsetIndices, uint16_t refCount)
{
    AttribDataMirroredAnimMapping* m = init(resource, b, e, t, q, refCount);
    if (!m)
        return nullptr;
    if (b)
        std::memcpy(m->m_boneMappings.get(m), boneMappings, 48u * b);
    if (e)
        std::memcpy(m->m_eventIDMappings.get(m), eventIDMappings, 8u * e);
    if (t)
        std::memcpy(m->m_trackIDMappings.get(m), trackIDMappings, 8u * t);
    if (q) {
        std::memcpy(m->m_boneOffsetQuats.get(m), boneOffsetQuats, 16u * q);
        std::memcpy(m->m_boneOffsetIndices.get(m), boneOffsetIndices, 4u * q);
    }
    return m;
}

AttribDataMirroredAnimMapping* AttribDataMirroredAnimMapping::create(QVP::MemoryAllocator* allocator, uint32_t b,
                                                                     uint32_t e, uint32_t t, uint32_t q)
{
    return createWith<AttribDataMirroredAnimMapping>(allocator, getMemoryRequirements(b, e, t, q),
                                                     [&](QVP::Memory::Resource& r) { return init(r, b, e, t, q, 0); });
}

// Accepts a block of size bytes only if each array fits in it at its alignment. The size test
// comes first so that the fixed fields can be read at all, and nothing in this function writes to
// the block.
bool AttribDataMirroredAnimMapping::locate(AttribData* data, uint32_t size)
{
    if (size < kFixedSize || !AttribData::locate(data, size) || data->m_type != sm_type)
        return false;
    auto* m = static_cast<AttribDataMirroredAnimMapping*>(data);
    if (!QVP::rangeFits(m, size, m->m_boneMappings.m_offset, m->m_numBoneMappings, 48, 16) ||
        !QVP::rangeFits(m, size, m->m_trackIDMappings.m_offset, m->m_numTrackIDMappings, 8, 4) ||
        !QVP::rangeFits(m, size, m->m_eventIDMappings.m_offset, m->m_numEventIDMappings, 8, 4) ||
        !QVP::rangeFits(m, size, m->m_boneOffsetQuats.m_offset, m->m_numBoneOffsets, 16, 16) ||
        !QVP::rangeFits(m, size, m->m_boneOffsetIndices.m_offset, m->m_numBoneOffsets, 4, 4))
        return false;
    // The mirror task reads the offset at a bone's own index.
    for (uint32_t i = 0; i < m->m_numBoneOffsets; ++i)
        if (m->m_boneOffsetIndices.get(m)[i] >= m->m_numBoneOffsets)
            return false;
    return true;
}

// The references are offsets and stay valid wherever the block lies, so there is nothing to undo.
bool AttribDataMirroredAnimMapping::dislocate(AttribData* data) { return data != nullptr; }

// Recomputes the offsets from the stored counts and ignores the old ones, so the arrays must
// already lie in the order that layoutOf gives.
bool AttribDataMirroredAnimMapping::relocate(AttribData* data)
{
    auto* m = static_cast<AttribDataMirroredAnimMapping*>(data);
    const Layout l =
        layoutOf(m->m_numBoneMappings, m->m_numEventIDMappings, m->m_numTrackIDMappings, m->m_numBoneOffsets);
    m->m_boneMappings.m_offset = l.bones;
    m->m_boneOffsetQuats.m_offset = l.offsets;
    m->m_boneOffsetIndices.m_offset = l.indices;
    m->m_eventIDMappings.m_offset = l.events;
    m->m_trackIDMappings.m_offset = l.tracks;
    return true;
}

uint32_t AttribDataMirroredAnimMapping::mirrorTrackID(uint32_t id) const
{
    return exchange(m_trackIDMappings.get(this), m_numTrackIDMappings, id);
}

uint32_t AttribDataMirroredAnimMapping::mirrorEventUserData(uint32_t userData) const
{
    return exchange(m_eventIDMappings.get(this), m_numEventIDMappings, userData);
}

// Works on a buffer with exactly two elements, positions then quaternions, and returns false
// before any change for other formats. Pairs that name a channel beyond the buffer are passed over
// and do not make the call fail.
bool AttribDataMirroredAnimMapping::exchangeBoneTransforms(QVP::DataBuffer* buffer) const
{
    if (!buffer || buffer->getNumElements() != 2 ||
        buffer->getElementDescriptor(0).m_elementType != QVP::DataBuffer::kElementPos ||
        buffer->getElementDescriptor(1).m_elementType != QVP::DataBuffer::kElementQuat)
        return false;
    const uint32_t n = buffer->getLength();
    auto pos = [&](uint32_t c) -> QVP::Vector3& { return *buffer->getChannel<QVP::Vector3>(0, c); };
    auto rot = [&](uint32_t c) -> QVP::Quat& { return *buffer->getChannel<QVP::Quat>(1, c); };
    const BoneMapping* maps = getBoneMappings();
    for (uint32_t i = 0; i < m_numBoneMappings; ++i) {
        const uint32_t a = maps[i].m_firstBone;
        const uint32_t b = maps[i].m_secondBone;
        if (a >= n || b >= n)
            continue;
        const bool aUsed = buffer->hasChannel(a);
        const bool bUsed = buffer->hasChannel(b);
        // Both values of the first bone are saved before it is overwritten, since the second bone
        // needs them afterwards. The used flags are also read up front, because setChannelUsed
        // below would otherwise change the second test.
        const QVP::Vector3 aPos = pos(a);
        const QVP::Quat aRot = rot(a);
        // Data moves only out of a used channel. If just the second bone is used, the first
        // receives its transform and becomes used, while the second keeps its own.
        if (bUsed) {
            pos(a) = pos(b);
            rot(a) = rot(b) * maps[i].m_secondToFirstOffset;
            buffer->setChannelUsed(a);
        }
        if (aUsed) {
            pos(b) = aPos;
            rot(b) = aRot * maps[i].m_firstToSecondOffset;
            buffer->setChannelUsed(b);
        }
    }
    const uint32_t* idx = m_boneOffsetIndices.get(this);
    const QVP::Quat* offs = m_boneOffsetQuats.get(this);
    // Runs after the swap, so each offset applies to the rotation a bone has received from its
    // partner. The quaternion is picked by bone index, not by i: an index entry of 5 uses offs[5].
    // A bone listed twice is turned twice.
    for (uint32_t i = 0; i < m_numBoneOffsets; ++i) {
        const uint32_t bone = idx[i];
        if (bone < n && bone < m_numBoneOffsets && buffer->hasChannel(bone))
            rot(bone) = rot(bone) * offs[bone];
    }
    return true;
}

} // namespace KX
