#pragma once
// Insertion into the lazily sorted tables of a package (folders, the files of
// a folder, holes, pending contents).
//
// A package's tables are dtl::sortered_vector: a sorted prefix and a tail in
// insertion order. The package decides when to sort *before* it appends:
// once a table holds more than 16 elements and its tail is more than a
// quarter of them, the whole table is sorted, then the new element joins the
// tail. The header is written in the tables' current order, so this rule (and
// not the container's own push_back, which sorts after appending) fixes the
// order of the records in a written header: after 17 single inserts nothing
// is sorted, the 18th sorts the first 17 and then appends.

#include <cstdint>

#include "dtl/sortered_vector.h"

namespace qor::vyn::io::pak {

// Elements a table may hold before its tail is watched.
constexpr std::uint32_t kSortThreshold = 16;

// True when the next insert sorts first.
inline bool TailTooLong(std::uint32_t size, std::uint32_t sorted)
{
    return size > kSortThreshold && size / 4 < size - sorted;
}

// Appends (key, value) by the package's insert rule. Does not look for an
// equal key. Returns the new element, or null (table unchanged apart from a
// possible sort) when the table cannot grow.
template <class K, class V>
typename dtl::sortered_vector<K, V>::value_type* Insert(dtl::sortered_vector<K, V>& table, const K& key, const V& value)
{
    if (TailTooLong(table.mVector.size(), table.mSorted)) table.sort();
    return table.mVector.push_back(typename dtl::sortered_vector<K, V>::value_type(key, value));
}

} // namespace qor::vyn::io::pak
