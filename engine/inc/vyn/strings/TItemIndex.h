#pragma once
// A map from interned names to small values, keyed by the identity of the
// name's item: the look-up table of owners that answer "which entry has this
// name" many times between changes (settings by key, a language table by
// key). A look-up is one hash of the item's address and a short probe, with
// no text read and no checksum.
//
// The first value inserted under an item is kept: inserting it again is a
// no-op that reports success, so an owner that lists its entries in order
// gets "the first entry of that name" as a scan would. A handle without item
// (allocator exhaustion) is a key like any other.
//
// The index holds no reference on the items: its owner keeps the names alive
// for as long as they are listed. V must be trivially copyable. Storage comes
// from the runtime allocator; when it cannot grow, Insert fails and leaves
// the index as it was.

#include <cstdint>
#include <type_traits>

#include "vyn/mem/memory.h"

namespace qor::vyn {

template <class V>
class TItemIndex {
    static_assert(std::is_trivially_copyable_v<V>, "values are moved as bytes");

public:
    TItemIndex() = default;
    ~TItemIndex() { Clear(); }
    TItemIndex(const TItemIndex&) = delete;
    TItemIndex& operator=(const TItemIndex&) = delete;
    TItemIndex(TItemIndex&& other) noexcept { Take(other); }
    TItemIndex& operator=(TItemIndex&& other) noexcept
    {
        if (this != &other) {
            Clear();
            Take(other);
        }
        return *this;
    }

    // Lists value under item unless the item is listed already (true both
    // ways); false when the table could not grow (nothing changed).
    [[nodiscard]] bool Insert(const void* item, const V& value)
    {
        if (!item) {
            if (!mHasNull) {
                mNull = value;
                mHasNull = true;
            }
            return true;
        }
        if (Find(item))
            return true;
        // At most half full, so that probe runs stay short.
        if ((mCount + 1) * 2 > Capacity() && !Grow())
            return false;
        Place(TSlot{item, value});
        ++mCount;
        return true;
    }
    // The value listed under item, or null; valid until the next change.
    const V* Find(const void* item) const
    {
        if (!item)
            return mHasNull ? &mNull : nullptr;
        if (!mSlots)
            return nullptr;
        for (std::uint32_t i = Home(item);; i = (i + 1) & mMask) {
            const TSlot& s = mSlots[i];
            if (s.mItem == item)
                return &s.mValue;
            if (!s.mItem)
                return nullptr;
        }
    }
    // Forgets every entry and gives the storage back.
    void Clear()
    {
        mem::Free(mSlots);
        mSlots = nullptr;
        mMask = 0;
        mShift = 63;
        mCount = 0;
        mHasNull = false;
    }
    std::uint32_t GetCount() const { return mCount + (mHasNull ? 1u : 0u); }

private:
    static constexpr std::uint32_t kMaxCapacity = 1u << 26;

    struct TSlot {
        const void* mItem;  // null: free slot
        V mValue;
    };
    std::uint32_t Capacity() const { return mSlots ? mMask + 1 : 0; }
    std::uint32_t Home(const void* item) const
    {
        // Fibonacci hashing of the address; its low bits are alignment.
        const auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item));
        return static_cast<std::uint32_t>((a * 0x9E3779B97F4A7C15ull) >> mShift);
    }
    void Place(const TSlot& slot)
    {
        std::uint32_t at = Home(slot.mItem);
        while (mSlots[at].mItem)
            at = (at + 1) & mMask;
        mSlots[at] = slot;
    }
    [[nodiscard]] bool Grow()
    {
        const std::uint32_t capacity = mSlots ? Capacity() * 2 : 16;
        if (capacity > kMaxCapacity)
            return false;
        auto* slots = static_cast<TSlot*>(mem::Alloc(capacity * static_cast<unsigned>(sizeof(TSlot)), mem::kDefaultCategory));
        if (!slots)
            return false;
        for (std::uint32_t i = 0; i < capacity; ++i)
            slots[i].mItem = nullptr;
        TSlot* old = mSlots;
        const std::uint32_t oldCapacity = Capacity();
        mSlots = slots;
        mMask = capacity - 1;
        unsigned bits = 0;
        while ((1u << bits) < capacity)
            ++bits;
        mShift = 64 - bits;
        for (std::uint32_t i = 0; i < oldCapacity; ++i)
            if (old[i].mItem)
                Place(old[i]);
        mem::Free(old);
        return true;
    }
    void Take(TItemIndex& other)
    {
        mSlots = other.mSlots;
        mMask = other.mMask;
        mShift = other.mShift;
        mCount = other.mCount;
        mNull = other.mNull;
        mHasNull = other.mHasNull;
        other.mSlots = nullptr;
        other.Clear();
    }

    TSlot* mSlots = nullptr;
    std::uint32_t mMask = 0;
    std::uint32_t mShift = 63;
    std::uint32_t mCount = 0;
    bool mHasNull = false;
    V mNull{};
};

} // namespace qor::vyn
