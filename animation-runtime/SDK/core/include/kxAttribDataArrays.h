// Attributes holding an array of values behind a 32-byte fixed part: the
// count at 16, the array's offset from the attribute at 20 (32 as laid out).
#pragma once

#include "kxAttribData.h"

#include <cstring>

namespace KX {

template <typename T, typename Elem, uint16_t TypeId> struct AttribDataArray : AttribData {
    static constexpr uint16_t sm_type = TypeId;
    static constexpr uint32_t kFixedSize = 32;

    uint32_t m_numValues;
    QVP::Offset32<Elem> m_values;
    uint32_t m_pad[2];

    Elem* getValues() { return m_values.get(this); }
    const Elem* getValues() const { return m_values.get(this); }

    // Format(0, 16) when the array would pass 4 GiB.
    static QVP::Memory::Format getMemoryRequirements(uint32_t numValues)
    {
        const uint64_t size = QVP::alignUp(kFixedSize + uint64_t(sizeof(Elem)) * numValues, kAlignment);
        return QVP::Memory::Format(size > UINT32_MAX ? 0 : uint32_t(size), kAlignment);
    }
    // Every value 0; null when the resource has no room.
    [[nodiscard]] static T* init(QVP::Memory::Resource& resource, uint32_t numValues, uint16_t refCount)
    {
        const QVP::Memory::Format f = getMemoryRequirements(numValues);
        AttribData* a = f.size ? placeHeader(resource, f, TypeId, refCount) : nullptr;
        if (!a)
            return nullptr;
        T* t = static_cast<T*>(a);
        t->m_numValues = numValues;
        t->m_values.m_offset = kFixedSize;
        t->m_pad[0] = t->m_pad[1] = 0;
        std::memset(a->bytes() + kFixedSize, 0, f.size - kFixedSize);
        return t;
    }
    [[nodiscard]] static T* init(QVP::Memory::Resource& resource, uint32_t numValues, const Elem* values,
                                 uint16_t refCount)
    {
        T* t = init(resource, numValues, refCount);
        if (t && numValues)
            std::memcpy(t->getValues(), values, sizeof(Elem) * size_t(numValues));
        return t;
    }
    [[nodiscard]] static T* create(QVP::MemoryAllocator* allocator, uint32_t numValues, uint16_t refCount = 0)
    {
        const QVP::Memory::Format f = getMemoryRequirements(numValues);
        if (f.size == 0)
            return nullptr;
        return createWith<T>(allocator, f, [&](QVP::Memory::Resource& r) { return init(r, numValues, refCount); });
    }

    // False when the type differs or the values lie outside size bytes.
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size)
    {
        if (size < kFixedSize || !AttribData::locate(data, size) || data->m_type != TypeId)
            return false;
        const T* t = static_cast<const T*>(data);
        return t->m_values.m_offset >= kFixedSize &&
               QVP::rangeFits(data, size, t->m_values.m_offset, t->m_numValues, sizeof(Elem), alignof(Elem));
    }
    [[nodiscard]] static bool dislocate(AttribData* data) { return data != nullptr; }
    [[nodiscard]] static bool relocate(AttribData* data)
    {
        static_cast<T*>(data)->m_values.m_offset = kFixedSize;
        return true;
    }
};

// Flags are bytes: any non-zero value is true.
struct AttribDataBoolArray : AttribDataArray<AttribDataBoolArray, uint8_t, ATTRIB_TYPE_BOOL_ARRAY> {};
struct AttribDataIntArray : AttribDataArray<AttribDataIntArray, int32_t, ATTRIB_TYPE_INT_ARRAY> {};
struct AttribDataUIntArray : AttribDataArray<AttribDataUIntArray, uint32_t, ATTRIB_TYPE_UINT_ARRAY> {};
struct AttribDataFloatArray : AttribDataArray<AttribDataFloatArray, float, ATTRIB_TYPE_FLOAT_ARRAY> {};

} // namespace KX
