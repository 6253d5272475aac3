// The placed draws' vertex copy against the plain placing of each position:
// the same bits over random matrices and positions with special values,
// every other vertex byte copied as it is, nothing outside the vertices
// touched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "gal/PlacedCopy.h"

namespace {

using qor::GMat3x4;
using qor::GVec3;

// Picks values where a different order of operations or a shortcut would show: signed zeros,
// infinities, NaN, a denormal, and numbers near the float limit that overflow when multiplied or
// added.
float Special(std::mt19937& random)
{
    const float values[] = {0.f,
                            -0.f,
                            1.f,
                            -1.f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::max(),
                            -3.0e38f,
                            1.0e-30f};
    return values[random() % (sizeof values / sizeof values[0])];
}

// One draw in eight is a special value. The others lie within 1000 of zero, and a quarter of those
// are scaled down to within 0.001, so that sums mix very different magnitudes and rounding
// matters.
float Any(std::mt19937& random)
{
    if (random() % 8 == 0) return Special(random);
    std::uniform_real_distribution<float> spread(-1000.f, 1000.f);
    const float v = spread(random);
    return random() % 4 == 0 ? v * 1.0e-6f : v;
}

// Any NaN matches any other, as its sign and payload are not fixed by the arithmetic. Everything
// else is compared by bits, so 0 and -0 differ although == calls them equal.
bool SameFloat(float a, float b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    std::uint32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y;
}

TEST(PlacedCopy, PositionsArePlacedBitForBitAndTheRestCopiedAsItIs)
{
    // The fixed seed repeats the same rounds on each run, so a round number in a failure message
    // can be looked up again.
    std::mt19937 random(7);
    constexpr std::uint32_t kGuard = 16;
    for (int round = 0; round < 400; ++round) {
        GMat3x4<float> m{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) m(r, c) = Any(random);
        // A stride of 12 is a bare position with nothing behind it; the others leave 4 to 20 bytes
        // to carry over.
        const std::uint32_t strides[] = {12, 16, 20, 28, 32};
        const std::uint32_t stride = strides[random() % 5];
        // From 0 to 8 vertices, so the empty copy and odd counts are covered too.
        const std::uint32_t count = random() % 9;
        std::vector<unsigned char> from(count * stride);
        for (std::uint32_t v = 0; v < count; ++v) {
            // The whole vertex is filled with noise first, then its first 12 bytes are replaced by
            // chosen floats.
            for (std::uint32_t b = 0; b < stride; ++b) from[v * stride + b] = static_cast<unsigned char>(random());
            const float p[3] = {Any(random), Any(random), Any(random)};
            std::memcpy(&from[v * stride], p, sizeof p);
        }
        std::vector<unsigned char> to(count * stride + 2 * kGuard, 0xA5);
        qor::gal::CopyPlaced(m, from.data(), to.data() + kGuard, count, stride);

        for (std::uint32_t g = 0; g < kGuard; ++g) {
            ASSERT_EQ(0xA5, to[g]) << "round " << round << ": a byte before the vertices";
            // With 3 vertices of stride 20 the vertices take bytes 16 to 75, and this guard takes
            // 76 to 91.
            ASSERT_EQ(0xA5, to[kGuard + count * stride + g]) << "round " << round << ": a byte after the vertices";
        }
        for (std::uint32_t v = 0; v < count; ++v) {
            GVec3<float> p;
            std::memcpy(&p, &from[v * stride], 12);
            // PlacedPosition is the reference: CopyPlaced may work differently inside but must
            // give the same bits.
            const GVec3<float> want = qor::gal::PlacedPosition(m, p);
            float got[3];
            std::memcpy(got, &to[kGuard + v * stride], 12);
            EXPECT_TRUE(SameFloat(want.x, got[0]) && SameFloat(want.y, got[1]) && SameFloat(want.z, got[2]))
                << "round " << round << ", vertex " << v << ": (" << got[0] << ", " << got[1] << ", " << got[2]
                << ") against (" << want.x << ", " << want.y << ", " << want.z << ")";
            // Compares zero bytes for stride 12, which counts as equal.
            EXPECT_EQ(0, std::memcmp(&to[kGuard + v * stride + 12], &from[v * stride + 12], stride - 12))
                << "round " << round << ", vertex " << v << ": the bytes after the position";
        }
    }
}

} // namespace
