/*
 * Lays out and checks a block that holds a header, a bit array of used flags, element descriptors,
 * element offsets and then one aligned array per element. computeLayout alone decides where these
 * go: the size query and init both reach it through a per-thread cache, and locate works it out
 * afresh to compare a stored block with it. A block is therefore accepted only if its offsets are
 * the ones init would have written. Change computeLayout and stored blocks of the old arrangement
 * no longer locate.
 */
#include "QVBuffer.h"

#include <cstring>

namespace QVP {

const DataBuffer::ElementDescriptor DataBuffer::m_posElementDescript = {kElementPos, 16, 16};
const DataBuffer::ElementDescriptor DataBuffer::m_quatElementDescript = {kElementQuat, 16, 16};
const DataBuffer::ElementDescriptor DataBuffer::m_posVelElementDescript = {kElementPosVel, 16, 16};
const DataBuffer::ElementDescriptor DataBuffer::m_angVelElementDescript = {kElementAngVel, 16, 16};
const DataBuffer::ElementDescriptor DataBuffer::m_matrixElementDescript = {kElementMatrix, 64, 16};
const DataBuffer::ElementDescriptor DataBuffer::m_PosQuatDescriptor[2] = {{kElementPos, 16, 16},
                                                                          {kElementQuat, 16, 16}};
const DataBuffer::ElementDescriptor DataBuffer::m_PosVelAngVelDescriptor[2] = {{kElementPosVel, 16, 16},
                                                                               {kElementAngVel, 16, 16}};

void BitArray::setAll()
{
    for (uint32_t i = 0; i < m_numWords; ++i)
        m_data[i] = 0xFFFFFFFFu;
}

void BitArray::clearAll()
{
    for (uint32_t i = 0; i < m_numWords; ++i)
        m_data[i] = 0;
}

// True for an array of no words. Bits count from the top of each word: with 40 bits the second
// word is ORed with 0xFFFFFFFF >> 8 = 0x00FFFFFF, so only its upper 8 bits can be missing.
bool BitArray::areAllBitsSet() const
{
    uint32_t missing = 0;
    for (uint32_t i = 0; i < m_numWords; ++i) {
        uint32_t w = m_data[i];
        if (i + 1 == m_numWords && (m_numBits % 32) != 0)
            w |= 0xFFFFFFFFu >> (m_numBits % 32); // bits past the length do not count
        missing |= ~w;
    }
    return missing == 0;
}

namespace {

// alignUp and the alignment checks need a power of two: 16 & 15 is 0 and passes, 12 & 11 is 8 and
// is refused. Size 0 is refused as well.
bool descriptorUsable(const DataBuffer::ElementDescriptor& d)
{
    return d.m_alignment != 0 && (d.m_alignment & (d.m_alignment - 1)) == 0 &&
           d.m_alignment <= DataBuffer::kMaxElementAlignment && d.m_size != 0;
}

// Where init puts everything, for the given counts and descriptors.
struct Layout {
    uint64_t descriptors;
    uint64_t elementOffsets;
    uint64_t elements[64];
    uint64_t size;
    uint32_t alignment;
    bool ok;
};

// Must not exceed the length of Layout::elements, which computeLayout fills up to this count.
constexpr uint32_t kMaxElements = 64;

// Returns with ok false for too many elements, an unusable descriptor or a total above 32 bits,
// the width in which the header keeps sizes and offsets. The other fields may then be partly
// filled, so callers test ok first.
Layout computeLayout(uint32_t numElements, const DataBuffer::ElementDescriptor* descriptors, uint32_t length)
{
    Layout l{};
    if (numElements > kMaxElements)
        return l;
    const uint64_t words = BitArray::wordsFor(length);
    // The 8 bytes are the bit array's own two counts, ahead of its words. Each descriptor then
    // takes 12 bytes and each element offset 4.
    l.descriptors = DataBuffer::kHeaderSize + 8 + 4 * words;
    l.elementOffsets = l.descriptors + 12ull * numElements;
    uint64_t cursor = l.elementOffsets + 4ull * numElements;
    const uint64_t reserved = DataBuffer::reservedEntries(length);
    l.alignment = DataBuffer::kAlignment;
    for (uint32_t i = 0; i < numElements; ++i) {
        const DataBuffer::ElementDescriptor& d = descriptors[i];
        if (!descriptorUsable(d))
            return l;
        // Both the array's start and its stride are rounded up, so every entry is aligned. From
        // cursor 100, an element of size 20 and alignment 16 starts at 112 with a stride of 32;
        // with 4 reserved entries the cursor moves on to 240.
        cursor = alignUp(cursor, d.m_alignment);
        l.elements[i] = cursor;
        cursor += reserved * alignUp(d.m_size, d.m_alignment);
        if (d.m_alignment > l.alignment)
            l.alignment = d.m_alignment;
    }
    // The block as a whole needs the strictest alignment found among its elements, kept in
    // l.alignment, while its size is rounded to kAlignment only.
    l.size = alignUp(cursor, DataBuffer::kAlignment);
    l.ok = l.size <= UINT32_MAX;
    return l;
}

// The last layout worked out on this thread, by its descriptors and length.
// An update makes the poses of one rig over and over, asking for the
// requirements and then laying out each: the same layout every time, and
// working it out cost more than the rest of making a pose.
constexpr uint32_t kCachedElements = 4;
struct LastLayout {
    uint32_t numElements = kMaxElements + 1; // nothing kept yet
    uint32_t length = 0;
    DataBuffer::ElementDescriptor descriptors[kCachedElements];
    Layout layout;
};
thread_local LastLayout tLastLayout;

// The reference points into this thread's cache, and the next call on the thread may overwrite it:
// use it before asking for another layout. Refused layouts are kept and returned like good ones.
// Descriptors are compared by value, so the caller's array may change or go away between calls.
const Layout& layoutFor(uint32_t numElements, const DataBuffer::ElementDescriptor* descriptors, uint32_t length)
{
    LastLayout& last = tLastLayout;
    bool same = numElements <= kCachedElements && last.numElements == numElements && last.length == length;
    for (uint32_t i = 0; same && i < numElements; ++i) {
        const DataBuffer::ElementDescriptor& a = last.descriptors[i];
        const DataBuffer::ElementDescriptor& b = descriptors[i];
        same = a.m_elementType == b.m_elementType && a.m_size == b.m_size && a.m_alignment == b.m_alignment;
    }
    if (same)
        return last.layout;
    last.layout = computeLayout(numElements, descriptors, length);
    if (numElements <= kCachedElements) {
        last.numElements = numElements;
        last.length = length;
        for (uint32_t i = 0; i < numElements; ++i)
            last.descriptors[i] = descriptors[i];
    } else {
        // last.layout has just been overwritten and no longer belongs to the key kept beside it.
        // The key is set to 65 elements, which no lookup can match since those stop at 4.
        last.numElements = kMaxElements + 1;
    }
    return last.layout;
}

} // namespace

Memory::Format DataBuffer::getMemoryRequirements(uint32_t numElements, const ElementDescriptor* descriptors,
                                                 uint32_t length)
{
    const Layout& l = layoutFor(numElements, descriptors, length);
    // Size 0 tells the caller that no such buffer can be made.
    if (!l.ok)
        return Memory::Format(0, kAlignment);
    return Memory::Format(static_cast<uint32_t>(l.size), l.alignment);
}

Memory::Format DataBuffer::getPosQuatMemoryRequirements(uint32_t length)
{
    return getMemoryRequirements(2, m_PosQuatDescriptor, length);
}

Memory::Format DataBuffer::getPosVelAngVelMemoryRequirements(uint32_t length)
{
    return getMemoryRequirements(2, m_PosVelAngVelDescriptor, length);
}

// Null when the layout is refused or the resource is misaligned or too small. The resource itself
// is not advanced, and the element arrays are left unwritten.
DataBuffer* DataBuffer::init(const Memory::Resource& resource, uint32_t numElements,
                             const ElementDescriptor* descriptors, uint32_t length)
{
    const Layout& l = layoutFor(numElements, descriptors, length);
    if (!l.ok || !isAligned(resource.ptr, l.alignment) || resource.format.size < l.size)
        return nullptr;
    uint8_t* base = resource.ptr;
    DataBuffer* b = reinterpret_cast<DataBuffer*>(base);
    b->m_memReqsSize = static_cast<uint32_t>(l.size);
    b->m_memReqsAlignment = l.alignment;
    b->m_length = length;
    b->m_numElements = numElements;
    b->m_isFull = 0;
    std::memset(b->m_pad, 0, sizeof(b->m_pad));
    b->m_usedFlags.m_offset = kHeaderSize;
    BitArray* flags = b->getUsedFlags();
    flags->m_numBits = length;
    // setAll below loops over m_numWords, so the count must be stored before it runs. In the same
    // way m_elementData needs its offset before the element offsets are written through it.
    flags->m_numWords = BitArray::wordsFor(length);
    b->m_elements.m_offset = static_cast<uint32_t>(l.descriptors);
    b->m_elementData.m_offset = static_cast<uint32_t>(l.elementOffsets);
    std::memcpy(base + l.descriptors, descriptors, 12ull * numElements);
    for (uint32_t i = 0; i < numElements; ++i)
        b->m_elementData.get(b)[i].m_offset = static_cast<uint32_t>(l.elements[i]);
    flags->setAll();
    return b;
}

DataBuffer* DataBuffer::initPosQuat(const Memory::Resource& resource, uint32_t length)
{
    return init(resource, 2, m_PosQuatDescriptor, length);
}

DataBuffer* DataBuffer::initPosVelAngVel(const Memory::Resource& resource, uint32_t length)
{
    return init(resource, 2, m_PosVelAngVelDescriptor, length);
}

bool DataBuffer::locate(uint32_t size)
{
    // The minimum size covers the header and the bit array's two counts, which are read before the
    // full extent is known. The cap on elements keeps the copy into the local descriptor array
    // within bounds.
    if (size < kHeaderSize + 8 || !isAligned(this, 16) || m_numElements > kMaxElements)
        return false;
    const uint64_t words = BitArray::wordsFor(m_length);
    const uint64_t descriptorsAt = kHeaderSize + 8 + 4 * words;
    if (m_usedFlags.m_offset != kHeaderSize || m_elements.m_offset != descriptorsAt ||
        !rangeFits(this, size, descriptorsAt, m_numElements, 12, 4))
        return false;
    const BitArray* flags = getUsedFlags();
    if (flags->m_numBits != m_length || flags->m_numWords != words)
        return false;
    ElementDescriptor descriptors[kMaxElements];
    std::memcpy(descriptors, m_elements.get(this), 12ull * m_numElements);
    // The descriptors come from the block, so the layout they imply is checked against the size
    // allowed, and the recorded size, alignment and offsets must equal it before any element data
    // is touched.
    const Layout l = computeLayout(m_numElements, descriptors, m_length);
    if (!l.ok || l.size > size || m_memReqsSize != l.size || m_memReqsAlignment != l.alignment ||
        m_elementData.m_offset != l.elementOffsets || !isAligned(this, l.alignment > 16 ? 16 : l.alignment))
        return false;
    for (uint32_t i = 0; i < m_numElements; ++i) {
        if (m_elementData.get(this)[i].m_offset != l.elements[i])
            return false;
        endianSwapArray(getElementData(i), m_length, descriptors[i].m_size);
    }
    return true;
}

void DataBuffer::calculateFullFlag() { m_isFull = getUsedFlags()->areAllBitsSet() ? 1 : 0; }

} // namespace QVP
