#include "vyn/utils/CRandGenerator.h"

#include <gtest/gtest.h>

using qor::vyn::utils::CRandGenerator;

TEST(Random, FixedSequenceFrom66)
{
    CRandGenerator g;
    EXPECT_EQ(g.Rand(), 1109262.0f * 0x1p-31f);
    EXPECT_EQ(g.GetState(), 1109262u);
    EXPECT_EQ(g.Rand(), 1463497258.0f * 0x1p-31f);
    g.Rand();
    EXPECT_EQ(g.GetState(), 1868206115u);
    g.Reset();
    EXPECT_EQ(g.Rand(), 1109262.0f * 0x1p-31f);
}

TEST(Random, MatchesMultiplicationModuloPrime)
{
    CRandGenerator g;
    unsigned long long ref = 66;
    for (int i = 0; i < 100000; ++i) {
        g.Rand();
        ref = ref * 16807 % 2147483647;
        ASSERT_EQ(g.GetState(), ref) << i;
    }
}

// Each test runs in its own process under CTest, so the process-wide
// generator is still in the state its static initialiser gave it.
TEST(Random, ProcessWideGeneratorStartsAt66)
{
    EXPECT_EQ(qor::vyn::utils::gRand.GetState(), CRandGenerator::kStart);
    EXPECT_EQ(CRandGenerator::sRand(), 1109262.0f * 0x1p-31f);
    EXPECT_EQ(qor::vyn::utils::gRand.GetState(), 1109262u);
}

TEST(Random, NeverReturnsOneSoIndicesStayInRange)
{
    // Predecessor states whose successor lands in the top 64 states of the
    // range, where the float conversion would round up to 1.0. 16807^-1 mod
    // (2^31 - 1) is 1407677000; stepping from s * inv gives s.
    const unsigned long long m = 0x7FFFFFFFull, inv = 1407677000ull;
    for (unsigned long long target : {m - 1, m - 63, m - 64, m - 65}) {
        CRandGenerator g(static_cast<unsigned int>(target * inv % m));
        const float r = g.Rand();
        ASSERT_EQ(g.GetState(), target);
        EXPECT_LT(r, 1.0f) << target;
        EXPECT_LT(static_cast<int>(r * 7), 7) << target;
    }
}
