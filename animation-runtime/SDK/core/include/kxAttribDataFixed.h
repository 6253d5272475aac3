// What every fixed-size attribute type shares: its format, placing its
// header, the base locate (which also checks the stored type id), copying
// the payload, and creating through an allocator.
#pragma once

#include "kxAttribData.h"

#include <cstring>

namespace KX {

template <typename T, uint16_t TypeId> struct AttribDataFixed : AttribData {
    static constexpr uint16_t sm_type = TypeId;

    static QVP::Memory::Format getMemoryRequirements() { return QVP::Memory::Format(sizeof(T), kAlignment); }

    // Header and a zeroed payload at the resource's next 16-byte boundary.
    [[nodiscard]] static T* place(QVP::Memory::Resource& resource, uint16_t refCount)
    {
        AttribData* a = placeHeader(resource, getMemoryRequirements(), TypeId, refCount);
        if (a)
            std::memset(a->bytes() + kHeaderSize, 0, sizeof(T) - kHeaderSize);
        return static_cast<T*>(a);
    }

    template <typename InitFn> static T* createBy(QVP::MemoryAllocator* allocator, InitFn initFn)
    {
        return createWith<T>(allocator, getMemoryRequirements(), initFn);
    }

    // False when the attribute does not fit in size bytes or is of another type.
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size)
    {
        return size >= sizeof(T) && AttribData::locate(data, size) && data->m_type == TypeId;
    }
    // A fixed attribute holds no pointers: its dislocate is the header's,
    // which a definition's dislocate knows to have nothing to undo.
    using AttribData::dislocate;
    [[nodiscard]] static bool copy(const AttribData* source, AttribData* dest)
    {
        std::memcpy(dest->bytes() + kHeaderSize, source->bytes() + kHeaderSize, sizeof(T) - kHeaderSize);
        return true;
    }
    static AttribDataHandle handleOf(T* a) { return AttribDataHandle{a, getMemoryRequirements()}; }
};

} // namespace KX
