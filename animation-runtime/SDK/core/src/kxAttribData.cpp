/*
 * Accepts an attribute header that is large enough and aligned, and clears its stored allocator
 * pointer.
 */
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

} // namespace KX
