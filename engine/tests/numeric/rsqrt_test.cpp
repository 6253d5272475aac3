/*
 * Checks the table of 2^30 / sqrt(i): exact entries, error bound and falling order, then that a
 * second fill restores entries wiped by hand.
 */
#include "numeric/init.h"
#include "numeric/sqrt.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qor::numeric;

TEST(RSqrtTable, HoldsTwoPow30OverRootInFixedPoint)
{
    ASSERT_TRUE(init_tables());
    ASSERT_TRUE(mRSqrtInit);
    // Entry 0 has no finite value and shares that of entry 1.
    EXPECT_EQ(mRSqrt[0], 0x40000000u);
    EXPECT_EQ(mRSqrt[1], 0x40000000u);
    EXPECT_EQ(mRSqrt[4], 536870912u);   // 2^29
    EXPECT_EQ(mRSqrt[16], 268435456u);  // 2^28
    EXPECT_EQ(mRSqrt[4096], 16777216u); // 2^24
    // Within single-precision error of the exact value, and never increasing.
    for (unsigned int i = 2; i < kRSqrtEntries; ++i) {
        const double exact = 1073741824.0 / std::sqrt(static_cast<double>(i));
        // The relative part is about one single-precision step, 2^-23; the added 1 covers
        // truncation to an integer.
        ASSERT_NEAR(mRSqrt[i], exact, exact * 1.2e-7 + 1) << i;
        ASSERT_LE(mRSqrt[i], mRSqrt[i - 1]) << i;
    }
}

TEST(RSqrtTable, RefillingGivesTheSameValues)
{
    ReciprocalSquareRoot30_Init();
    const unsigned int e2 = mRSqrt[2], e1000 = mRSqrt[1000];
    mRSqrt[2] = mRSqrt[1000] = 0;
    ReciprocalSquareRoot30_Init();
    EXPECT_EQ(mRSqrt[2], e2);
    EXPECT_EQ(mRSqrt[1000], e1000);
    // Entry 2 is the single-precision 1/sqrt(2) scaled, truncated.
    EXPECT_EQ(e2, static_cast<unsigned int>(static_cast<double>(1.0f / std::sqrt(2.0f)) * 1073741824.0));
}
