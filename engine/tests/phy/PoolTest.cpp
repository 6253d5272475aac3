#include "phy/base/DynamicIterablePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {
namespace pool_test {

using qor::phy::GDynamicIterablePool;
using qor::phy::TEntryId;

namespace {

using Pool = GDynamicIterablePool<float, 5>;

std::vector<TEntryId> Walk(Pool& p)
{
    std::vector<TEntryId> ids;
    p.ForEach([&](Pool::TEntry& e) { ids.push_back(e.mId); });
    return ids;
}

} // namespace

TEST(DynamicIterablePool, IdsListsAndBuckets)
{
    Pool p(10);
    EXPECT_EQ(p.GetNumBuckets(), 1u);
    EXPECT_EQ(p.GetUsedHead(), Pool::kNone);
    EXPECT_EQ(p.GetFreeHead(), 0);
    EXPECT_TRUE(Walk(p).empty());

    // Taken a, b, c: visited a, c, b.
    const TEntryId a = p.NewId(), b = p.NewId(), c = p.NewId();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(Walk(p), (std::vector<TEntryId>{0, 2, 1}));

    // The 32nd record of one bucket makes a second bucket first.
    for (TEntryId want = 3; want < 32; ++want) ASSERT_EQ(p.NewId(), want);
    EXPECT_EQ(p.GetNumBuckets(), 2u);
    EXPECT_EQ(p.GetFreeHead(), 32);
    EXPECT_EQ(p.NewId(), 32);
    EXPECT_EQ(p.GetNumUsed(), 33);

    // Deleting moves the head to the successor; the deleted record goes right
    // after the free head, so the second New after it takes it back.
    const TEntryId headNext = p.Entry(p.GetUsedHead()).mNext;
    p.Delete(p.GetUsedHead());
    EXPECT_EQ(p.GetUsedHead(), headNext);
    const TEntryId freeHead = p.GetFreeHead();
    EXPECT_EQ(p.NewId(), freeHead);
    EXPECT_EQ(p.NewId(), 0);

    p.Clear();
    EXPECT_EQ(p.GetNumBuckets(), 1u);
    EXPECT_EQ(p.GetNumUsed(), 0);
    EXPECT_EQ(p.NewId(), 0);
}

TEST(DynamicIterablePool, DeletingTheOnlyRecord)
{
    Pool p;
    Pool::TEntry* e = p.New();
    ASSERT_NE(e, nullptr);
    p.Delete(e);
    EXPECT_EQ(p.GetUsedHead(), Pool::kNone);
    EXPECT_EQ(p.GetNumUsed(), 0);
    EXPECT_EQ(p.NewId(), 1) << "the free head first";
    EXPECT_EQ(p.NewId(), 0) << "then the record freed after it";
}

TEST(DynamicIterablePool, SortIsStableAndRelinksTheRing)
{
    Pool p;
    const float keys[] = {3, 1, 2, 1, 0, 2, 5, 1};
    std::vector<TEntryId> ids;
    for (float k : keys) {
        Pool::TEntry* e = p.New();
        e->mValue = k;
        ids.push_back(e->mId);
    }
    const std::vector<TEntryId> before = Walk(p);
    auto key = [](const float& v) { return v; };
    p.SetUsedHead(p.Sort_IPMS(p.GetUsedHead(), p.GetNumUsed(), key));
    const std::vector<TEntryId> after = Walk(p);
    ASSERT_EQ(after.size(), before.size());
    // Ascending, equal keys in their old list order.
    std::vector<TEntryId> want = before;
    std::stable_sort(want.begin(), want.end(),
                     [&](TEntryId x, TEntryId y) { return p.Entry(x).mValue < p.Entry(y).mValue; });
    EXPECT_EQ(after, want);
    // Back links agree with forward links.
    for (TEntryId id : after) EXPECT_EQ(p.Entry(p.Entry(id).mNext).mPrev, id);
    EXPECT_EQ(p.Sort_IPMS(after[0], 1, key), after[0]);
}

TEST(DynamicIterablePool, FullPoolAnswersNone)
{
    GDynamicIterablePool<char, 5> p;
    unsigned taken = 0;
    while (p.NewId() != Pool::kNone) ++taken;
    // Every id below 0xFFFF of the buckets that fit, less the one that keeps
    // the free list from running dry.
    EXPECT_EQ(taken, Pool::kMaxBuckets * 32u - 1u);
    EXPECT_EQ(p.New(), nullptr);
    EXPECT_EQ(p.Find(Pool::kNone), nullptr);
    // Freeing one makes room for one again.
    p.Delete(TEntryId(5));
    EXPECT_NE(p.NewId(), Pool::kNone);
    EXPECT_EQ(p.NewId(), Pool::kNone);
}

TEST(DynamicIterablePool, DeleteIfKeepsTheOthersInOrder)
{
    Pool p(0);
    for (int k = 0; k < 40; ++k) p.New()->mValue = static_cast<float>(k);
    std::vector<TEntryId> kept;
    for (TEntryId id : Walk(p))
        if (static_cast<int>(p.Entry(id).mValue) % 3 != 0) kept.push_back(id);
    EXPECT_EQ(p.DeleteIf([](float& v) { return static_cast<int>(v) % 3 == 0; }), 14u);
    EXPECT_EQ(p.GetNumUsed(), 26);
    // The ring keeps its order; only its head may move.
    std::vector<TEntryId> left = Walk(p);
    const auto head = std::find(left.begin(), left.end(), kept.front());
    ASSERT_NE(head, left.end());
    std::rotate(left.begin(), head, left.end());
    EXPECT_EQ(left, kept);
    EXPECT_EQ(p.DeleteIf([](float&) { return true; }), 26u);
    EXPECT_EQ(p.GetUsedHead(), Pool::kNone);
}

TEST(DynamicIterablePool, DeletingKeepingTheHeadInAnyOrderLeavesTheWalkFiltered)
{
    Pool p(0);
    for (int k = 0; k < 70; ++k) p.New()->mValue = static_cast<float>(k);
    const std::vector<TEntryId> before = Walk(p);
    // The head among them, deleted neither first nor last, and ids from
    // every bucket in an order that is neither the list's nor storage's.
    std::vector<TEntryId> gone;
    for (TEntryId id : before)
        if (id % 4 == 1 || id == before[0] || id == before[1]) gone.push_back(id);
    std::sort(gone.begin(), gone.end(), [](TEntryId x, TEntryId y) { return (x * 37u) % 101u < (y * 37u) % 101u; });
    for (TEntryId id : gone) p.DeleteKeepingHead(&p.Entry(id));
    std::vector<TEntryId> want;
    for (TEntryId id : before)
        if (std::find(gone.begin(), gone.end(), id) == gone.end()) want.push_back(id);
    EXPECT_EQ(Walk(p), want) << "the head moves to the first kept record after it";
    EXPECT_EQ(p.GetNumUsed(), want.size());
    for (TEntryId id : want) EXPECT_EQ(p.Entry(p.Entry(id).mNext).mPrev, id);
    // The freed records are taken again before a new bucket is made.
    for (std::size_t k = 0; k < gone.size(); ++k) ASSERT_LT(p.NewId(), 96);
    for (TEntryId id : Walk(p)) p.DeleteKeepingHead(&p.Entry(id));
    EXPECT_EQ(p.GetUsedHead(), Pool::kNone);
    EXPECT_EQ(p.GetNumUsed(), 0);
}

} // namespace pool_test
} // namespace
