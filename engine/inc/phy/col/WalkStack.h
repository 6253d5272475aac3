#pragma once
// Explicit stack of a depth-first tree walk: N entries in place and, beyond
// them, a block from the runtime allocator that doubles as needed. A tree
// deeper than the inline room is walked rather than overrun; only when the
// allocator refuses does Push fail, and the walk then reports it.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vyn/mem/memory.h"

namespace qor::phy::col {

template <class T, std::uint32_t N> class GWalkStack {
    static_assert(std::is_trivially_copyable_v<T>, "entries move as bytes");

public:
    GWalkStack() = default;
    GWalkStack(const GWalkStack&) = delete;
    GWalkStack& operator=(const GWalkStack&) = delete;
    ~GWalkStack()
    {
        if (mData != mInline) vyn::mem::Free(mData);
    }

    [[nodiscard]] bool Push(const T& entry)
    {
        if (mSize == mCapacity && !Grow()) return false;
        mData[mSize++] = entry;
        return true;
    }
    void Pop() { --mSize; }
    T& Top() { return mData[mSize - 1]; }
    bool Empty() const { return mSize == 0; }
    std::uint32_t Size() const { return mSize; }
    // Entries held before the next growth.
    std::uint32_t Capacity() const { return mCapacity; }

private:
    [[nodiscard]] bool Grow()
    {
        const std::uint64_t bytes = std::uint64_t(mCapacity) * 2 * sizeof(T);
        if (bytes > 0xffffffffu) return false;
        void* block = vyn::mem::Alloc(static_cast<unsigned>(bytes), vyn::mem::kDefaultCategory);
        if (!block) return false;
        std::memcpy(block, mData, std::size_t(mSize) * sizeof(T));
        if (mData != mInline) vyn::mem::Free(mData);
        mData = static_cast<T*>(block);
        mCapacity *= 2;
        return true;
    }

    T mInline[N];
    T* mData = mInline;
    std::uint32_t mSize = 0;
    std::uint32_t mCapacity = N;
};

} // namespace qor::phy::col
