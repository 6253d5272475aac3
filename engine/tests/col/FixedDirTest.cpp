/*
 * Checks the interval arithmetic on nine fixed directions: the three axes first, then a pair of
 * diagonals for each of the xy, xz and yz planes. Ranges start out empty and grow by points,
 * spheres or other ranges, while an optional array sums up the projections. FindSplit divides such
 * sums by a count to get the split position, and GetIntersectionPoints goes the other way, from
 * three ranges back to eight corners. The last test holds the batched form to the same bits as
 * single adds.
 */
#include "phy/col/FixedDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace qor;
using namespace qor::phy::col;

namespace {
// The size of both non-zero components of a diagonal direction; the expected projections below are
// written with it.
constexpr float s = kFixedDiag;

// Allows the few units of rounding that EXPECT_FLOAT_EQ accepts, as diagonal projections are not
// exact.
void ExpectRange(const Range<float>& r, float lo, float hi)
{
    EXPECT_FLOAT_EQ(r.mMin, lo);
    EXPECT_FLOAT_EQ(r.mMax, hi);
}
} // namespace

TEST(RangeUnion, Table)
{
    const Range<float> E = Range<float>::Empty();
    struct Case {
        const char* what;
        Range<float> dst, src, expect;
    } cases[] = {
        {"empty grown by a range takes it", E, {2, 3}, {2, 3}},
        {"range grown by a wider one", {2, 3}, {1, 4}, {1, 4}},
        {"range grown by one inside it", {1, 4}, {2, 3}, {1, 4}},
        {"empty source leaves [5, 6] alone", {5, 6}, E, {5, 6}},
        {"empty source leaves [-3, -2] alone", {-3, -2}, E, {-3, -2}},
        {"empty with empty stays empty", E, E, E},
    };
    // Compared exactly, because a union only picks one of the given bounds and calculates nothing
    // new.
    for (const Case& c : cases) {
        Range<float> d = c.dst;
        d.Add(c.src);
        EXPECT_EQ(d.mMin, c.expect.mMin) << c.what;
        EXPECT_EQ(d.mMax, c.expect.mMax) << c.what;
    }
    // A single value added to an empty range gives a range of zero width, not one that reaches to
    // 0.
    Range<float> p = E;
    p.Add(5.0f);
    ExpectRange(p, 5, 5);
}

TEST(RangeUnion, EmptyVolumeDoesNotPullTowardsOrigin)
{
    FixedVol<float> far{};
    for (auto& r : far.mRanges) r = {100, 101};
    const FixedVol<float> empty = FixedVol<float>::Empty();
    FixedVol<float> dst = far;
    FixedDir::AddToRanges(empty.mRanges, dst.mRanges);
    // An empty source has no midpoint, so the sums must stay at exactly 0 and the bounds at 100
    // and 101, with or without the sums argument.
    float sums[9] = {};
    FixedDir::AddToRanges(empty.mRanges, dst.mRanges, sums);
    for (unsigned k = 0; k < 9; ++k) {
        ExpectRange(dst[k], 100, 101);
        EXPECT_EQ(sums[k], 0.0f);
    }
}

TEST(FixedDirRanges, PointSphereAndRangeForms)
{
    FixedVol<float> v = FixedVol<float>::Empty();
    float sums[9] = {};
    // A sphere widens each range by its whole radius around the projected centre: 1 - 2 and 1 + 2
    // on x, s - 2 and s + 2 on the first diagonal. Only the centre's projection goes into the
    // sums.
    FixedDir::AddToRanges(GVec3<float>{1, 0, 0}, 2.0f, v.mRanges, sums);
    ExpectRange(v[0], -1, 3);
    ExpectRange(v[3], s - 2, s + 2);
    EXPECT_FLOAT_EQ(sums[0], 1);
    EXPECT_FLOAT_EQ(sums[3], s);

    FixedVol<float> w = FixedVol<float>::Empty();
    float sums2[9] = {};
    FixedDir::AddToRanges(GVec3<float>{1, 2, 3}, w.mRanges, sums2);
    // Spells out the order of the directions: x, y, z, then x+y, -x+y, x+z, -x+z, y+z and -y+z,
    // the last six scaled by s.
    const float proj[9] = {1, 2, 3, s + 2 * s, -s + 2 * s, s + 3 * s, -s + 3 * s, 2 * s + 3 * s, -2 * s + 3 * s};
    for (unsigned k = 0; k < 9; ++k) {
        ExpectRange(w[k], proj[k], proj[k]);
        EXPECT_FLOAT_EQ(sums2[k], proj[k]);
    }

    FixedVol<float> src = FixedVol<float>::Empty();
    // Only direction 0 holds a range. Its midpoint, (2 + 4) / 2 = 3, is what the sums receive, and
    // the other directions stay empty in the target.
    src[0] = {2, 4};
    FixedVol<float> dst = FixedVol<float>::Empty();
    float sums3[9] = {};
    FixedDir::AddToRanges(src.mRanges, dst.mRanges, sums3);
    EXPECT_FLOAT_EQ(sums3[0], 3);
    ExpectRange(dst[0], 2, 4);
    EXPECT_TRUE(dst[1].IsEmpty());
}

TEST(FixedDirSplit, ScoresTiesAndDegenerateCounts)
{
    Range<float> r[9];
    float sums[9];
    for (unsigned k = 0; k < 9; ++k) {
        r[k] = {0, 10};
        sums[k] = 10; // mean 5 over n = 2: equal scores everywhere
    }
    float split = 0;
    // With equal scores the lowest direction wins, and the split is its mean, 10 / 2 = 5.
    EXPECT_EQ(FixedDir::FindSplit(9, r, sums, 2, split), 0u);
    EXPECT_FLOAT_EQ(split, 5);

    r[4] = {0, 20};
    sums[4] = 20; // mean 10, score 10 > 5
    r[2] = {0, 20};
    sums[2] = 20;
    EXPECT_EQ(FixedDir::FindSplit(9, r, sums, 2, split), 2u); // tie between 2 and 4 goes to 2
    EXPECT_FLOAT_EQ(split, 10);
    // The first argument limits the search to the leading directions. With 3 the winner is still
    // direction 2; with 1 only x is left and the split falls back to 5.
    EXPECT_EQ(FixedDir::FindSplit(3, r, sums, 2, split), 2u);
    EXPECT_EQ(FixedDir::FindSplit(1, r, sums, 2, split), 0u);
    EXPECT_FLOAT_EQ(split, 5);
    EXPECT_EQ(FixedDir::FindSplit(0, r, sums, 2, split), 0u);

    // A count of zero divides the sums by zero, so an index still comes back but the split is not
    // a finite number. Callers need a count above zero before they use it.
    EXPECT_EQ(FixedDir::FindSplit(9, r, sums, 0, split), 0u);
    EXPECT_TRUE(std::isnan(split) || std::isinf(split));
}

TEST(FixedDirCorners, UnitCubeOrderAndCoplanarTriples)
{
    const Range<float> u{0, 1};
    GVec3<float> out[8];
    // The corner number is read as bits: 4 picks the maximum of the first range, 2 that of the
    // second, 1 that of the third. Corner 5 is therefore (1, 0, 1).
    ASSERT_TRUE(FixedDir::GetIntersectionPoints(0, 1, 2, u, u, u, out));
    const GVec3<float> expect[8] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1},
                                    {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};
    for (unsigned c = 0; c < 8; ++c) {
        EXPECT_NEAR(out[c].x, expect[c].x, 1e-6) << c;
        EXPECT_NEAR(out[c].y, expect[c].y, 1e-6) << c;
        EXPECT_NEAR(out[c].z, expect[c].z, 1e-6) << c;
    }

    GVec3<float> untouched[8];
    // A marker value that shows whether a refused call wrote to the output.
    for (auto& p : untouched) p = {7, 7, 7};
    struct Case {
        // x, y and their diagonal lie in one plane, and so do directions 3, 5 and 8, as 3 minus 5
        // is the reverse of 8. A repeated direction fails likewise, and 9 and 12 are past the last
        // valid index, 8.
        unsigned i, j, k;
    } bad[] = {{0, 1, 3}, {3, 5, 8}, {2, 2, 5}, {9, 1, 2}, {0, 9, 2}, {0, 1, 12}};
    for (const Case& c : bad) {
        EXPECT_FALSE(FixedDir::GetIntersectionPoints(c.i, c.j, c.k, u, u, u, untouched)) << c.i << c.j << c.k;
        EXPECT_EQ(untouched[0].x, 7.0f);
    }

    // Corners of a diagonal triple project back onto the ranges they came from.
    const Range<float> a{-1, 2}, b{0.5f, 3}, d{-2, -1};
    // Three independent diagonals. Corner 5, for example, must project to 2 on direction 3, 0.5 on
    // direction 5 and -1 on direction 7.
    ASSERT_TRUE(FixedDir::GetIntersectionPoints(3, 5, 7, a, b, d, out));
    for (unsigned c = 0; c < 8; ++c) {
        float p[9];
        FixedDir::Project(out[c], p);
        EXPECT_NEAR(p[3], (c & 4) ? a.mMax : a.mMin, 1e-5);
        EXPECT_NEAR(p[5], (c & 2) ? b.mMax : b.mMin, 1e-5);
        EXPECT_NEAR(p[7], (c & 1) ? d.mMax : d.mMin, 1e-5);
    }
}

// The batched form against point-by-point adds, bit for bit, over random
// batches: starting from empty, grown, NaN-holding and infinite ranges, with
// NaN and infinite coordinates mixed in and batches longer than one block.
TEST(FixedDirRanges, BatchedPointsMatchPointByPointAdds)
{
    // A fixed seed keeps the generator's sequence the same on each run.
    std::mt19937 rng(40);
    std::uniform_real_distribution<float> u(-100.f, 100.f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const auto pick = [&]() {
        switch (rng() % 24) {
        case 0: return nan;
        case 1: return inf;
        case 2: return -inf;
        case 3: return -0.f;
        default: return u(rng);
        }
    };
    for (unsigned round = 0; round < 4000; ++round) {
        Range<float> start[kFixedDirCount];
        for (Range<float>& r : start) {
            switch (rng() % 4) {
            case 0: r = Range<float>::Empty(); break;
            case 1: r = {nan, 1.f}; break;
            default: {
                // fmin and fmax return the other operand when one is NaN, so a bound is NaN here
                // only when both picks were.
                const float a = pick(), b = pick();
                r = {std::fmin(a, b), std::fmax(a, b)};
            }
            }
        }
        // Zero to 19 points; an empty batch has to leave the ranges as they were.
        std::vector<GVec3<float>> points(rng() % 20);
        // Half the rounds without special values, so that the fast path runs.
        const bool plain = round % 2 == 0;
        for (GVec3<float>& p : points)
            p = plain ? GVec3<float>{u(rng), u(rng), u(rng)} : GVec3<float>{pick(), pick(), pick()};
        Range<float> batched[kFixedDirCount], single[kFixedDirCount];
        std::copy(start, start + kFixedDirCount, batched);
        std::copy(start, start + kFixedDirCount, single);
        FixedDir::AddPointsToRanges(points.data(), static_cast<unsigned>(points.size()), batched);
        for (const GVec3<float>& p : points) FixedDir::AddToRanges(p, single);
        for (unsigned k = 0; k < kFixedDirCount; ++k) {
            // Bytes are compared because == would reject two equal NaNs and would accept -0 for 0.
            ASSERT_EQ(std::memcmp(&batched[k], &single[k], sizeof(Range<float>)), 0)
                << "round " << round << ", direction " << k << ": [" << batched[k].mMin << ", " << batched[k].mMax
                << "] against [" << single[k].mMin << ", " << single[k].mMax << "]";
        }
    }
}
