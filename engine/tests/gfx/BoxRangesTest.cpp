// The box ranges worked out from two corners against the plain form: the
// eight placed corners projected one by one. Random boxes (bounds in either
// order, flat axes), turns (rotations and general matrices) and offsets from
// a unit to ten thousand units.

#include "gfx/spatial/BoxRanges.h"
#include "phy/col/FixedDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {
namespace box_ranges_test {

using namespace qor;
using namespace qor::gfx;
using phy::col::Range;
using V3 = GVec3<float>;

namespace {

// Directions 0 to 2 are the axes and 3 to 8 the diagonals of two axes, which the tests below hold
// to different standards.
constexpr unsigned kDirs = phy::col::kFixedDirCount;

// The corners a and b are opposite each other but not sorted: on each axis either one may be the
// lower. A point q of the box is placed at rot * q + pos.
struct TBox {
    GMat3x3<float> rot;
    V3 pos, a, b;
};

// Each bit of i picks b over a on one axis, so 0 to 7 name the eight corners; i = 5 gives b.x,
// a.y, b.z.
V3 Corner(const TBox& c, unsigned i)
{
    return {(i & 4) ? c.b.x : c.a.x, (i & 2) ? c.b.y : c.a.y, (i & 1) ? c.b.z : c.a.z};
}

// The plain form, as the object volume was built before.
void PlainTurned(const TBox& c, Range<float>* out)
{
    V3 p[8];
    for (unsigned i = 0; i < 8; ++i) {
        const V3 q = Corner(c, i);
        // The three products are added in x, y, z order and the offset last. The axis ranges are
        // compared for equality, so this order matters: another one could round differently.
        p[i] = {c.rot(0, 0) * q.x + c.rot(0, 1) * q.y + c.rot(0, 2) * q.z + c.pos.x,
                c.rot(1, 0) * q.x + c.rot(1, 1) * q.y + c.rot(1, 2) * q.z + c.pos.y,
                c.rot(2, 0) * q.x + c.rot(2, 1) * q.y + c.rot(2, 2) * q.z + c.pos.z};
    }
    // AddPointsToRanges() widens what is already there, so the ranges must start out empty.
    for (unsigned k = 0; k < kDirs; ++k) out[k] = Range<float>::Empty();
    phy::col::FixedDir::AddPointsToRanges(p, 8, out);
}

// Adds the offset directly instead of turning by an identity matrix. With an infinite bound the
// matrix's zeros would give 0 * inf = NaN, which a plain move does not produce.
void PlainMoved(const TBox& c, Range<float>* out)
{
    V3 p[8];
    for (unsigned i = 0; i < 8; ++i) {
        const V3 q = Corner(c, i);
        p[i] = {q.x + c.pos.x, q.y + c.pos.y, q.z + c.pos.z};
    }
    for (unsigned k = 0; k < kDirs; ++k) out[k] = Range<float>::Empty();
    phy::col::FixedDir::AddPointsToRanges(p, 8, out);
}

// The exact bound of the turned corners along direction k (as the float
// direction gives it), in double: the products of floats are exact there.
Range<double> Exact(const TBox& c, unsigned k)
{
    const V3 d = phy::col::FixedDir::GetDir(k);
    // Starts inverted, with limits far beyond the largest float, so the first corner replaces
    // both.
    Range<double> r{1e300, -1e300};
    for (unsigned i = 0; i < 8; ++i) {
        const V3 q = Corner(c, i);
        double w[3];
        for (unsigned row = 0; row < 3; ++row)
            w[row] = double(c.rot(row, 0)) * q.x + double(c.rot(row, 1)) * q.y + double(c.rot(row, 2)) * q.z +
                     (row == 0   ? c.pos.x
                      : row == 1 ? c.pos.y
                                 : c.pos.z);
        // Two 24-bit significands multiply to at most 48 bits, within a double's 53. The sums, and
        // the product with the direction, can still round, but by far less than the float results
        // being judged.
        const double v = double(d.x) * w[0] + double(d.y) * w[1] + double(d.z) * w[2];
        r.mMin = std::min(r.mMin, v);
        r.mMax = std::max(r.mMax, v);
    }
    return r;
}

// The sizes a diagonal's rounding scales with: |pos| and the box's reach
// through the turn along the two axes it mixes.
double Size(const TBox& c, unsigned k)
{
    const V3 d = phy::col::FixedDir::GetDir(k);
    const float dv[3] = {d.x, d.y, d.z};
    const float a[3] = {c.a.x, c.a.y, c.a.z}, b[3] = {c.b.x, c.b.y, c.b.z}, t[3] = {c.pos.x, c.pos.y, c.pos.z};
    double s = 0;
    // A row counts by its share in the direction, so the axis a diagonal leaves out adds nothing.
    // With the identity turn, no offset and corners at -1 and 1, each row gives 1 and a diagonal
    // gives 0.707 + 0.707 = 1.41.
    for (unsigned row = 0; row < 3; ++row) {
        double m = std::fabs(t[row]);
        for (unsigned j = 0; j < 3; ++j)
            m += std::fabs(double(c.rot(row, j))) * std::max(std::fabs(a[j]), std::fabs(b[j]));
        s += std::fabs(double(dv[row])) * m;
    }
    return s;
}

// The bounds summed one direction at a time, term by term in axis order:
// the order the volume form keeps in every direction, whatever lanes it
// works them out in.
void Summed(const TBox& c, Range<float>* out)
{
    const float s = phy::col::kFixedDiag;
    const float a[3] = {c.a.x, c.a.y, c.a.z}, b[3] = {c.b.x, c.b.y, c.b.z}, t[3] = {c.pos.x, c.pos.y, c.pos.z};
    // Written as comparisons that keep x on a tie, so the sign of the result is settled when x and
    // y are zeros of opposite sign. The bit comparison depends on it.
    auto lo = [](float x, float y) { return y < x ? y : x; };
    auto hi = [](float x, float y) { return y > x ? y : x; };
    float size[3];
    for (unsigned r = 0; r < 3; ++r) {
        float l = 0, h = 0, m = std::fabs(t[r]);
        for (unsigned j = 0; j < 3; ++j) {
            const float x = c.rot(r, j) * a[j], y = c.rot(r, j) * b[j];
            // The first term is assigned and not added to 0, because 0 + -0 is +0 and would lose
            // the sign of a negative zero.
            l = j == 0 ? lo(x, y) : l + lo(x, y);
            h = j == 0 ? hi(x, y) : h + hi(x, y);
            m += std::fabs(c.rot(r, j)) * hi(std::fabs(a[j]), std::fabs(b[j]));
        }
        out[r] = {l + t[r], h + t[r]};
        size[r] = m;
    }
    // The pairs of axes are xy, xz and yz. Each fills two slots from index 3 on, first with the
    // plus sign on u and then with the minus; pair 1 with neg = 1 goes to 3 + 2 + 1 = 6.
    const unsigned us[3] = {0, 0, 1}, vs[3] = {1, 2, 2};
    for (unsigned i = 0; i < 3; ++i) {
        const unsigned u = us[i], v = vs[i];
        // Only the diagonals get this margin. They combine two rows of the turn before
        // multiplying, so they round differently from projected corners, and the margin keeps the
        // range from coming out narrower. It grows with the offset and the box, as the rounding
        // does.
        const float pad = 2e-6f * s * (size[u] + size[v]);
        for (unsigned neg = 0; neg < 2; ++neg) {
            const float su = neg ? -s : s;
            // Both bounds start from the offset's projection, the one part that does not depend on
            // the corner; the box's three axes then spread them apart.
            float l = su * t[u] + s * t[v], h = l;
            for (unsigned j = 0; j < 3; ++j) {
                // How far the diagonal moves for one unit along box axis j. A negative value makes
                // the upper bound of the box give the lower end, which lo and hi sort out.
                const float g = su * c.rot(u, j) + s * c.rot(v, j);
                l += lo(g * a[j], g * b[j]);
                h += hi(g * a[j], g * b[j]);
            }
            out[3 + 2 * i + neg] = {l - pad, h + pad};
        }
    }
}

// A fixed seed gives the same boxes on each run with a given standard library, so a case number in
// a failure message can be found again. The distributions may differ between libraries.
class CCases {
public:
    explicit CCases(unsigned seed) : mRng(seed) {}
    float U(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(mRng); }
    // Gives 0 to n - 1, so N(4) == 0 holds for about one draw in four. n must be at least 1, since
    // n - 1 would wrap around at 0.
    unsigned N(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(mRng); }

    TBox Next()
    {
        TBox c;
        // About a quarter of the turns are general matrices that stretch and shear. The rest are
        // rotations, made from four random numbers scaled to a unit quaternion.
        if (N(4) == 0) {
            for (unsigned r = 0; r < 3; ++r)
                for (unsigned j = 0; j < 3; ++j) c.rot(r, j) = U(-2, 2);
        } else {
            float q[4], n = 0;
            for (float& v : q) {
                v = U(-1, 1);
                n += v * v;
            }
            n = std::sqrt(n);
            const float x = q[0] / n, y = q[1] / n, z = q[2] / n, w = q[3] / n;
            c.rot(0, 0) = 1 - 2 * (y * y + z * z), c.rot(0, 1) = 2 * (x * y - z * w), c.rot(0, 2) = 2 * (x * z + y * w);
            c.rot(1, 0) = 2 * (x * y + z * w), c.rot(1, 1) = 1 - 2 * (x * x + z * z), c.rot(1, 2) = 2 * (y * z - x * w);
            c.rot(2, 0) = 2 * (x * z - y * w), c.rot(2, 1) = 2 * (y * z + x * w), c.rot(2, 2) = 1 - 2 * (x * x + y * y);
        }
        // The three reaches come up about equally often: a third for 1, and half of the remaining
        // two thirds for each of 100 and 10000. Large offsets matter because they take up the
        // digits a small box needs.
        const float far = N(3) == 0 ? 1.f : N(2) ? 100.f : 1e4f;
        // Values in braces are evaluated from left to right, so the random draws keep their order.
        // Function arguments would not guarantee that.
        c.pos = {U(-far, far), U(-far, far), U(-far, far)};
        const float size = N(2) ? U(0.001f, 1) : U(1, 50);
        const V3 mid{U(-size, size), U(-size, size), U(-size, size)};
        float lo[3], hi[3];
        for (unsigned j = 0; j < 3; ++j) {
            // About one axis in six is flat, with both bounds equal.
            const float h = N(6) == 0 ? 0.f : U(0, size);
            const float m = j == 0 ? mid.x : j == 1 ? mid.y : mid.z;
            lo[j] = m - h;
            hi[j] = m + h;
            // About one axis in eight has its bounds exchanged, so the code under test may not
            // take a for the lower corner.
            if (N(8) == 0) std::swap(lo[j], hi[j]);
        }
        c.a = {lo[0], lo[1], lo[2]};
        c.b = {hi[0], hi[1], hi[2]};
        return c;
    }

private:
    std::mt19937 mRng;
};

} // namespace

TEST(BoxRanges, TurnedAxesMatchTheCornersAndDiagonalsHoldThemWithinTheAllowance)
{
    CCases cases(7);
    for (unsigned n = 0; n < 20000; ++n) {
        const TBox c = cases.Next();
        Range<float> got[kDirs], plain[kDirs];
        TurnedBoxRanges(c.rot, c.pos, c.a, c.b, got);
        PlainTurned(c, plain);
        for (unsigned k = 0; k < 3; ++k) {
            // The axes are compared for equality: both forms add the same products in the same
            // order, so no rounding allowance is due.
            ASSERT_EQ(got[k].mMin, plain[k].mMin) << "case " << n << " axis " << k;
            ASSERT_EQ(got[k].mMax, plain[k].mMax) << "case " << n << " axis " << k;
        }
        for (unsigned k = 3; k < kDirs; ++k) {
            const Range<double> exact = Exact(c, k);
            // Slightly above the 2e-6 used for the margin, to leave room for the rounding of the
            // sums themselves. For the identity box with corners at -1 and 1 the margin is about
            // 2.8e-6 and the limit 4.2e-6.
            const double slack = 3e-6 * Size(c, k);
            // Never narrower than the corners' projections nor the exact bound...
            ASSERT_LE(got[k].mMin, plain[k].mMin) << "case " << n << " dir " << k;
            ASSERT_GE(got[k].mMax, plain[k].mMax) << "case " << n << " dir " << k;
            ASSERT_LE(got[k].mMin, exact.mMin) << "case " << n << " dir " << k;
            ASSERT_GE(got[k].mMax, exact.mMax) << "case " << n << " dir " << k;
            // ...and wider than the corners' by the rounding allowance at most.
            ASSERT_LE(plain[k].mMin - double(got[k].mMin), slack) << "case " << n << " dir " << k;
            // Widened to double before subtracting, so the small difference being measured is not
            // itself rounded to float.
            ASSERT_LE(double(got[k].mMax) - plain[k].mMax, slack) << "case " << n << " dir " << k;
        }
    }
}

TEST(BoxRanges, MovedMatchesTheCornersInEveryDirection)
{
    CCases cases(11);
    for (unsigned n = 0; n < 20000; ++n) {
        const TBox c = cases.Next();
        Range<float> got[kDirs], plain[kDirs];
        MovedBoxRanges(c.pos, c.a, c.b, got);
        PlainMoved(c, plain);
        for (unsigned k = 0; k < kDirs; ++k) {
            // With no turn the diagonals must match exactly too, so a margin like that of the
            // turned form would fail here.
            ASSERT_EQ(got[k].mMin, plain[k].mMin) << "case " << n << " dir " << k;
            ASSERT_EQ(got[k].mMax, plain[k].mMax) << "case " << n << " dir " << k;
        }
    }
}

// Every direction bit for bit as summed one at a time, zeros of both signs in
// the turn, the box and the offset among the cases (a lane mixed up or a sum
// taken in another order shows here, within the allowance or not).
TEST(BoxRanges, TurnedKeepsTheSumsOfEachDirectionBitForBit)
{
    CCases cases(13);
    for (unsigned n = 0; n < 20000; ++n) {
        TBox c = cases.Next();
        // Drawn once per box: about one box in four gets zeros, four of them, and two may land on
        // the same place.
        const unsigned zeros = cases.N(4);
        for (unsigned k = 0; zeros == 0 && k < 4; ++k) {
            const float z = cases.N(2) ? 0.f : -0.f;
            // One number picks the place: 0 to 8 an entry of the turn, 9 to 11 the offset and 12
            // to 14 a.x, b.y or a.z. For example, 5 is row 1, column 2.
            const unsigned w = cases.N(15);
            if (w < 9)
                c.rot(w / 3, w % 3) = z;
            else if (w < 12)
                (w == 9 ? c.pos.x : w == 10 ? c.pos.y : c.pos.z) = z;
            else
                (w == 12 ? c.a.x : w == 13 ? c.b.y : c.a.z) = z;
        }
        Range<float> got[kDirs], want[kDirs];
        TurnedBoxRanges(c.rot, c.pos, c.a, c.b, got);
        Summed(c, want);
        for (unsigned k = 0; k < kDirs; ++k) {
            // The sign bits are compared on their own because 0 == -0 is true, so the equality
            // checks below would not notice a zero of the wrong sign.
            ASSERT_EQ(std::signbit(got[k].mMin), std::signbit(want[k].mMin)) << "case " << n << " dir " << k;
            ASSERT_EQ(std::signbit(got[k].mMax), std::signbit(want[k].mMax)) << "case " << n << " dir " << k;
            ASSERT_EQ(got[k].mMin, want[k].mMin) << "case " << n << " dir " << k;
            ASSERT_EQ(got[k].mMax, want[k].mMax) << "case " << n << " dir " << k;
        }
    }
}

// Infinities and NaNs anywhere give the corners' point-by-point ranges.
TEST(BoxRanges, NonFiniteInputsGiveTheCornersRanges)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct TCase {
        const char* what;
        unsigned row, col; // rot entry to spoil (3 for none)
        float rotValue;
        V3 pos, a, b;
    };
    // In the last row the inputs are finite and the overflow comes from the sums: 0.6 * 3e38 +
    // 3e38 is 4.8e38, above the largest float of about 3.4e38, and becomes infinite.
    const TCase table[] = {
        {"NaN offset", 3, 0, 0, {nan, 1, 2}, {-1, -1, -1}, {1, 1, 1}},
        {"infinite offset", 3, 0, 0, {0, inf, 2}, {-1, -1, -1}, {1, 1, 1}},
        {"infinite bound", 3, 0, 0, {0, 1, 2}, {-1, -inf, -1}, {1, 1, 1}},
        {"NaN bound", 3, 0, 0, {0, 1, 2}, {-1, -1, -1}, {1, 1, nan}},
        {"NaN turn", 1, 2, nan, {0, 1, 2}, {-1, -1, -1}, {1, 1, 1}},
        {"infinite turn", 2, 0, inf, {0, 1, 2}, {-1, -1, -1}, {1, 1, 1}},
        {"overflowing offset", 3, 0, 0, {3e38f, 3e38f, 0}, {-1, -1, -1}, {3e38f, 1, 1}},
    };
    // NaN never equals itself, so two NaNs are accepted as the same explicitly. Zeros of opposite
    // sign also pass here, unlike in the test before.
    auto same = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    for (const TCase& t : table) {
        TBox c{{}, t.pos, t.a, t.b};
        // A turn about z with cosine 0.6 and sine 0.8. The entries left at zero matter: 0 times an
        // infinite bound is NaN, so one bad bound reaches rows that would otherwise ignore it.
        c.rot(0, 0) = 0.6f, c.rot(0, 1) = -0.8f, c.rot(1, 0) = 0.8f, c.rot(1, 1) = 0.6f, c.rot(2, 2) = 1;
        if (t.row < 3) c.rot(t.row, t.col) = t.rotValue;
        Range<float> got[kDirs], plain[kDirs];
        TurnedBoxRanges(c.rot, c.pos, c.a, c.b, got);
        PlainTurned(c, plain);
        for (unsigned k = 0; k < kDirs; ++k)
            EXPECT_TRUE(same(got[k].mMin, plain[k].mMin) && same(got[k].mMax, plain[k].mMax))
                << t.what << " turned, dir " << k << ": " << got[k].mMin << " " << got[k].mMax << " against "
                << plain[k].mMin << " " << plain[k].mMax;
        // A move takes no turn, so the rows that spoil only the turn have nothing to show there.
        if (t.row < 3) continue;
        MovedBoxRanges(c.pos, c.a, c.b, got);
        PlainMoved(c, plain);
        for (unsigned k = 0; k < kDirs; ++k)
            EXPECT_TRUE(same(got[k].mMin, plain[k].mMin) && same(got[k].mMax, plain[k].mMax))
                << t.what << " moved, dir " << k << ": " << got[k].mMin << " " << got[k].mMax << " against "
                << plain[k].mMin << " " << plain[k].mMax;
    }
}

} // namespace box_ranges_test
} // namespace
