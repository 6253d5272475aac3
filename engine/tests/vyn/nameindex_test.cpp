// The interned names' look-up index on its own: probing across groups and
// around the end, removal inside full groups, growth, rebuilding after churn,
// refused growth, and a random model check against a plain set.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>
#include <set>
#include <vector>

#include "vyn/mem/memory.h"
#include "vyn/strings/NameIndex.h"

namespace {
namespace nameindex_test {

using qor::vyn::CHStrMgr;
using qor::vyn::CNameIndex;
using TItem = CHStrMgr::TItem;

// Items whose hash the test chooses: mCrc gives the low bits (the group),
// mLength the top seven (the control tag).
std::uint64_t TestHash(const TItem* item) { return item->mCrc | (std::uint64_t{item->mLength & 0x7Fu} << 57); }

constexpr unsigned int kGroup = CNameIndex::kGroup;

struct TIndexFixture {
    static constexpr unsigned int kFixed = 2 * kGroup;
    unsigned char control[kFixed] = {};
    TItem* items[kFixed] = {};
    CNameIndex index{control, items, kFixed, &TestHash};
    std::deque<TItem> store; // stable addresses

    ~TIndexFixture() { index.Clear(); }

    TItem* Make(unsigned int group, unsigned int tag)
    {
        TItem& item = store.emplace_back();
        item.mCrc = group;
        item.mLength = tag;
        return &item;
    }
    bool Has(const TItem* item) const
    {
        return index.Find(TestHash(item), [item](const TItem* c) { return c == item; }) == item;
    }
    void Insert(TItem* item) { ASSERT_TRUE(index.Insert(item, TestHash(item))); }
    bool Erase(const TItem* item) { return index.Erase(item, TestHash(item)); }
};

TEST(NameIndex, OneHashForManyItemsProbesOnAcrossGroupsAndAroundTheEnd)
{
    // Every item hashes alike and its home is the last group, so the run wraps
    // to the first group and spans several; removals leave the rest reachable.
    for (bool sameTag : {true, false}) {
        SCOPED_TRACE(sameTag ? "same tag" : "tags differ");
        TIndexFixture f;
        std::vector<TItem*> all;
        for (unsigned int i = 0; i < 3 * kGroup; ++i) {
            all.push_back(f.Make(0xFFFFFFFFu, sameTag ? 5u : i));
            f.Insert(all.back());
        }
        EXPECT_EQ(f.index.Count(), all.size());
        for (const TItem* item : all) EXPECT_TRUE(f.Has(item));
        // Remove every other one, from the middle of the run too.
        for (size_t i = 0; i < all.size(); i += 2) EXPECT_TRUE(f.Erase(all[i]));
        for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(f.Has(all[i]), i % 2 == 1) << i;
        EXPECT_FALSE(f.Erase(all[0])); // not listed any more
        EXPECT_EQ(f.index.Count(), all.size() / 2);
    }
}

TEST(NameIndex, RemovalInAFullGroupKeepsLaterEntriesReachable)
{
    TIndexFixture f;
    // Fill group 0 to the brim; the next item of that home lands in group 1.
    std::vector<TItem*> full;
    for (unsigned int i = 0; i < kGroup; ++i) {
        full.push_back(f.Make(0, i));
        f.Insert(full.back());
    }
    TItem* spilled = f.Make(0, 99);
    f.Insert(spilled);
    EXPECT_TRUE(f.Erase(full[3]));
    EXPECT_TRUE(f.Has(spilled));
    // The freed slot is used again, and everything stays reachable.
    TItem* again = f.Make(0, 42);
    f.Insert(again);
    EXPECT_TRUE(f.Has(again));
    EXPECT_TRUE(f.Has(spilled));
    for (unsigned int i = 0; i < kGroup; ++i) EXPECT_EQ(f.Has(full[i]), i != 3);
    // A look-up of a hash never listed stops and answers null.
    TItem* stranger = f.Make(0, 77);
    EXPECT_FALSE(f.Has(stranger));
    EXPECT_FALSE(f.Erase(stranger));
}

TEST(NameIndex, GrowsPastTheFixedSlotsAndClearComesBack)
{
    TIndexFixture f;
    std::vector<TItem*> all;
    for (unsigned int i = 0; i < 1000; ++i) {
        all.push_back(f.Make(i * 2654435761u, i));
        f.Insert(all.back());
    }
    EXPECT_GE(f.index.Capacity(), 2000u); // never more than half in use
    for (const TItem* item : all) EXPECT_TRUE(f.Has(item));
    f.index.Clear();
    EXPECT_EQ(f.index.Capacity(), TIndexFixture::kFixed);
    EXPECT_EQ(f.index.Count(), 0u);
    for (const TItem* item : all) EXPECT_FALSE(f.Has(item));
    // Usable again from the fixed slots.
    f.Insert(all[7]);
    EXPECT_TRUE(f.Has(all[7]));
}

TEST(NameIndex, ChurnRebuildsInsteadOfGrowing)
{
    // Insert and remove many distinct items while few are listed at once:
    // removed entries inside full groups are marks that a rebuild clears, so
    // the index stays at a size fitting what it lists.
    TIndexFixture f;
    std::deque<TItem*> live;
    for (unsigned int i = 0; i < 20000; ++i) {
        live.push_back(f.Make(i % 3, i)); // three homes: full groups and long runs
        f.Insert(live.back());
        if (live.size() > 5) {
            ASSERT_TRUE(f.Erase(live.front()));
            live.pop_front();
        }
    }
    EXPECT_LE(f.index.Capacity(), 8u * kGroup);
    for (const TItem* item : live) EXPECT_TRUE(f.Has(item));
    EXPECT_EQ(f.index.Count(), live.size());
}

qor::vyn::mem::TAllocDescr gPrevAllocator;
void* RefuseAll(unsigned int, int) { return nullptr; }

TEST(NameIndex, RefusedGrowthLeavesTheIndexAsItWas)
{
    TIndexFixture f;
    std::vector<TItem*> all;
    for (unsigned int i = 0; i < TIndexFixture::kFixed / 2; ++i) {
        all.push_back(f.Make(i, i));
        f.Insert(all.back());
    }
    qor::vyn::mem::TAllocDescr refusing = qor::vyn::mem::GetAllocator();
    refusing.Alloc = &RefuseAll;
    gPrevAllocator = qor::vyn::mem::SetAllocator(refusing);
    TItem* extra = f.Make(1234, 1);
    const bool inserted = f.index.Insert(extra, TestHash(extra));
    qor::vyn::mem::SetAllocator(gPrevAllocator);
    EXPECT_FALSE(inserted);
    EXPECT_FALSE(f.Has(extra));
    EXPECT_EQ(f.index.Count(), all.size());
    EXPECT_EQ(f.index.Capacity(), TIndexFixture::kFixed);
    for (const TItem* item : all) EXPECT_TRUE(f.Has(item));
    f.Insert(extra); // with memory again it grows
    EXPECT_TRUE(f.Has(extra));
}

TEST(NameIndex, RandomOperationsMatchASet)
{
    // Few distinct hashes and tags, so runs, full groups, removal marks,
    // rebuilds and growth all happen many times over.
    TIndexFixture f;
    std::vector<TItem*> pool;
    for (unsigned int i = 0; i < 300; ++i) pool.push_back(f.Make(i % 7, i % 3));
    std::set<const TItem*> model;
    std::mt19937 rng(18);
    for (int step = 0; step < 30000; ++step) {
        TItem* item = pool[rng() % pool.size()];
        if (model.count(item)) {
            ASSERT_TRUE(f.Erase(item)) << step;
            model.erase(item);
        } else {
            ASSERT_TRUE(f.index.Insert(item, TestHash(item))) << step;
            model.insert(item);
        }
        if (step % 97 == 0) {
            for (const TItem* p : pool) ASSERT_EQ(f.Has(p), model.count(p) == 1) << step;
            ASSERT_EQ(f.index.Count(), model.size());
        }
    }
}

TEST(NameIndex, HashFoldsLetterCaseOnly)
{
    using qor::vyn::HashNameNoCase;
    const char* spellings[][2] = {
        {"", ""},
        {"a", "A"},
        {"Top", "tOP"},
        {"Position", "POSITION"},
        {"Data/Levels/Rink_p1234", "DATA/LEVELS/RINK_P1234"},
        {"A_STATIC_KEY_LONGER_THAN_THIRTY_TWO_CHARS", "a_static_key_longer_than_thirty_two_chars"},
    };
    for (const auto& s : spellings) {
        const unsigned int n = static_cast<unsigned int>(std::char_traits<char>::length(s[0]));
        EXPECT_EQ(HashNameNoCase(s[0], n), HashNameNoCase(s[1], n)) << s[0];
    }
    // Length and every character position count.
    EXPECT_NE(HashNameNoCase("Position", 8), HashNameNoCase("Position", 7));
    EXPECT_NE(HashNameNoCase("Data/Levels/Rink_p1234", 22), HashNameNoCase("Data/Levels/Rink_p1235", 22));
    EXPECT_NE(HashNameNoCase("xData/Levels/Rink_p1234", 23), HashNameNoCase("yData/Levels/Rink_p1234", 23));
    EXPECT_NE(HashNameNoCase("ab", 2), HashNameNoCase("ba", 2));
}

} // namespace nameindex_test
} // namespace
