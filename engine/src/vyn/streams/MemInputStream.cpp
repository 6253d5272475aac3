/*
 * Copies bytes out of a memory block from an advancing position, giving a short count near the end
 * and 0 once there.
 */
#include "vyn/streams/MemInputStream.h"

#include <cstring>

namespace qor::vyn {

unsigned int CMemInputStream::Read(void* buffer, unsigned int count)
{
    if (!mData || !buffer || mPosition >= mSize) return 0;
    const unsigned int left = mSize - mPosition;
    const unsigned int n = count < left ? count : left;
    std::memcpy(buffer, static_cast<const unsigned char*>(mData) + mPosition, n);
    mPosition += n;
    return n;
}

} // namespace qor::vyn
