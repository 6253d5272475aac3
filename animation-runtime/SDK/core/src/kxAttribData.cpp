#include "kxAttribData.h"

namespace KX {

bool AttribData::locate(AttribData* data, uint32_t size)
{
    if (!data || size < kHeaderSize || !QVP::isAligned(data, kAlignment))
        return false;
    data->m_allocator = nullptr;
    return true;
}

bool AttribData::dislocate(AttribData* data) { return data != nullptr; }

AttribData* AttribData::placeHeader(QVP::Memory::Resource& resource, const QVP::Memory::Format& f, uint16_t type,
                                    uint16_t refCount)
{
    void* at = resource.alignAndIncrease(f);
    if (!at)
        return nullptr;
    AttribData* a = static_cast<AttribData*>(at);
    a->m_type = type;
    a->m_refCount = refCount;
    // An attribute laid out in someone else's memory is owned by no
    // allocator; create sets its allocator afterwards.
    a->m_storedAllocatorWord = 0;
    a->m_allocator = nullptr;
    return a;
}

} // namespace KX
