// Per-channel parallel arrays ("elements") with a used flag per channel, in
// one 128-aligned block: a 32-byte header, the used-flags bit array, the
// element descriptors, the element offsets, then the element arrays. All
// references are byte offsets from the buffer's start.
#pragma once

#include "QVMemory.h"
#include "QVRelocatable.h"

#include <cstdint>

namespace QVP {

// Channel j's flag is bit (31 - j % 32) of word j / 32: the first channel of
// a word is its most significant bit.
struct BitArray {
    uint32_t m_numBits;
    uint32_t m_numWords;
    uint32_t m_data[1]; // m_numWords words follow

    static uint32_t wordsFor(uint32_t numBits) { return static_cast<uint32_t>((uint64_t(numBits) + 31) / 32); }
    static uint32_t mask(uint32_t bit) { return 0x80000000u >> (bit % 32); }
    [[nodiscard]] bool isBitSet(uint32_t bit) const { return (m_data[bit / 32] & mask(bit)) != 0; }
    void setBit(uint32_t bit) { m_data[bit / 32] |= mask(bit); }
    void clearBit(uint32_t bit) { m_data[bit / 32] &= ~mask(bit); }
    void setAll();
    void clearAll();
    // Whether every bit below m_numBits is set.
    [[nodiscard]] bool areAllBitsSet() const;
};

class DataBuffer {
public:
    struct ElementDescriptor {
        uint32_t m_elementType;
        uint32_t m_size;
        uint32_t m_alignment;
    };

    enum ElementType : uint32_t {
        kElementPos = 2,
        kElementPosVel = 3,
        kElementAngVel = 4,
        kElementQuat = 6,
        kElementMatrix = 9,
    };

    static const ElementDescriptor m_posElementDescript;
    static const ElementDescriptor m_quatElementDescript;
    static const ElementDescriptor m_posVelElementDescript;
    static const ElementDescriptor m_angVelElementDescript;
    static const ElementDescriptor m_matrixElementDescript;
    static const ElementDescriptor m_PosQuatDescriptor[2];
    static const ElementDescriptor m_PosVelAngVelDescriptor[2];
    static constexpr uint32_t m_posQuatBufferPosElementIndex = 0;
    static constexpr uint32_t m_posQuatBufferQuatElementIndex = 1;
    static constexpr uint32_t m_posVelAngVelBufferPosVelElementIndex = 0;
    static constexpr uint32_t m_posVelAngVelBufferAngVelElementIndex = 1;

    static constexpr uint32_t kAlignment = 128;
    static constexpr uint32_t kHeaderSize = 32;
    static constexpr uint32_t kMaxElementAlignment = 128;

    // Entries reserved per element: the length rounded up to 4, plus one.
    static uint32_t reservedEntries(uint32_t length) { return ((length + 3u) & ~3u) + 1u; }

    // Format(0, 128) when the descriptors are unusable (an alignment that
    // is not a power of two up to 128) or the buffer would pass 4 GiB.
    static Memory::Format getMemoryRequirements(uint32_t numElements, const ElementDescriptor* descriptors,
                                                uint32_t length);
    static Memory::Format getPosQuatMemoryRequirements(uint32_t length);
    static Memory::Format getPosVelAngVelMemoryRequirements(uint32_t length);
    Memory::Format getInstanceMemoryRequirements() const { return Memory::Format(m_memReqsSize, m_memReqsAlignment); }

    // Builds the buffer exactly at resource.ptr (aligned by the caller to
    // 128); the resource is not advanced. Every channel starts used, the
    // full flag false, entries uncleared. Null when the resource is too
    // small or misaligned or the descriptors are unusable.
    [[nodiscard]] static DataBuffer* init(const Memory::Resource& resource, uint32_t numElements,
                                          const ElementDescriptor* descriptors, uint32_t length);
    static DataBuffer* initPosQuat(const Memory::Resource& resource, uint32_t length);
    static DataBuffer* initPosVelAngVel(const Memory::Resource& resource, uint32_t length);

    // Checks a stored buffer against the size bytes it may use: counts,
    // descriptors and every offset must give the layout init gives.
    [[nodiscard]] bool locate(uint32_t size);
    bool dislocate() { return true; }
    void relocate() {}

    uint32_t getLength() const { return m_length; }
    uint32_t getNumElements() const { return m_numElements; }
    const ElementDescriptor& getElementDescriptor(uint32_t i) const { return m_elements.get(this)[i]; }
    void* getElementData(uint32_t i) { return m_elementData.get(this)[i].get(this); }
    const void* getElementData(uint32_t i) const { return m_elementData.get(this)[i].get(this); }
    template <typename T> T* getChannel(uint32_t element, uint32_t channel)
    {
        const ElementDescriptor& d = getElementDescriptor(element);
        return reinterpret_cast<T*>(static_cast<uint8_t*>(getElementData(element)) +
                                    size_t(channel) * alignUp(d.m_size, d.m_alignment));
    }

    BitArray* getUsedFlags() { return m_usedFlags.get(this); }
    const BitArray* getUsedFlags() const { return m_usedFlags.get(this); }
    [[nodiscard]] bool hasChannel(uint32_t channel) const { return getUsedFlags()->isBitSet(channel); }
    void setChannelUsed(uint32_t channel) { getUsedFlags()->setBit(channel); }
    void setChannelUnused(uint32_t channel) { getUsedFlags()->clearBit(channel); }
    void setAllChannelsUsed() { getUsedFlags()->setAll(); }
    // Sets the full flag from the used flags: full when every channel
    // below the length is used.
    void calculateFullFlag();
    [[nodiscard]] bool isFull() const { return m_isFull != 0; }
    void setFullFlag(bool full) { m_isFull = full ? 1 : 0; }

private:
    uint32_t m_memReqsSize;
    uint32_t m_memReqsAlignment;
    uint32_t m_length;
    uint32_t m_numElements;
    Offset32<ElementDescriptor> m_elements;
    Offset32<Offset32<uint8_t>> m_elementData;
    Offset32<BitArray> m_usedFlags;
    uint8_t m_isFull;
    uint8_t m_pad[3];
};
static_assert(sizeof(DataBuffer) == DataBuffer::kHeaderSize);

} // namespace QVP
