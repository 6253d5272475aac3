#pragma once
// The by-name index of one property table: (interned name, value-type family)
// to the entries holding that pair, in table order. Small tables stay a
// linear scan; a table searched by name once it has kMinEntries entries or
// more gets this index, built lazily by the first search and kept up to date
// by appends. Any other edit drops it, and the next search rebuilds it.
//
// It only speeds searches up: a search answers exactly what the linear scan
// answers, and when the index cannot be had (no memory) the scan runs.

#include <cstdint>

#include "vyn/ptable/ptable.h"

namespace qor {

class ptable_raw;
class CPropTypeBuilderBase;

class CPropNameIndex {
public:
    static constexpr std::uint32_t kMinEntries = ptable::kIndexedEntries;
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // A new index of the table's entries; null when memory runs out.
    static CPropNameIndex* Build(const ptable_raw& raw);
    static void Destroy(CPropNameIndex* index);

    // Files entry `i`, which must be the entry following the ones filed so
    // far. False when it does not fit (the caller then drops the index).
    bool Append(const ptable_raw& raw, std::uint32_t i);

    // First filed entry at or after `start` with this name item (not null) and family.
    // Inline: it is the whole of a large table's search.
    std::uint32_t Find(const void* name, const CPropTypeBuilderBase* family, std::uint32_t start) const
    {
        for (std::size_t s = Hash(name, mShift);; s = (s + 1u) & mMask) {
            const TSlot& slot = mSlots[s];
            // The name is never null, so a hit is known before the empty slot
            // that ends the probe is looked for.
            if (slot.mName == name) {
                if (slot.mFamily != family) continue;
                std::uint32_t i = slot.mFirst;
                while (i != kNone && i < start) i = mNext[i];
                return i;
            }
            if (!slot.mName) return kNone;
        }
    }

    std::uint32_t GetCount() const { return mCount; }
    // Whether filed entry `i` is the first of its (name, family) pair: a
    // search for that pair from the start finds it. False for an entry that
    // was counted but not filed, and for i beyond the entries filed.
    bool Leads(std::uint32_t i) const { return i < mCount && mLead[i] != 0; }

private:
    struct TSlot {
        const void* mName; // null: an empty slot
        const CPropTypeBuilderBase* mFamily;
        std::uint32_t mFirst;
        std::uint32_t mLast;
    };

    // Fibonacci hashing of the name's address, top bits: names are items of
    // a few pools, laid out at fixed strides, and the top bits of the product
    // spread such runs of addresses over the slots without collisions. The
    // family is left out: one name seldom comes in two value types, and when
    // it does the second pair takes a slot further on.
    static std::size_t Hash(const void* name, std::uint32_t shift)
    {
        const std::uint64_t h = reinterpret_cast<std::uintptr_t>(name) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> shift);
    }
    bool File(const void* name, const CPropTypeBuilderBase* family, std::uint32_t i);

    TSlot* mSlots = nullptr;
    std::uint32_t* mNext = nullptr; // per entry: the next entry of its pair
    std::uint8_t* mLead = nullptr;  // per entry: 1 when it is its pair's first (behind mNext's block)
    std::size_t mMask = 0;          // slots - 1 (a power of two)
    std::uint32_t mShift = 64;      // 64 - log2(slots): the hash's top bits pick a slot
    std::uint32_t mUsed = 0;        // slots taken
    std::uint32_t mCount = 0;       // entries filed
    std::uint32_t mCapacity = 0;    // entries mNext has room for
};

} // namespace qor
