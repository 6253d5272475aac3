/*
 * Runs the heap sort, the ordered map and the lazily sorted vector on small integer data and
 * compares the results with exact expected contents. The map test reads the map's backing vector
 * directly, so it fixes growth and element positions as well as lookups. The last test pushes one
 * container over its sorting threshold twice, so its steps depend on every insertion before them
 * and cannot be reordered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "dtl/heapsort.h"
#include "dtl/map.h"
#include "dtl/sortered_vector.h"

using qor::dtl::map;
using qor::dtl::pair;
using qor::dtl::sortered_vector;

namespace {

TEST(HeapSort, SortsAscendingAndKeepsEveryElement)
{
    std::mt19937 rng(7);
    // Sizes 0 and 1 still run the sort, but the neighbour check starts at index 1 and so compares
    // nothing for them.
    for (std::uint32_t n : {0u, 1u, 2u, 3u, 17u, 100u, 257u}) {
        std::vector<pair<int, int>> items;
        // The second member is the element's original index, so it is unique even where the keys
        // repeat.
        for (std::uint32_t i = 0; i < n; ++i) items.emplace_back(int(rng() % 10), int(i)); // many equal keys
        std::vector<pair<int, int>> sorted = items;
        qor::dtl::__heapsort(sorted.data(), n, qor::dtl::TSortFirst());
        for (std::uint32_t i = 1; i < n; ++i) ASSERT_LE(sorted[i - 1].first, sorted[i].first) << "n=" << n;
        // Equal keys come out in some order, but nothing is lost or doubled.
        auto bySecond = [](const pair<int, int>& a, const pair<int, int>& b) { return a.second < b.second; };
        std::sort(sorted.begin(), sorted.end(), bySecond);
        // Ordering by original index undoes the sort, so any lost or doubled element shows up as a
        // difference from the input.
        ASSERT_TRUE(sorted == items) << "n=" << n;
    }
}

// True when a belongs before b; the swapped comparison puts larger values first.
bool Descending(const int* a, const int* b) { return *b < *a; }

TEST(HeapSort, AcceptsEveryComparatorForm)
{
    int a[] = {3, 1, 2, 5, 4};
    qor::dtl::sort(a, a + 5);
    EXPECT_EQ(std::vector<int>(a, a + 5), (std::vector<int>{1, 2, 3, 4, 5}));
    qor::dtl::sort(a, a + 5, &Descending);
    EXPECT_EQ(std::vector<int>(a, a + 5), (std::vector<int>{5, 4, 3, 2, 1}));
    qor::dtl::sort(a, a + 5, qor::dtl::less<int>());
    EXPECT_EQ(a[0], 1);

    // The second members 3, 1, 2 sort to 1, 2, 3, which puts the first members in the order 2, 3,
    // 1.
    pair<int, int> p[] = {{1, 3}, {2, 1}, {3, 2}};
    qor::dtl::sort(p, p + 3, qor::dtl::TSortSecond());
    EXPECT_EQ(p[0].first, 2);
    EXPECT_EQ(p[2].first, 1);
}

TEST(Map, SubscriptInsertsOnceInKeyOrder)
{
    map<int, int> m;
    for (int k : {50, 10, 40, 20, 30}) m[k] = k * 2;
    EXPECT_EQ(m.size(), 5u);
    std::vector<int> keys;
    for (const auto& e : m) keys.push_back(e.first);
    EXPECT_EQ(keys, (std::vector<int>{10, 20, 30, 40, 50}));

    const std::uint32_t capacity = m.mVector.capacity();
    EXPECT_EQ(capacity, 5u) << "each insertion grows by exactly one element";
    // Reading through the subscript inserts the missing key. 25 belongs between 20 and 30, so it
    // lands at index 2 and the size becomes 6.
    EXPECT_EQ(m[25], 0) << "a missing key reads as a default value";
    EXPECT_EQ(m.size(), 6u);
    EXPECT_EQ(m.mVector[2].first, 25);
    EXPECT_EQ(m[40], 80);
    EXPECT_EQ(m.size(), 6u);
}

TEST(Map, InsertLeavesExistingValueAndEraseKeepsOrder)
{
    map<int, int> m;
    EXPECT_TRUE(m.insert(pair<const int, int>(2, 20)).second);
    EXPECT_TRUE(m.insert(pair<const int, int>(1, 10)).second);
    auto r = m.insert(pair<const int, int>(2, 99));
    EXPECT_FALSE(r.second);
    EXPECT_EQ(r.first->second, 20);
    EXPECT_EQ(m.find(3), m.end());
    EXPECT_TRUE(m.erase(1));
    EXPECT_FALSE(m.erase(1));
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m.begin()->first, 2);
}

TEST(SorteredVector, SortsOnlyWhenTheTailOutgrowsAQuarter)
{
    sortered_vector<int, int> v;
    // The keys run down from 100 to 85, so v[0] is 100 as long as nothing has been sorted; after a
    // sort it would be 85.
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(v.insert(100 - i, i));
    EXPECT_EQ(v.sorted_count(), 0u) << "16 elements stay unsorted";
    ASSERT_NE(v.find(90), v.end()) << "found by the linear scan";
    EXPECT_EQ(v.find(90)->second, 10);
    EXPECT_EQ(v[0].first, 100);

    ASSERT_TRUE(v.insert(1, 16));
    EXPECT_EQ(v.sorted_count(), 17u) << "the 17th append sorts all 17";
    for (std::uint32_t i = 1; i < v.size(); ++i) EXPECT_LT(v[i - 1].first, v[i].first);

    // 17 sorted: appends stay in the tail until it exceeds a quarter.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(v.insert(200 + i, i));
    // 22 elements with a tail of 5: 22 / 4 is 5, and 5 does not exceed 5, so no sort happens yet.
    EXPECT_EQ(v.sorted_count(), 17u);
    EXPECT_EQ(v.find(203)->second, 3) << "found in the unsorted tail";
    EXPECT_EQ(v.find(85)->first, 85) << "found by the binary search";
    EXPECT_EQ(v.find(150), v.end());
    ASSERT_TRUE(v.insert(300, 0)); // 23 elements, 6 unsorted > 23 / 4
    EXPECT_EQ(v.sorted_count(), 23u);

    // Key 1 lies in the sorted part, so erasing it must lower the sorted count together with the
    // size, from 23 to 22.
    v.erase(v.find(1));
    EXPECT_EQ(v.sorted_count(), 22u);
    EXPECT_EQ(v.find(1), v.end());
}

} // namespace
