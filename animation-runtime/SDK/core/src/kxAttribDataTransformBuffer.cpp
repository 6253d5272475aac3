/*
 * Lays out an attribute and the transform buffer it carries in one contiguous block, header first,
 * then the buffer at the alignment it asks for. combine works out the size and alignment of the
 * whole, and init places the parts in that same order, so the two must change together. create
 * sizes, allocates and initialises a block, or, when the layout repeats on the same thread, copies
 * the leading bytes kept in LastImage. The attribute reaches its buffer through an offset from its
 * own start, which locate checks before handing over to the buffer's own locate.
 */
#include "kxAttribDataTransformBuffer.h"

#include <algorithm>
#include <cstring>

namespace KX {

namespace {
QVP::Memory::Format combine(const QVP::Memory::Format& buffer)
{
    // Size 0 means the request cannot be met. It is passed on here so that init and create turn it
    // into a null result.
    if (buffer.size == 0)
        return QVP::Memory::Format(0, AttribDataTransformBuffer::kAlignment);
    const uint32_t align = std::max(AttribDataTransformBuffer::kAlignment, buffer.alignment);
    // Worked in 64 bits so the sum cannot wrap. Were the fixed size 32 and both alignments 16, a
    // buffer of 100 bytes would end at 132 and the whole would round up to 144.
    const uint64_t size =
        QVP::alignUp(QVP::alignUp(AttribDataTransformBuffer::kFixedSize, buffer.alignment) + uint64_t(buffer.size),
                     AttribDataTransformBuffer::kAlignment);
    // A total that does not fit 32 bits is reported as 0, the same failure value as above, rather
    // than as a truncated size.
    return QVP::Memory::Format(size > UINT32_MAX ? 0 : static_cast<uint32_t>(size), align);
}
} // namespace

QVP::Memory::Format
AttribDataTransformBuffer::getMemoryRequirements(uint32_t numElements,
                                                 const QVP::DataBuffer::ElementDescriptor* descriptors, uint32_t length)
{
    return combine(QVP::DataBuffer::getMemoryRequirements(numElements, descriptors, length));
}

QVP::Memory::Format AttribDataTransformBuffer::getPosQuatMemoryRequirements(uint32_t length)
{
    // Asked for with every pose a task files, of the rig's length nearly
    // always: the last answer is kept.
    struct Last {
        // Without this flag a first request for length 0 would match the default length and return
        // a format that was never worked out.
        bool known = false;
        uint32_t length = 0;
        QVP::Memory::Format format;
    };
    thread_local Last tLast;
    Last& last = tLast;
    if (!last.known || last.length != length) {
        last.format = getMemoryRequirements(2, QVP::DataBuffer::m_PosQuatDescriptor, length);
        last.length = length;
        last.known = true;
    }
    return last.format;
}

QVP::Memory::Format AttribDataTransformBuffer::getInstanceMemoryRequirements() const
{
    return combine(getTransformBuffer()->getInstanceMemoryRequirements());
}

AttribDataTransformBuffer* AttribDataTransformBuffer::init(QVP::Memory::Resource& resource, uint32_t numElements,
                                                           const QVP::DataBuffer::ElementDescriptor* descriptors,
                                                           uint32_t length, uint16_t refCount)
{
    return init(resource, QVP::DataBuffer::getMemoryRequirements(numElements, descriptors, length), numElements,
                descriptors, length, refCount);
}

AttribDataTransformBuffer* AttribDataTransformBuffer::init(QVP::Memory::Resource& resource,
                                                           const QVP::Memory::Format& bufferFormat,
                                                           uint32_t numElements,
                                                           const QVP::DataBuffer::ElementDescriptor* descriptors,
                                                           uint32_t length, uint16_t refCount)
{
    const QVP::Memory::Format whole = combine(bufferFormat);
    if (whole.size == 0)
        return nullptr;
    // The fit is tried on a copy, so a resource that is too small goes back to the caller without
    // having been advanced.
    QVP::Memory::Resource probe = resource;
    if (!probe.alignAndIncrease(whole))
        return nullptr;

    auto* a = static_cast<AttribDataTransformBuffer*>(
        placeHeader(resource, QVP::Memory::Format(kFixedSize, kAlignment), sm_type, refCount));
    // Padding is written too, because LastImage copies these bytes into later blocks.
    a->m_pad[0] = a->m_pad[1] = a->m_pad[2] = 0;
    // A request of size 0 only moves the resource up to the buffer's alignment and yields the
    // address where the buffer will start.
    void* at = resource.alignAndIncrease(QVP::Memory::Format(0, bufferFormat.alignment));
    QVP::Memory::Resource bufferResource{static_cast<uint8_t*>(at), bufferFormat};
    QVP::DataBuffer* buffer = QVP::DataBuffer::init(bufferResource, numElements, descriptors, length);
    // The buffer was built through its own resource, so the caller's must still be moved past it;
    // alignment 1 adds no further gap.
    resource.alignAndIncrease(QVP::Memory::Format(bufferFormat.size, 1));
    // Matches the final rounding in combine, so the resource ends where the computed size says the
    // block ends.
    resource.alignAndIncrease(QVP::Memory::Format(0, kAlignment));
    a->m_transformBuffer.set(a, buffer);
    return a;
}

namespace {

// The bytes create wrote last before the first element's data (attribute
// header, buffer header, used flags, descriptors and element offsets: all
// offsets, so they hold wherever the block lies), with what they were made
// from. Tasks create buffers of one layout over and over; the next one of
// the same layout is a copy of these bytes instead of being worked out.
struct LastImage {
    // Layouts with more elements, or with more than kBytes ahead of their data, are not kept and
    // go through the full path of create each time.
    static constexpr uint32_t kElements = 4;
    static constexpr uint32_t kBytes = 512;
    bool valid = false; // set only once every field below describes one image
    uint32_t numElements = 0;
    uint32_t length = 0;
    uint16_t refCount = 0;
    bool posQuat = false; // the descriptors are the pose layout's
    QVP::DataBuffer::ElementDescriptor descriptors[kElements];
    QVP::Memory::Format format{0, 16};
    uint32_t size = 0;
    alignas(16) uint8_t bytes[kBytes];

    [[nodiscard]] bool matches(uint32_t n, const QVP::DataBuffer::ElementDescriptor* d, uint32_t len,
                               uint16_t refs) const
    {
        // The reference count takes part because it is stored in the header, which is copied as it
        // stands. A match on numElements also bounds n by kElements for the loop below.
        if (!valid || n != numElements || len != length || refs != refCount)
            return false;
        // The pose layout's own table cannot change: naming it is enough.
        if (posQuat && d == QVP::DataBuffer::m_PosQuatDescriptor)
            return true;
        for (uint32_t i = 0; i < n; ++i)
            if (d[i].m_elementType != descriptors[i].m_elementType || d[i].m_size != descriptors[i].m_size ||
                d[i].m_alignment != descriptors[i].m_alignment)
                return false;
        return true;
    }

    void keep(const AttribDataTransformBuffer* a, const QVP::Memory::Format& f, uint32_t n,
              const QVP::DataBuffer::ElementDescriptor* d, uint32_t len, uint16_t refs)
    {
        // Whatever was kept no longer stands for the last create, even when
        // this one cannot be kept.
        valid = false;
        if (n == 0 || n > kElements)
            return;
        const QVP::DataBuffer* b = a->getTransformBuffer();
        const auto* base = reinterpret_cast<const uint8_t*>(a);
        // Starts at the block's end and moves down to the lowest element address, whatever the
        // order of the elements. With data at 160 and 1760 bytes into the block, 160 bytes are
        // kept.
        uintptr_t end = reinterpret_cast<uintptr_t>(base) + f.size;
        for (uint32_t i = 0; i < n; ++i)
            end = std::min(end, reinterpret_cast<uintptr_t>(b->getElementData(i)));
        const uintptr_t bytesBefore = end - reinterpret_cast<uintptr_t>(base);
        if (bytesBefore > kBytes)
            return;
        std::memcpy(bytes, base, bytesBefore);
        size = uint32_t(bytesBefore);
        format = f;
        length = len;
        refCount = refs;
        // The table is copied, since the caller's may change or be gone by the next create.
        std::copy(d, d + n, descriptors);
        numElements = n;
        // Both pose descriptors must agree field by field, so a caller's equal copy of the pose
        // table also earns the shortcut in matches.
        posQuat = n == 2;
        for (uint32_t i = 0; i < n && posQuat; ++i) {
            const QVP::DataBuffer::ElementDescriptor& p = QVP::DataBuffer::m_PosQuatDescriptor[i];
            posQuat =
                d[i].m_elementType == p.m_elementType && d[i].m_size == p.m_size && d[i].m_alignment == p.m_alignment;
        }
        valid = true;
    }
};

thread_local LastImage tLastImage;

} // namespace

AttribDataTransformBuffer* AttribDataTransformBuffer::create(QVP::MemoryAllocator* allocator, uint32_t numElements,
                                                             const QVP::DataBuffer::ElementDescriptor* descriptors,
                                                             uint32_t length, uint16_t refCount)
{
    QVP::Memory::Format format;
    return create(allocator, numElements, descriptors, length, refCount, format);
}

AttribDataTransformBuffer* AttribDataTransformBuffer::create(QVP::MemoryAllocator* allocator, uint32_t numElements,
                                                             const QVP::DataBuffer::ElementDescriptor* descriptors,
                                                             uint32_t length, uint16_t refCount,
                                                             QVP::Memory::Format& format)
{
    // One image per thread, so neither matches nor keep needs a lock.
    LastImage& last = tLastImage;
    if (last.matches(numElements, descriptors, length, refCount)) {
        // Set before allocating, so the caller learns the format even when the allocation fails;
        // the slower path below does the same.
        format = last.format;
        void* block = allocator ? allocator->memAlloc(last.format.size, last.format.alignment) : nullptr;
        if (!block)
            return nullptr;
        // Covers only the bytes ahead of the first element's data; the element values themselves
        // are not written on this path.
        std::memcpy(block, last.bytes, last.size);
        auto* a = static_cast<AttribDataTransformBuffer*>(block);
        // The copied header still names the allocator of the block the image was taken from, so it
        // has to be replaced.
        a->m_allocator = allocator;
        return a;
    }
    const QVP::Memory::Format bufferFormat = QVP::DataBuffer::getMemoryRequirements(numElements, descriptors, length);
    const QVP::Memory::Format f = combine(bufferFormat);
    format = f;
    if (f.size == 0)
        return nullptr;
    // init receives the buffer format already computed above, which saves working it out a second
    // time.
    AttribDataTransformBuffer* a = createWith<AttribDataTransformBuffer>(allocator, f, [&](QVP::Memory::Resource& r) {
        return init(r, bufferFormat, numElements, descriptors, length, refCount);
    });
    // Only a block the attribute starts at gives an image that holds for
    // the next block.
    if (a && QVP::isAligned(a, f.alignment))
        last.keep(a, f, numElements, descriptors, length, refCount);
    return a;
}

bool AttribDataTransformBuffer::locate(AttribData* data, uint32_t size)
{
    // The size test comes first, so no field of the attribute is read from a block too short to
    // hold it.
    if (size < kFixedSize || !AttribData::locate(data, size) || data->m_type != sm_type)
        return false;
    auto* a = static_cast<AttribDataTransformBuffer*>(data);
    const uint32_t offset = a->m_transformBuffer.m_offset;
    // The buffer may not overlap the fixed part, and an offset beyond the block would make the
    // subtraction below wrap to a huge size.
    if (offset < kFixedSize || offset > size || !QVP::isAligned(data->bytes() + offset, 16))
        return false;
    return a->getTransformBuffer()->locate(size - offset);
}

bool AttribDataTransformBuffer::dislocate(AttribData* data)
{
    return static_cast<AttribDataTransformBuffer*>(data)->getTransformBuffer()->dislocate();
}

// Nothing to adjust after a move: attribute and buffer travel together and the offset between them
// stays the same.
bool AttribDataTransformBuffer::relocate(AttribData*) { return true; }

} // namespace KX
