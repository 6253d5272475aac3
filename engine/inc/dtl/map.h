#pragma once
// Sorted map: a vector of pairs kept in ascending key order (the key type's
// operator<), searched by binary search. Insertion grows the vector by
// exactly the one element it adds and shifts the tail up as bytes; keys and
// values must therefore obey the element contract of scontainer.h.
//
// Keys ordered by address (hash strings order by their interned item) make
// iteration order depend on allocation order, not on text.

#include <cstdint>

#include "dtl/pair.h"
#include "dtl/vector.h"

namespace qor::dtl {

template <class K, class V> class map {
public:
    using value_type = pair<K, V>;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    std::uint32_t size() const { return mVector.size(); }
    bool empty() const { return mVector.empty(); }
    iterator begin() { return mVector.begin(); }
    iterator end() { return mVector.end(); }
    const_iterator begin() const { return mVector.begin(); }
    const_iterator end() const { return mVector.end(); }

    // First element whose key is not less than `key` (end when none).
    iterator lower_bound(const K& key) { return const_cast<iterator>(static_cast<const map*>(this)->lower_bound(key)); }
    const_iterator lower_bound(const K& key) const
    {
        const_iterator first = mVector.begin();
        std::uint32_t count = mVector.size();
        while (count > 0) {
            const std::uint32_t half = count / 2;
            if (first[half].first < key) {
                first += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        return first;
    }

    iterator find(const K& key) { return const_cast<iterator>(static_cast<const map*>(this)->find(key)); }
    const_iterator find(const K& key) const
    {
        const_iterator it = lower_bound(key);
        return (it != end() && !(key < it->first)) ? it : end();
    }

    // The value under `key`, inserting a default value first when the key is
    // missing. Returns null only when the insertion could not get storage.
    [[nodiscard]] V* get_or_insert(const K& key)
    {
        iterator it = lower_bound(key);
        if (it != end() && !(key < it->first)) return &it->second;
        iterator added = mVector.insert(it, value_type(key, V()));
        return added ? &added->second : nullptr;
    }
    // As get_or_insert; the storage failure that get_or_insert reports is
    // outside this form's contract.
    V& operator[](const K& key) { return *get_or_insert(key); }

    // Inserts the pair unless its key is present. Returns the element with
    // that key and whether it was added; an existing value is left as it is.
    // On storage failure the result is (end, false).
    [[nodiscard]] pair<iterator, bool> insert(const pair<const K, V>& value)
    {
        iterator it = lower_bound(value.first);
        if (it != end() && !(value.first < it->first)) return pair<iterator, bool>(it, false);
        iterator added = mVector.insert(it, value_type(value.first, value.second));
        return added ? pair<iterator, bool>(added, true) : pair<iterator, bool>(end(), false);
    }

    // Removes the element(s), keeping the order; returns what follows.
    iterator erase(iterator position) { return mVector.erase(position); }
    iterator erase(iterator first, iterator last) { return mVector.erase(first, last); }
    // Removes the key; true when it was present.
    bool erase(const K& key)
    {
        iterator it = find(key);
        if (it == end()) return false;
        mVector.erase(it);
        return true;
    }

    [[nodiscard]] bool reserve(std::uint32_t n) { return mVector.reserve(n); }
    void clear() { mVector.clear(); }

    svector<value_type> mVector;
};

} // namespace qor::dtl
