// The header every attribute starts with, the handle that pairs an attribute
// with its memory format, and the address that says where it lives.
//
// Stored attributes (inside a network definition) keep every inner reference
// as a byte offset from the attribute's start, located or not; locate only
// checks them against the bytes the attribute may use and clears the
// allocator, so dislocate gives back the stored bytes.
#pragma once

#include "QVAllocator.h"
#include "QVMemory.h"
#include "QVRelocatable.h"
#include "kxAttribSemantics.h"

#include <cstdint>

namespace KX {

struct AttribData {
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kAlignment = 16;

    uint16_t m_type;
    uint16_t m_refCount;
    // Bytes 4 to 7 are the stored allocator word of the 32-bit layout; the
    // stored value never matters and is left as it was.
    uint32_t m_storedAllocatorWord;
    // Owner of the attribute's memory; null for attributes inside memory
    // someone else manages (a network definition, another attribute). Lies
    // in the stored header's padding.
    QVP::MemoryAllocator* m_allocator;

    // Base locate for payloads without references: false when the header
    // does not fit in size bytes or is not 16-aligned; clears m_allocator.
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size);
    [[nodiscard]] static bool dislocate(AttribData* data);

    const char* getAttribTypeName() const { return KX::getAttribTypeName(m_type); }

    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this); }

protected:
    // Places an attribute of format f at the resource's next aligned
    // address and writes its type and count; null when it does not fit.
    // Inline: every attribute an update creates is placed through it.
    static AttribData* placeHeader(QVP::Memory::Resource& resource, const QVP::Memory::Format& f, uint16_t type,
                                   uint16_t refCount)
    {
        void* at = resource.alignAndIncrease(f);
        if (!at)
            return nullptr;
        // An attribute laid out in someone else's memory is owned by no
        // allocator; create sets its allocator afterwards.
        return writeHeader(static_cast<AttribData*>(at), type, refCount, nullptr);
    }
    // The header of an attribute at a: type, count and owning allocator.
    static AttribData* writeHeader(AttribData* a, uint16_t type, uint16_t refCount, QVP::MemoryAllocator* allocator)
    {
        a->m_type = type;
        a->m_refCount = refCount;
        a->m_storedAllocatorWord = 0;
        a->m_allocator = allocator;
        return a;
    }
};
static_assert(sizeof(AttribData) == 16, "the payload starts at byte 16");

struct AttribDataHandle {
    AttribData* m_attribData;
    QVP::Memory::Format m_format;
};

struct AttribAddress {
    static constexpr uint16_t kNotTargeted = 0xFFFF;
    static constexpr uint16_t kAnyAnimSet = 0xFFFF;
    static constexpr uint32_t kValidEveryFrame = 0xFFFFFFFF;
    static constexpr uint32_t kAnyValidFrame = 0xFFFFFFFD;

    uint16_t m_owningNodeID;
    uint16_t m_targetNodeID;
    uint16_t m_semantic;
    uint16_t m_animSetIndex;
    uint32_t m_validFrame;

    const char* getAttribSemanticName() const { return KX::getAttribSemanticName(m_semantic); }
};
static_assert(sizeof(AttribAddress) == 12);

// A section of data that is always resident.
struct DataRef {
    void* m_data;
    void* getData(const QVP::Memory::Format&, QVP::MemoryAllocator*) const { return m_data; }
};

// Creates an attribute of format f through allocator and lays it out with
// initFn(resource); sets the allocator. Null when the allocator has no memory.
template <typename T, typename InitFn>
T* createWith(QVP::MemoryAllocator* allocator, const QVP::Memory::Format& f, InitFn initFn)
{
    if (!allocator)
        return nullptr;
    void* block = allocator->memAlloc(f.size, f.alignment);
    if (!block)
        return nullptr;
    QVP::Memory::Resource r{static_cast<uint8_t*>(block), f};
    T* result = initFn(r);
    if (!result) {
        allocator->memFree(block);
        return nullptr;
    }
    result->m_allocator = allocator;
    return result;
}

} // namespace KX
