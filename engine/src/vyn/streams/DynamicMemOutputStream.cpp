/*
 * Appends bytes to one heap block that grows by doubling; each write is taken whole, returning
 * count, or not at all, returning 0.
 */
#include "vyn/streams/DynamicMemOutputStream.h"

#include "vyn/mem/memory.h"

#include <cstring>

namespace qor::vyn {

CDynamicMemOutputStream::CDynamicMemOutputStream(unsigned int capacity)
{
    if (capacity == 0) return;
    mData = static_cast<unsigned char*>(mem::Alloc(capacity, mem::kDefaultCategory));
    if (mData) mCapacity = capacity;
}

CDynamicMemOutputStream::~CDynamicMemOutputStream() { Clear(); }

void CDynamicMemOutputStream::Clear()
{
    if (mData) mem::Free(mData);
    mData = nullptr;
    mCapacity = 0;
    mSize = 0;
}

unsigned int CDynamicMemOutputStream::Write(const void* buffer, unsigned int count)
{
    if (count == 0) return 0;
    // The size check keeps the subtraction below from wrapping to a huge free space.
    if (!buffer || mSize > mCapacity) return 0;
    if (count > mCapacity - mSize) {
        // Doubling in 64 bits: a 32-bit capacity would wrap to 0 and never fit.
        unsigned long long capacity = mCapacity ? mCapacity : count;
        const unsigned long long need = static_cast<unsigned long long>(mSize) + count;
        while (capacity < need) capacity *= 2;
        // Doubling can overshoot while the need still fits: capacity 0xC0000000 and need
        // 0xD0000000 give 0x180000000, cut to 0xFFFFFFFF.
        if (capacity > 0xFFFFFFFFull) {
            if (need > 0xFFFFFFFFull) return 0;
            capacity = 0xFFFFFFFFull;
        }
        const unsigned int bytes = static_cast<unsigned int>(capacity);
        void* grown =
            mData ? mem::Realloc(mData, bytes, mem::kDefaultCategory) : mem::Alloc(bytes, mem::kDefaultCategory);
        // The members change only after this check, so a failed growth leaves pointer, size and
        // capacity as they were.
        if (!grown) return 0;
        mData = static_cast<unsigned char*>(grown);
        mCapacity = static_cast<unsigned int>(capacity);
    }
    std::memcpy(mData + mSize, buffer, count);
    mSize += count;
    return count;
}

} // namespace qor::vyn
