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

#include "vyn/strings/TItemSlots.h"

namespace qor::vyn {

template <class V> class TItemIndex {
public:
    TItemIndex() = default;
    TItemIndex(TItemIndex&& other) noexcept { *this = static_cast<TItemIndex&&>(other); }
    TItemIndex& operator=(TItemIndex&& other) noexcept
    {
        if (this != &other) {
            mTable = static_cast<TItemSlots<V>&&>(other.mTable);
            mCount = other.mCount;
            mHasNull = other.mHasNull;
            mNull = other.mNull;
            other.Clear();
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
        if (Find(item)) return true;
        // A quarter full at most: a look-up then rarely probes past its
        // first slot, which matters more here than the memory.
        if (!mTable.Reserve(2 * (mCount + 1))) return false;
        mTable.Place({item, value});
        ++mCount;
        return true;
    }
    // The value listed under item, or null; valid until the next change.
    const V* Find(const void* item) const
    {
        if (!item) return mHasNull ? &mNull : nullptr;
        if (mTable.Empty()) return nullptr;
        // At most a quarter full: nearly every hit is in the home slot, so
        // that test stands alone, ahead of the probe loop.
        std::uint32_t i = mTable.Home(item);
        if (const auto& home = mTable[i]; home.mItem == item) [[likely]]
            return &home.mValue;
        for (;; i = mTable.Next(i)) {
            const auto& s = mTable[i];
            if (s.mItem == item) return &s.mValue;
            if (!s.mItem) return nullptr;
        }
    }
    // Forgets every entry and gives the storage back.
    void Clear()
    {
        mTable.Clear();
        mCount = 0;
        mHasNull = false;
    }
    std::uint32_t GetCount() const { return mCount + (mHasNull ? 1u : 0u); }

private:
    TItemSlots<V> mTable;
    std::uint32_t mCount = 0;
    bool mHasNull = false;
    V mNull{};
};

} // namespace qor::vyn
