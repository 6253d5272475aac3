#pragma once
// The storage of the look-up tables keyed by interned names: open addressing
// over a power-of-two array of slots, each holding the address of a name's
// interned item and a value, placed by Fibonacci hashing of the address
// (whose low bits are only alignment) and linear probing. A null item marks
// a free slot; the tables on top decide what a key means and whether keys
// repeat.
//
// Grow keeps the table at most half full, so that probe runs stay short.
// Storage comes from the runtime allocator; a failed Grow leaves the table
// as it was. V must be trivially copyable: slots move as bytes.

#include <cstdint>
#include <type_traits>

#include "vyn/mem/memory.h"

namespace qor::vyn {

template <class V> class TItemSlots {
    static_assert(std::is_trivially_copyable_v<V>, "values are moved as bytes");

public:
    struct TSlot {
        const void* mItem; // null: free slot
        V mValue;
    };

    TItemSlots() = default;
    ~TItemSlots() { Clear(); }
    TItemSlots(const TItemSlots&) = delete;
    TItemSlots& operator=(const TItemSlots&) = delete;
    TItemSlots(TItemSlots&& other) noexcept { Take(other); }
    TItemSlots& operator=(TItemSlots&& other) noexcept
    {
        if (this != &other) {
            Clear();
            Take(other);
        }
        return *this;
    }

    bool Empty() const { return mSlots == nullptr; }
    std::uint32_t Capacity() const { return mSlots ? mMask + 1 : 0; }
    // The slot where a probe for item starts (the table must not be empty).
    std::uint32_t Home(const void* item) const
    {
        const auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item));
        return static_cast<std::uint32_t>((a * 0x9E3779B97F4A7C15ull) >> mShift);
    }
    std::uint32_t Next(std::uint32_t i) const { return (i + 1) & mMask; }
    TSlot& operator[](std::uint32_t i) { return mSlots[i]; }
    const TSlot& operator[](std::uint32_t i) const { return mSlots[i]; }

    // Room for `count` entries, growing when the table would be more than
    // half full; false when it could not grow.
    [[nodiscard]] bool Reserve(std::uint32_t count)
    {
        while (count * 2ull > Capacity())
            if (!Grow()) return false;
        return true;
    }
    // Puts the slot in the first free place of its probe run (Reserve first).
    void Place(const TSlot& slot)
    {
        std::uint32_t at = Home(slot.mItem);
        while (mSlots[at].mItem) at = Next(at);
        mSlots[at] = slot;
    }
    // Frees slot `at`. Later members of its run whose home lies at or before
    // the hole move into it, so that every probe still finds them without
    // tombstones.
    void Erase(std::uint32_t at)
    {
        std::uint32_t hole = at;
        for (std::uint32_t j = Next(at); mSlots[j].mItem; j = Next(j)) {
            const std::uint32_t home = Home(mSlots[j].mItem);
            if (((j - home) & mMask) >= ((j - hole) & mMask)) {
                mSlots[hole] = mSlots[j];
                hole = j;
            }
        }
        mSlots[hole].mItem = nullptr;
    }
    // Gives the storage back: every slot is forgotten.
    void Clear()
    {
        mem::Free(mSlots);
        mSlots = nullptr;
        mMask = 0;
        mShift = 63;
    }

private:
    static constexpr std::uint32_t kMaxCapacity = 1u << 26;

    [[nodiscard]] bool Grow()
    {
        const std::uint32_t capacity = mSlots ? Capacity() * 2 : 16;
        if (capacity > kMaxCapacity) return false;
        auto* slots =
            static_cast<TSlot*>(mem::Alloc(capacity * static_cast<unsigned>(sizeof(TSlot)), mem::kDefaultCategory));
        if (!slots) return false;
        for (std::uint32_t i = 0; i < capacity; ++i) slots[i].mItem = nullptr;
        TSlot* old = mSlots;
        const std::uint32_t oldCapacity = Capacity();
        mSlots = slots;
        mMask = capacity - 1;
        unsigned bits = 0;
        while ((1u << bits) < capacity) ++bits;
        mShift = 64 - bits;
        for (std::uint32_t i = 0; i < oldCapacity; ++i)
            if (old[i].mItem) Place(old[i]);
        mem::Free(old);
        return true;
    }
    void Take(TItemSlots& other)
    {
        mSlots = other.mSlots;
        mMask = other.mMask;
        mShift = other.mShift;
        other.mSlots = nullptr;
        other.Clear();
    }

    TSlot* mSlots = nullptr;
    std::uint32_t mMask = 0;
    std::uint32_t mShift = 63;
};

} // namespace qor::vyn
