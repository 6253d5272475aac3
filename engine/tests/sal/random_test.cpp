// The game's random numbers: the C library's rand contract on a generator of
// our own.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "sal/libc/Random.h"

namespace {

std::vector<int> Draws(std::uint32_t seed, int n)
{
    qor::sal::SeedRand(seed);
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(qor::sal::Rand());
    return out;
}

TEST(Random, SameSeedSameSequenceWithinTheCRange)
{
    for (std::uint32_t seed : {0u, 1u, 42u, 0xFFFFFFFFu}) {
        const std::vector<int> a = Draws(seed, 2000);
        EXPECT_EQ(a, Draws(seed, 2000)) << seed;
        for (int v : a) {
            ASSERT_GE(v, 0);
            ASSERT_LE(v, qor::sal::kRandMax);
        }
        // Not a constant or a short cycle.
        EXPECT_GT(std::set<int>(a.begin(), a.end()).size(), 1990u) << seed;
    }
    EXPECT_NE(Draws(1, 8), Draws(2, 8));
}

TEST(Random, OwnGeneratorsFollowTheSharedOneAndLeaveItAlone)
{
    const std::vector<int> shared = Draws(7, 4);
    qor::sal::SeedRand(7);
    EXPECT_EQ(qor::sal::Rand(), shared[0]);
    qor::sal::CRandom own(7);
    for (int v : shared) EXPECT_EQ(own.Next(), v);
    EXPECT_EQ(qor::sal::Rand(), shared[1]) << "the own generator did not move the shared one";
    // Percent draws as the game takes them are spread over 0..99.
    qor::sal::CRandom percent(3);
    int below50 = 0;
    for (int i = 0; i < 10000; ++i) below50 += percent.Next() % 100 < 50;
    EXPECT_NEAR(below50, 5000, 300);
}

TEST(Random, StartsAsSeededWithOne)
{
    qor::sal::CRandom fresh;
    qor::sal::CRandom one(1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(fresh.Next(), one.Next());
}

} // namespace
