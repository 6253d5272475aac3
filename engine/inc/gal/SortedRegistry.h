#pragma once
// Sorted registry: the lookup table of the shader registry and the program
// caches.
//
// A vector of (key, value) pairs whose first `mSorted` entries are in
// ascending key order and whose remaining entries (the tail) are in order of
// insertion. Lookups binary-search the prefix, then scan the tail. Before an
// insertion, when the vector holds more than 16 entries and its tail holds
// more than a quarter of them (count - sorted > count / 4), the whole vector
// is heap-sorted in place; the new entry is then appended to the tail, so it
// is never part of the sorted prefix at once. The tail therefore stays at no
// more than a quarter of the entries (plus the one just added) and sorting
// happens only on insertion.
//
// Keys need < (a strict order) and ==. Hash strings order by the identity of
// their interned item, digests word by word. Insert does not look for an
// equal key: callers look up first. Lookups allocate nothing. Main thread
// only. Entries move as raw bytes (see dtl/scontainer.h), so an index or a
// pointer to an entry is valid only until the registry next changes.

#include <cstdint>

#include "dtl/heapsort.h"
#include "dtl/pair.h"
#include "dtl/vector.h"

namespace qor::gal {

template <class K, class V> class CSortedRegistry {
public:
    using value_type = dtl::pair<K, V>;

    static constexpr std::uint32_t kSortThreshold = 16;
    static constexpr std::int32_t kNotFound = -1;

    std::uint32_t Size() const { return mEntries.size(); }
    bool Empty() const { return mEntries.empty(); }
    std::uint32_t SortedCount() const { return mSorted; }
    value_type& operator[](std::uint32_t i) { return mEntries[i]; }
    const value_type& operator[](std::uint32_t i) const { return mEntries[i]; }
    value_type* begin() { return mEntries.begin(); }
    value_type* end() { return mEntries.end(); }
    const value_type* begin() const { return mEntries.begin(); }
    const value_type* end() const { return mEntries.end(); }

    // Index of the entry with an equal key, kNotFound when there is none:
    // the first entry of the sorted prefix that is not less than the key when
    // its key is equal, else the first equal entry of the tail.
    std::int32_t Find(const K& key) const
    {
        const value_type* first = mEntries.begin();
        std::uint32_t lo = 0;
        std::uint32_t count = mSorted;
        while (count > 0) {
            const std::uint32_t half = count / 2;
            if (first[lo + half].first < key) {
                lo += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        if (lo < mSorted && first[lo].first == key) return static_cast<std::int32_t>(lo);
        const std::uint32_t n = mEntries.size();
        for (std::uint32_t i = mSorted; i < n; ++i)
            if (first[i].first == key) return static_cast<std::int32_t>(i);
        return kNotFound;
    }

    // The value of the entry with an equal key, or null.
    V* FindValue(const K& key)
    {
        const std::int32_t i = Find(key);
        return i == kNotFound ? nullptr : &mEntries[static_cast<std::uint32_t>(i)].second;
    }
    const V* FindValue(const K& key) const
    {
        const std::int32_t i = Find(key);
        return i == kNotFound ? nullptr : &mEntries[static_cast<std::uint32_t>(i)].second;
    }

    // Sorts first when the tail has grown too long (see the header comment),
    // then appends (key, value). Returns the new entry's index, or kNotFound
    // when the vector cannot grow; the sort may have happened then, which
    // changes no lookup result.
    std::int32_t Insert(const K& key, const V& value)
    {
        const std::uint32_t n = mEntries.size();
        if (n > kSortThreshold && n - mSorted > n / 4) Sort();
        if (!mEntries.push_back(value_type(key, value))) return kNotFound;
        return static_cast<std::int32_t>(n);
    }

    // Heap-sorts every entry by key; the whole vector becomes the prefix.
    void Sort()
    {
        if (mEntries.size() >= 2) dtl::__heapsort(mEntries.data(), mEntries.size(), dtl::TSortFirst());
        mSorted = mEntries.size();
    }

    // Removes entry i keeping the order of the others; the prefix shrinks by
    // one when the entry lay in it. An index out of range changes nothing.
    void EraseAt(std::uint32_t i)
    {
        if (i >= mEntries.size()) return;
        if (i < mSorted) --mSorted;
        mEntries.erase(mEntries.begin() + i);
    }

    [[nodiscard]] bool Reserve(std::uint32_t n) { return mEntries.reserve(n); }

    // Destroys every entry and gives the storage back.
    void Clear()
    {
        mEntries.clear();
        mSorted = 0;
    }

    dtl::svector<value_type> mEntries;
    std::uint32_t mSorted = 0; // length of the sorted prefix
};

} // namespace qor::gal
