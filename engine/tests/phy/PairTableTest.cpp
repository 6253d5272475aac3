#include "phy/BP/PersistentPairs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
namespace pair_table_test {

using qor::phy::bp::ePairNew;
using qor::phy::bp::ePairPersistent;
using qor::phy::bp::ePairVanished;
using qor::phy::bp::TPair;
using qor::phy::bp::TPairTable;
using qor::phy::bp::TProxy;

namespace {

// Proxies 1,024 bytes apart: bits 2 to 9 of the XOR of any two are zero, so
// every pair of them falls in bucket 0.
struct alignas(1024) TSpacedProxy {
    TProxy mProxy;
};

std::uintptr_t Addr(const TProxy& p) { return reinterpret_cast<std::uintptr_t>(&p); }

} // namespace

TEST(PairTable, HashAndConstruction)
{
    std::vector<TProxy> proxies(64);
    for (const TProxy& a : proxies)
        for (const TProxy& b : proxies) {
            const unsigned bucket = TPairTable::BucketOf(&a, &b);
            ASSERT_EQ(bucket, TPairTable::BucketOf(&b, &a));
            ASSERT_EQ(bucket * 4, (Addr(a) ^ Addr(b)) & 0x3FC);
        }

    struct {
        std::uint16_t hint;
        unsigned slots;
    } const cases[] = {{0, 512}, {10, 522}, {256, 768}};
    for (const auto& c : cases) {
        TPairTable t(c.hint);
        EXPECT_EQ(t.GetSlotCapacity(), c.slots) << c.hint;
        EXPECT_EQ(t.mStamp, 0u);
        EXPECT_EQ(t.GetNumPairs(), 0u);
        for (unsigned i = 0; i < TPairTable::kNumBuckets; ++i) {
            ASSERT_EQ(t.GetBucket(i).mStart, 2 * i);
            ASSERT_EQ(t.GetBucket(i).mCapacity, 2u);
            ASSERT_EQ(t.GetBucket(i).mCount, 0u);
        }
    }
}

TEST(PairTable, SlotArrayGrowsAndEveryPairStaysFindable)
{
    // The slot array grows when the pair count reaches capacity - 512, to
    // twice the count plus 512.
    struct {
        std::uint16_t hint;
        std::vector<std::pair<unsigned, unsigned>> growth; // (pair count, capacity after it)
    } const cases[] = {
        {0, {{1, 514}, {2, 516}, {3, 516}, {4, 520}, {7, 520}, {8, 528}, {16, 544}}},
        {256, {{255, 768}, {256, 1024}, {511, 1024}, {512, 1536}}},
    };
    for (const auto& c : cases) {
        TPairTable t(c.hint);
        std::vector<TProxy> proxies(1100);
        std::size_t g = 0;
        for (unsigned n = 1; n <= c.growth.back().first; ++n) {
            ASSERT_NE(t.ReportPersistent(&proxies[0], &proxies[n]), nullptr);
            if (g < c.growth.size() && c.growth[g].first == n) {
                EXPECT_EQ(t.GetSlotCapacity(), c.growth[g].second) << "hint " << c.hint << " pair " << n;
                ++g;
            }
        }
        for (unsigned n = 1; n <= c.growth.back().first; ++n) {
            const TPair* p = t.Find(&proxies[n], &proxies[0]);
            ASSERT_NE(p, nullptr) << n;
            EXPECT_EQ(p->mProxyA, &proxies[0]);
        }
    }
}

TEST(PairTable, FullBucketRebuildsWithTwoSpares)
{
    std::vector<TSpacedProxy> ps(4);
    TPairTable t(64);
    ASSERT_NE(t.ReportPersistent(&ps[0].mProxy, &ps[1].mProxy), nullptr);
    ASSERT_NE(t.ReportPersistent(&ps[0].mProxy, &ps[2].mProxy), nullptr);
    EXPECT_EQ(t.GetBucket(0).mCount, 2u);
    EXPECT_EQ(t.GetBucket(0).mCapacity, 2u);
    EXPECT_EQ(t.GetBucket(1).mStart, 2u);
    // The third pair finds bucket 0 full: the index is rebuilt with count + 2
    // entries for every bucket, in bucket order.
    ASSERT_NE(t.ReportPersistent(&ps[0].mProxy, &ps[3].mProxy), nullptr);
    EXPECT_EQ(t.GetBucket(0).mCount, 3u);
    EXPECT_EQ(t.GetBucket(0).mCapacity, 5u);
    EXPECT_EQ(t.GetBucket(1).mStart, 5u);
    EXPECT_EQ(t.GetBucket(1).mCapacity, 2u);
    EXPECT_EQ(t.GetBucket(255).mStart, 5u + 2u * 254u);
    for (int k = 1; k <= 3; ++k) EXPECT_NE(t.Find(&ps[k].mProxy, &ps[0].mProxy), nullptr);
}

TEST(PairTable, ThreeHundredPairsInOneBucket)
{
    // More pairs than an 8-bit bucket count could hold: the bucket widens.
    std::vector<TSpacedProxy> ps(301);
    TPairTable t(0);
    TProxy* q = &ps[0].mProxy;
    for (int k = 1; k <= 300; ++k) {
        ASSERT_EQ(TPairTable::BucketOf(q, &ps[k].mProxy), 0u);
        ASSERT_NE(t.ReportPersistent(q, &ps[k].mProxy), nullptr) << k;
    }
    EXPECT_EQ(t.GetNumPairs(), 300u);
    EXPECT_EQ(t.GetBucket(0).mCount, 300u);
    EXPECT_LE(t.GetBucket(0).mCount, t.GetBucket(0).mCapacity);
    // Every pair is found again, not added twice.
    for (int k = 1; k <= 300; ++k) {
        TPair* p = t.ReportPersistent(&ps[k].mProxy, q);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->mState, ePairPersistent);
        EXPECT_EQ(p->mProxyA, q);
    }
    EXPECT_EQ(t.GetNumPairs(), 300u);
    // Removal from the wide bucket keeps the rest findable.
    for (int k = 1; k <= 300; k += 2) t.RemovePair(t.Find(q, &ps[k].mProxy));
    EXPECT_EQ(t.GetNumPairs(), 150u);
    EXPECT_EQ(t.GetBucket(0).mCount, 150u);
    for (int k = 1; k <= 300; ++k) EXPECT_EQ(t.Find(q, &ps[k].mProxy) != nullptr, k % 2 == 0) << k;
}

TEST(PairTable, StatesStampsAndAging)
{
    TProxy a, b, c;
    TPairTable t(16);

    // Step 0: (a, b) twice: new, then persistent; the reversed report keeps
    // the stored order.
    TPair* ab = t.ReportPersistent(&a, &b);
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->mState, ePairNew);
    EXPECT_EQ(ab->mUserData, 0u);
    EXPECT_EQ(ab->mAliveA, 1);
    EXPECT_EQ(ab->mAliveB, 1);
    ab->mUserData = 77;
    EXPECT_EQ(t.ReportPersistent(&b, &a), ab);
    EXPECT_EQ(ab->mState, ePairPersistent);
    EXPECT_EQ(ab->mProxyA, &a);
    EXPECT_EQ(ab->mUserData, 77u);
    TPair* bc = t.ReportPersistent(&b, &c);

    // Step 1: both pairs of step 0 become vanished; (a, b) is reported again.
    t.AgePairs();
    EXPECT_EQ(t.mStamp, 1u);
    EXPECT_EQ(ab->mState, ePairVanished);
    EXPECT_EQ(bc->mState, ePairVanished);
    EXPECT_EQ(t.ReportPersistent(&a, &b), ab);
    EXPECT_EQ(ab->mState, ePairPersistent);
    EXPECT_EQ(ab->mStamp, 1u);
    EXPECT_EQ(bc->mStamp, 0u);

    // Step 2: (b, c) stayed vanished and is removed; (a, b) vanishes.
    t.AgePairs();
    EXPECT_EQ(t.GetNumPairs(), 1u);
    EXPECT_EQ(t.Find(&b, &c), nullptr);
    EXPECT_EQ(ab->mState, ePairVanished);
    // Reported after its removal, (b, c) is new again.
    TPair* bc2 = t.ReportPersistent(&c, &b);
    ASSERT_NE(bc2, nullptr);
    EXPECT_EQ(bc2->mState, ePairNew);
    EXPECT_EQ(bc2->mProxyA, &c);
    EXPECT_EQ(bc2->mStamp, 2u);

    t.Reset();
    EXPECT_EQ(t.mStamp, 0u);
    EXPECT_EQ(t.GetNumPairs(), 0u);
    EXPECT_EQ(t.Find(&a, &b), nullptr);
    // After a reset the first insertion rebuilds the zeroed index.
    ASSERT_NE(t.ReportPersistent(&a, &b), nullptr);
    EXPECT_NE(t.Find(&a, &b), nullptr);
}

TEST(PairTable, AgingKeepsTheKeptPairsInTheirOrder)
{
    // Enough pairs for three pool buckets, some removed by hand first so
    // that free records sit among the used ones.
    std::vector<TProxy> p(80);
    TPairTable t(0);
    for (std::size_t k = 0; k + 1 < p.size(); ++k) ASSERT_NE(t.ReportPersistent(&p[k], &p[k + 1]), nullptr);
    for (std::size_t k = 3; k + 1 < p.size(); k += 7) t.RemovePair(t.Find(&p[k], &p[k + 1]));
    auto order = [&] {
        std::vector<const TProxy*> firsts;
        t.ForEach([&](TPair& pair) { firsts.push_back(pair.mProxyA); });
        return firsts;
    };
    for (unsigned step = 0; step < 3; ++step) {
        // This step reports every pair but those whose first proxy index is
        // 2 mod 3 (with the step): those stay vanished and go at the next
        // aging; the list's head is among them in some step.
        t.AgePairs();
        const std::vector<const TProxy*> before = order();
        std::vector<const TProxy*> kept;
        for (const TProxy* a : before) {
            const std::size_t k = static_cast<std::size_t>(a - p.data());
            if ((k + step) % 3 == 2) continue;
            kept.push_back(a);
            EXPECT_EQ(t.ReportPersistent(&p[k + 1], &p[k])->mState, ePairPersistent);
        }
        t.AgePairs();
        EXPECT_EQ(order(), kept) << step;
        EXPECT_EQ(t.GetNumPairs(), kept.size());
        t.ForEach([&](TPair& pair) { EXPECT_EQ(pair.mState, ePairVanished); });
        for (const TProxy* a : before) {
            const auto k = static_cast<std::size_t>(a - p.data());
            EXPECT_EQ(t.Find(&p[k], &p[k + 1]) != nullptr, std::find(kept.begin(), kept.end(), a) != kept.end());
        }
        // New pairs take the freed records; the next aging finds them.
        for (std::size_t k = 0; k + 1 < p.size(); ++k) ASSERT_NE(t.ReportPersistent(&p[k], &p[k + 1]), nullptr);
        EXPECT_EQ(t.GetNumPairs(), p.size() - 1);
    }
}

TEST(PairTable, NotPersistentStoresEveryReport)
{
    TProxy a, b;
    TPairTable t(0);
    TPair* p1 = t.ReportNotPersistent(&a, &b);
    TPair* p2 = t.ReportNotPersistent(&a, &b);
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    EXPECT_NE(p1, p2);
    EXPECT_EQ(p2->mState, ePairNew);
    EXPECT_EQ(t.GetNumPairs(), 2u);
}

TEST(PairTable, InvalidateObjectClearsAliveFlagsOnly)
{
    int objA = 0, objB = 0, objC = 0;
    TProxy a, b, c;
    a.mObject = &objA;
    b.mObject = &objB;
    c.mObject = &objC;
    TPairTable t(0);
    TPair* ab = t.ReportPersistent(&a, &b);
    TPair* cb = t.ReportPersistent(&c, &b);
    t.InvalidateObject(&objB);
    EXPECT_EQ(ab->mAliveA, 1);
    EXPECT_EQ(ab->mAliveB, 0);
    EXPECT_EQ(cb->mAliveA, 1);
    EXPECT_EQ(cb->mAliveB, 0);
    t.InvalidateObject(&objC);
    EXPECT_EQ(cb->mAliveA, 0);
    EXPECT_EQ(t.GetNumPairs(), 2u);
}

TEST(PairTable, IndexGrowsWithThePairsAndSpreadsNeighbours)
{
    // 3,000 pairs of neighbouring proxies in one array, as a clustered scene
    // reports them (many share the XOR of their addresses): the index grows
    // to a thousand buckets or more and no bucket holds more than a few; every pair is found once, also after
    // half of them age out.
    std::vector<TProxy> proxies(1600);
    TPairTable t(0);
    std::vector<std::pair<TProxy*, TProxy*>> pairs;
    for (unsigned i = 0; i + 2 < proxies.size() && pairs.size() < 3000; ++i) {
        pairs.push_back({&proxies[i], &proxies[i + 1]});
        pairs.push_back({&proxies[i], &proxies[i + 2]});
    }
    for (const auto& [a, b] : pairs) ASSERT_NE(t.ReportPersistent(a, b), nullptr);
    EXPECT_EQ(t.GetNumPairs(), 3000u);
    EXPECT_GE(t.GetNumBuckets(), 1024u);
    unsigned most = 0, total = 0;
    for (unsigned i = 0; i < t.GetNumBuckets(); ++i) {
        most = std::max(most, t.GetBucket(i).mCount);
        total += t.GetBucket(i).mCount;
        ASSERT_LE(t.GetBucket(i).mCount, t.GetBucket(i).mCapacity);
    }
    EXPECT_EQ(total, 3000u);
    // The spread depends on where the array happens to lie, so the bound is
    // loose: a hash that crowds neighbours puts hundreds in a bucket, a sound
    // one a handful (13 was seen once).
    EXPECT_LE(most, 24u);
    // A second step reports the even half only: those stay, the rest go.
    t.AgePairs();
    for (std::size_t k = 0; k < pairs.size(); k += 2)
        EXPECT_EQ(t.ReportPersistent(pairs[k].second, pairs[k].first)->mState, ePairPersistent) << k;
    t.AgePairs();
    EXPECT_EQ(t.GetNumPairs(), 1500u);
    for (std::size_t k = 0; k < pairs.size(); ++k)
        EXPECT_EQ(t.Find(pairs[k].first, pairs[k].second) != nullptr, k % 2 == 0) << k;
}

TEST(PairTable, RememberedRecordsCountOnlyWhileTheyHoldTheirPair)
{
    std::vector<TProxy> p(6);
    TPairTable t(0);
    TPair* ab = t.ReportPersistent(&p[0], &p[1]);
    TPair* cd = t.ReportPersistent(&p[2], &p[3]);
    ASSERT_TRUE(ab && cd);
    t.AgePairs();

    // A live record of the pair, in either order: taken as it is.
    EXPECT_EQ(t.ReportPersistentHinted(ab, &p[1], &p[0]), ab);
    EXPECT_EQ(ab->mState, ePairPersistent);
    EXPECT_EQ(ab->mStamp, t.mStamp);
    // A record of another pair: the look-up finds or makes the right one.
    EXPECT_EQ(t.ReportPersistentHinted(ab, &p[2], &p[3]), cd);
    TPair* ef = t.ReportPersistentHinted(ab, &p[4], &p[5]);
    ASSERT_NE(ef, nullptr);
    EXPECT_NE(ef, ab);
    EXPECT_EQ(ef->mState, ePairNew);
    EXPECT_EQ(t.GetNumPairs(), 3u);

    // A removed record still holds the pair's proxies, but is free: a new
    // record stands for the pair, and the free one is never marked.
    t.RemovePair(cd);
    TPair* again = t.ReportPersistentHinted(cd, &p[2], &p[3]);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->mState, ePairNew);
    EXPECT_EQ(t.Find(&p[2], &p[3]), again);
    EXPECT_EQ(t.GetNumPairs(), 3u);
    // Aged out (not reported in the step before): the same.
    t.AgePairs();
    (void)t.ReportPersistent(&p[0], &p[1]);
    t.AgePairs(); // ef and again were not reported: removed
    EXPECT_EQ(t.Find(&p[4], &p[5]), nullptr);
    TPair* efAgain = t.ReportPersistentHinted(ef, &p[4], &p[5]);
    ASSERT_NE(efAgain, nullptr);
    EXPECT_EQ(efAgain->mState, ePairNew);
    EXPECT_EQ(t.GetNumPairs(), 2u);

    // Epochs tell tables apart and change at a reset.
    TPairTable other(0);
    EXPECT_NE(other.GetEpoch(), t.GetEpoch());
    const auto before = t.GetEpoch();
    t.Reset();
    EXPECT_NE(t.GetEpoch(), before);
    EXPECT_NE(t.GetEpoch(), other.GetEpoch());
}

} // namespace pair_table_test
} // namespace
