/*
 * Lays out three physics attributes, each a single block with other attributes embedded in it: one
 * carries an array of part indices, one a pose, and one two poses. Sizes are computed in 64 bits,
 * and a size of zero means the request cannot be met, which init and create turn into null. The
 * embedded data is reached through byte offsets from the start of the attribute. Bytes from
 * outside must pass locate, which checks the outer block before it follows an offset; dislocate
 * and relocate for the pose attributes hand the work to the embedded poses.
 */
#include "kxAttribDataPhysics.h"

#include <cstring>

namespace KX {

namespace {
// Copies the bytes rather than casting the pointer, so the read depends on neither alignment nor
// aliasing rules.
uint32_t readU32(const AttribData* a, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, a->bytes() + at, 4);
    return v;
}
void writeU32(AttribData* a, uint32_t at, uint32_t v) { std::memcpy(a->bytes() + at, &v, 4); }
} // namespace

// The 64-bit factor keeps a large count from wrapping: 0x40000000 indices need 2^32 bytes, which
// would be 0 in 32 bits. Such a size is reported as 0 instead.
QVP::Memory::Format AttribDataPhysicsSetup::getMemoryRequirements(uint32_t n)
{
    const uint64_t size = QVP::alignUp(kArrayHeaderSize + 4ull * n, kAlignment) + kFixedSize;
    return QVP::Memory::Format(size > UINT32_MAX ? 0 : uint32_t(size), kAlignment);
}

// Builds the attribute and the array header inside it, and leaves the n part indices at zero for
// the caller to fill.
AttribDataPhysicsSetup* AttribDataPhysicsSetup::init(QVP::Memory::Resource& resource, uint32_t n, uint16_t refCount)
{
    const QVP::Memory::Format f = getMemoryRequirements(n);
    AttribData* a = f.size ? placeHeader(resource, f, sm_type, refCount) : nullptr;
    if (!a)
        return nullptr;
    std::memset(a->bytes() + kHeaderSize, 0, f.size - kHeaderSize);
    auto* s = static_cast<AttribDataPhysicsSetup*>(a);
    s->m_rootControlMethod = 0;
    // The offset must be set before m_partIndices.get is called, as get follows it to find the
    // embedded array.
    s->m_partIndices.m_offset = kFixedSize;
    AttribData* arr = s->m_partIndices.get(s);
    // The embedded array has an attribute header of its own, with no references and no allocator,
    // because its memory belongs to the outer block.
    arr->m_type = kEmbeddedArrayType;
    arr->m_refCount = 0;
    arr->m_allocator = nullptr;
    // In the embedded array, the word at byte 16 is the number of values and the word at byte 20
    // is the offset of the values from the start of that array, not of the outer attribute.
    writeU32(arr, 16, n);
    writeU32(arr, 20, kArrayHeaderSize);
    return s;
}

AttribDataPhysicsSetup* AttribDataPhysicsSetup::create(QVP::MemoryAllocator* allocator, uint32_t n, uint16_t refCount)
{
    const QVP::Memory::Format f = getMemoryRequirements(n);
    if (!f.size)
        return nullptr;
    return createWith<AttribDataPhysicsSetup>(allocator, f,
                                              [&](QVP::Memory::Resource& r) { return init(r, n, refCount); });
}

uint32_t AttribDataPhysicsSetup::getNumPartIndices() const { return readU32(m_partIndices.get(this), 16); }

const uint32_t* AttribDataPhysicsSetup::getPartIndices() const
{
    const AttribData* arr = m_partIndices.get(this);
    return reinterpret_cast<const uint32_t*>(arr->bytes() + readU32(arr, 20));
}

// Checks from the outside in: the fixed part, then the array's header, then its values. Each step
// makes the next read stay within size bytes.
bool AttribDataPhysicsSetup::locate(AttribData* data, uint32_t size)
{
    if (size < kFixedSize || !AttribData::locate(data, size) || data->m_type != sm_type)
        return false;
    auto* s = static_cast<AttribDataPhysicsSetup*>(data);
    const uint32_t at = s->m_partIndices.m_offset;
    // The embedded array lies after the fixed part, whole, on a 16-byte boundary.
    if (at < kFixedSize || !QVP::rangeFits(data, size, at, 1, kArrayHeaderSize, 16))
        return false;
    AttribData* arr = s->m_partIndices.get(s);
    // The two offsets are added in 64 bits, so large stored values cannot wrap round to a position
    // that looks valid.
    const uint64_t values = uint64_t(at) + readU32(arr, 20);
    // The embedded array is never freed on its own, so its header is only read.
    return readU32(arr, 20) >= kArrayHeaderSize && QVP::rangeFits(data, size, values, readU32(arr, 16), 4, 4);
}

// Restores the two offsets to the layout made by init. The number of values is left as stored.
bool AttribDataPhysicsSetup::relocate(AttribData* data)
{
    auto* s = static_cast<AttribDataPhysicsSetup*>(data);
    s->m_partIndices.m_offset = kFixedSize;
    writeU32(s->m_partIndices.get(s), 20, kArrayHeaderSize);
    return true;
}

// The braces zero the whole matrix first, so only the diagonal has to be written.
StoredMatrix34 StoredMatrix34::identity()
{
    StoredMatrix34 m{};
    m.m_rows[0][0] = m.m_rows[1][1] = m.m_rows[2][2] = 1.0f;
    return m;
}

namespace {

// The least alignment for an embedded pose; outerAlignment raises it when the pose asks for more.
constexpr uint32_t kPoseAlignment = 128;

QVP::Memory::Format poseFormat(uint32_t numBones)
{
    return AttribDataTransformBuffer::getPosQuatMemoryRequirements(numBones);
}

uint32_t outerAlignment(const QVP::Memory::Format& pose)
{
    return pose.alignment > kPoseAlignment ? pose.alignment : kPoseAlignment;
}

// A pose laid out at offset within the attribute's block of size bytes.
AttribDataTransformBuffer* placePose(AttribData* a, uint32_t offset, uint32_t size, uint32_t numBones)
{
    // The pose is offered the rest of the block from offset onwards, so an init that needs more
    // room than that can fail, and the callers test for null.
    QVP::Memory::Resource r{a->bytes() + offset, QVP::Memory::Format(size - offset, kPoseAlignment)};
    return AttribDataTransformBuffer::init(r, 2, QVP::DataBuffer::m_PosQuatDescriptor, numBones, 0);
}

// An embedded pose at offset: after the fixed part, aligned, located within
// size bytes.
bool locatePose(AttribData* a, uint32_t fixedSize, uint32_t offset, uint32_t size)
{
    if (offset < fixedSize || offset >= size || !QVP::isAligned(a->bytes() + offset, AttribData::kAlignment))
        return false;
    // The pose is told only the bytes left after offset, so its own checks are held to the end of
    // the outer block.
    return AttribDataTransformBuffer::locate(reinterpret_cast<AttribData*>(a->bytes() + offset), size - offset);
}

} // namespace

// Rounds the fixed part up to the alignment, adds the pose and rounds the total up to 128. With a
// fixed part of at most 128 bytes, an alignment of 128 and a pose of 300 bytes, the pose starts at
// 128, ends at 428 and the block takes 512.
QVP::Memory::Format AttribDataPhysicsState::getMemoryRequirements(uint32_t numBones)
{
    const QVP::Memory::Format pose = poseFormat(numBones);
    const uint32_t align = outerAlignment(pose);
    const uint64_t size = QVP::alignUp(QVP::alignUp(kFixedSize, align) + uint64_t(pose.size), kPoseAlignment);
    return QVP::Memory::Format(pose.size == 0 || size > UINT32_MAX ? 0 : uint32_t(size), align);
}

AttribDataPhysicsState* AttribDataPhysicsState::init(QVP::Memory::Resource& resource, uint32_t numBones,
                                                     uint16_t refCount)
{
    const QVP::Memory::Format f = getMemoryRequirements(numBones);
    AttribData* a = f.size ? placeHeader(resource, f, sm_type, refCount) : nullptr;
    if (!a)
        return nullptr;
    std::memset(a->bytes() + kHeaderSize, 0, kFixedSize - kHeaderSize);
    auto* s = static_cast<AttribDataPhysicsState*>(a);
    // Uses the same rounding as getMemoryRequirements, with f.alignment being the alignment chosen
    // there. If the two differed, the pose could run past the block.
    s->m_transforms = uint32_t(QVP::alignUp(kFixedSize, f.alignment));
    s->m_rootTransform = StoredMatrix34::identity();
    s->m_rootControlledByPhysics = 1;
    return placePose(s, s->m_transforms, f.size, numBones) ? s : nullptr;
}

AttribDataPhysicsState* AttribDataPhysicsState::create(QVP::MemoryAllocator* allocator, uint32_t numBones,
                                                       uint16_t refCount)
{
    const QVP::Memory::Format f = getMemoryRequirements(numBones);
    if (!f.size)
        return nullptr;
    return createWith<AttribDataPhysicsState>(allocator, f,
                                              [&](QVP::Memory::Resource& r) { return init(r, numBones, refCount); });
}

// Both attributes must already be laid out. The pose formats are compared before the first write,
// so a mismatch returns false and leaves dest unchanged.
bool AttribDataPhysicsState::copy(const AttribData* source, AttribData* dest)
{
    auto* from = const_cast<AttribDataPhysicsState*>(static_cast<const AttribDataPhysicsState*>(source));
    auto* to = static_cast<AttribDataPhysicsState*>(dest);
    const QVP::DataBuffer* fromPose = from->getTransforms()->getTransformBuffer();
    QVP::DataBuffer* toPose = to->getTransforms()->getTransformBuffer();
    if (!(fromPose->getInstanceMemoryRequirements() == toPose->getInstanceMemoryRequirements()))
        return false;
    // Bytes 32 to 109 are taken over; what dest holds below byte 32 stays its own.
    std::memcpy(to->bytes() + 32, from->bytes() + 32, 110 - 32);
    // The pose's references are offsets within it: a byte copy is a valid pose.
    std::memcpy(toPose, fromPose, fromPose->getInstanceMemoryRequirements().size);
    return true;
}

bool AttribDataPhysicsState::locate(AttribData* data, uint32_t size)
{
    if (size < kFixedSize || !AttribData::locate(data, size) || data->m_type != sm_type)
        return false;
    return locatePose(data, kFixedSize, static_cast<AttribDataPhysicsState*>(data)->m_transforms, size);
}

// The outer attribute holds its pose as an offset, so only the pose itself has work to do here and
// in relocate.
bool AttribDataPhysicsState::dislocate(AttribData* data)
{
    return AttribDataTransformBuffer::dislocate(static_cast<AttribDataPhysicsState*>(data)->getTransforms());
}

bool AttribDataPhysicsState::relocate(AttribData* data)
{
    auto* s = static_cast<AttribDataPhysicsState*>(data);
    return AttribDataTransformBuffer::relocate(s->getTransforms());
}

// As for a single pose, but the second one starts at the next aligned position after the first.
// With a fixed part of at most 128 bytes, an alignment of 128 and poses of 300 bytes, they start
// at 128 and 512 and the size is 812; the end is not rounded.
QVP::Memory::Format AttribDataPhysicsInitialisation::getMemoryRequirements(uint32_t numBones)
{
    const QVP::Memory::Format pose = poseFormat(numBones);
    const uint32_t align = outerAlignment(pose);
    const uint64_t size =
        QVP::alignUp(QVP::alignUp(kFixedSize, align) + uint64_t(pose.size), align) + uint64_t(pose.size);
    return QVP::Memory::Format(pose.size == 0 || size > UINT32_MAX ? 0 : uint32_t(size), align);
}

AttribDataPhysicsInitialisation* AttribDataPhysicsInitialisation::init(QVP::Memory::Resource& resource,
                                                                       uint32_t numBones, uint16_t refCount)
{
    const QVP::Memory::Format f = getMemoryRequirements(numBones);
    AttribData* a = f.size ? placeHeader(resource, f, sm_type, refCount) : nullptr;
    if (!a)
        return nullptr;
    std::memset(a->bytes() + kHeaderSize, 0, kFixedSize - kHeaderSize);
    auto* s = static_cast<AttribDataPhysicsInitialisation*>(a);
    const uint32_t pose = poseFormat(numBones).size;
    // These two offsets repeat the steps of the size computation and must change together with it.
    s->m_transforms[0] = uint32_t(QVP::alignUp(kFixedSize, f.alignment));
    s->m_transforms[1] = uint32_t(QVP::alignUp(s->m_transforms[0] + pose, f.alignment));
    s->m_firstTransform = StoredMatrix34::identity();
    s->m_secondTransform = StoredMatrix34::identity();
    for (uint32_t i = 0; i < 2; ++i)
        if (!placePose(s, s->m_transforms[i], f.size, numBones))
            return nullptr;
    return s;
}

AttribDataPhysicsInitialisation* AttribDataPhysicsInitialisation::create(QVP::MemoryAllocator* allocator,
                                                                         uint32_t numBones, uint16_t refCount)
{
    const QVP::Memory::Format f = getMemoryRequirements(numBones);
    if (!f.size)
        return nullptr;
    return createWith<AttribDataPhysicsInitialisation>(
        allocator, f, [&](QVP::Memory::Resource& r) { return init(r, numBones, refCount); });
}

// The first pose must be located before its size can be asked for, and that size gives the lowest
// start allowed for the second.
bool AttribDataPhysicsInitialisation::locate(AttribData* data, uint32_t size)
{
    if (size < kFixedSize || !AttribData::locate(data, size) || data->m_type != sm_type)
        return false;
    auto* s = static_cast<AttribDataPhysicsInitialisation*>(data);
    // The two poses must not overlap: the second starts past the first's end.
    if (!locatePose(data, kFixedSize, s->m_transforms[0], size))
        return false;
    const uint64_t firstEnd = uint64_t(s->m_transforms[0]) + s->getTransforms(0)->getInstanceMemoryRequirements().size;
    if (s->m_transforms[1] < firstEnd || !locatePose(data, kFixedSize, s->m_transforms[1], size)) {
        // The first pose has already been located by now, so it is put back before the failure is
        // reported.
        AttribDataTransformBuffer::dislocate(s->getTransforms(0));
        return false;
    }
    return true;
}

// Takes the poses in the reverse of the order used by locate and relocate, and stops at the first
// that fails.
bool AttribDataPhysicsInitialisation::dislocate(AttribData* data)
{
    auto* s = static_cast<AttribDataPhysicsInitialisation*>(data);
    return AttribDataTransformBuffer::dislocate(s->getTransforms(1)) &&
           AttribDataTransformBuffer::dislocate(s->getTransforms(0));
}

bool AttribDataPhysicsInitialisation::relocate(AttribData* data)
{
    auto* s = static_cast<AttribDataPhysicsInitialisation*>(data);
    return AttribDataTransformBuffer::relocate(s->getTransforms(0)) &&
           AttribDataTransformBuffer::relocate(s->getTransforms(1));
}

} // namespace KX
