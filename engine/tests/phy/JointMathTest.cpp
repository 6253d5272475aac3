// Joint arithmetic: rotation vectors along the shorter arc and the
// inversion of effective masses that drops rows nothing can move along.
#include <gtest/gtest.h>

#include <cmath>

#include "phy/constraints/JointMath.h"

namespace {
namespace joint_math_test {

using namespace qor::phy::jnt;

TEST(JointMath, RotationVectorTakesTheShorterArc)
{
    const float h = std::sqrt(0.5f);
    const struct {
        Q q;
        V3 expected;
    } cases[] = {
        {{0, 0, 0, 1}, {0, 0, 0}},
        {{0, 0, 0, -1}, {0, 0, 0}},                             // the same orientation, negated
        {{0, h, 0, h}, {0, 1.5707964f, 0}},                     // 90 degrees about y
        {{0, -h, 0, -h}, {0, 1.5707964f, 0}},                   // the same, negated
        {{0, 0, 0.0871557f, -0.9961947f}, {0, 0, -0.1745329f}}, // 350 degrees is -10
    };
    for (const auto& c : cases) {
        const V3 v = RotationVector(c.q);
        EXPECT_NEAR(v.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-4f);
    }
}

TEST(JointMath, SingularRowsAreDroppedNotInverted)
{
    const struct {
        TMat33 b;
        unsigned n, kept;
        TMat33 inverse;
    } cases[] = {
        {{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, 3, 0, {}},
        {{{{2, 0, 0}, {0, 0, 0}, {0, 0, 4}}}, 3, 2, {{{0.5f, 0, 0}, {0, 0, 0}, {0, 0, 0.25f}}}},
        // Rank one: two equal rows; one is kept.
        {{{{1, 1, 0}, {1, 1, 0}, {0, 0, 0}}}, 2, 1, {{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}}},
        {{{{2, 1, 0}, {1, 2, 0}, {0, 0, 1}}}, 3, 3, {{{2.0f / 3, -1.0f / 3, 0}, {-1.0f / 3, 2.0f / 3, 0}, {0, 0, 1}}}},
        {{{{4, 9, 9}, {9, 9, 9}, {9, 9, 9}}}, 1, 1, {{{0.25f, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
    };
    for (const auto& c : cases) {
        TMat33 out;
        EXPECT_EQ(InvertDroppingSingular(c.b, c.n, out), c.kept);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) {
                EXPECT_TRUE(std::isfinite(out.m[r][k]));
                EXPECT_NEAR(out.m[r][k], c.inverse.m[r][k], 1e-5f);
            }
    }
}

} // namespace joint_math_test
} // namespace
