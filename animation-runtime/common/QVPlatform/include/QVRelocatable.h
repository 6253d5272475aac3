// Stored records keep their references as 32-bit byte offsets from the start
// of the record that owns them, located or not: pointers never enter stored
// bytes. These helpers reach through such offsets and check that what an
// offset and count describe lies inside the bytes a record may use.
#pragma once

#include <cstdint>

namespace QVP {

template <typename T> struct Offset32 {
    uint32_t m_offset;

    T* get(const void* base) const
    {
        return reinterpret_cast<T*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(base)) + m_offset);
    }
    void set(const void* base, const void* target)
    {
        m_offset = static_cast<uint32_t>(static_cast<const uint8_t*>(target) - static_cast<const uint8_t*>(base));
    }
};

// Whether count entries of elemSize bytes starting offset bytes after base
// lie within the size bytes after base, and start on a multiple of align.
[[nodiscard]] inline bool rangeFits(const void* base, uint32_t size, uint64_t offset, uint64_t count, uint64_t elemSize,
                                    uint32_t align = 1)
{
    if (offset > size)
        return false;
    if ((reinterpret_cast<uintptr_t>(base) + offset) % align != 0)
        return false;
    const uint64_t room = uint64_t(size) - offset;
    // A count and an entry size that both fit 32 bits (what stored records
    // hold) cannot overflow their product, which then answers as the
    // quotient does: count > room / elemSize exactly when count * elemSize >
    // room. Locating a record checks dozens of ranges whose entry size is
    // read from the record, where the division would be a real one.
    if (((count | elemSize) >> 32) == 0)
        return count * elemSize <= room;
    return elemSize == 0 || count <= room / elemSize;
}

[[nodiscard]] inline bool isAligned(const void* p, uint32_t align)
{
    return reinterpret_cast<uintptr_t>(p) % align == 0;
}

} // namespace QVP
