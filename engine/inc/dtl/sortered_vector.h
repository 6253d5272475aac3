#pragma once
// Lazily sorted vector of pairs: a sorted prefix followed by an unsorted tail
// in insertion order.
//
// Adding appends at the end. After an append, when the vector holds more than
// 16 elements and the unsorted tail is more than a quarter of them
// (size / 4 < size - sorted), the whole vector is heap-sorted by key and
// becomes sorted. find() searches the prefix by binary search, then scans
// the tail. Keys compare with <; two keys are equal when neither is less.

#include <cstdint>

#include "dtl/heapsort.h"
#include "dtl/pair.h"
#include "dtl/vector.h"

namespace qor::dtl {

template <class K, class V, class Vec = vector<pair<K, V>>> class sortered_vector {
public:
    using value_type = pair<K, V>;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    static constexpr std::uint32_t kSortThreshold = 16;

    std::uint32_t size() const { return mVector.size(); }
    bool empty() const { return mVector.empty(); }
    std::uint32_t sorted_count() const { return mSorted; }
    iterator begin() { return mVector.begin(); }
    iterator end() { return mVector.end(); }
    const_iterator begin() const { return mVector.begin(); }
    const_iterator end() const { return mVector.end(); }
    value_type& operator[](std::uint32_t i) { return mVector[i]; }
    const value_type& operator[](std::uint32_t i) const { return mVector[i]; }

    // Appends without looking for an equal key. Returns the element, which
    // may have moved by the re-sort, or null when the vector cannot grow.
    [[nodiscard]] value_type* insert(const K& key, const V& value) { return push_back(value_type(key, value)); }
    [[nodiscard]] value_type* push_back(const value_type& value)
    {
        if (!mVector.push_back(value)) return nullptr;
        const std::uint32_t n = mVector.size();
        if (n > kSortThreshold && n / 4 < n - mSorted) {
            const K key = value.first;
            sort();
            // The appended element is among its equals somewhere in the
            // sorted run; the caller gets one element with its key.
            return find(key);
        }
        return &mVector[n - 1];
    }

    // Sorts the whole vector by key (after a bulk load).
    void sort()
    {
        __heapsort(mVector.data(), mVector.size(), TSortFirst());
        mSorted = mVector.size();
    }

    iterator find(const K& key) { return const_cast<iterator>(static_cast<const sortered_vector*>(this)->find(key)); }
    const_iterator find(const K& key) const
    {
        const_iterator first = mVector.begin();
        std::uint32_t count = mSorted;
        while (count > 0) {
            const std::uint32_t half = count / 2;
            if (first[half].first < key) {
                first += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        const_iterator sortedEnd = mVector.begin() + mSorted;
        if (first != sortedEnd && !(key < first->first)) return first;
        for (const_iterator it = sortedEnd; it != mVector.end(); ++it)
            if (!(it->first < key) && !(key < it->first)) return it;
        return mVector.end();
    }

    // Removes one element keeping the order of the others; the sorted prefix
    // shrinks when the element was in it.
    iterator erase(iterator position)
    {
        const auto index = static_cast<std::uint32_t>(position - mVector.begin());
        if (index >= mVector.size()) return mVector.end();
        if (index < mSorted) --mSorted;
        return mVector.erase(position);
    }

    [[nodiscard]] bool reserve(std::uint32_t n) { return mVector.reserve(n); }
    void clear()
    {
        mVector.clear();
        mSorted = 0;
    }

    Vec mVector;
    std::uint32_t mSorted = 0; // leading elements that are in key order
};

} // namespace qor::dtl
