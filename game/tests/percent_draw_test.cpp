// Chances the game's data gives in percent are drawn against one roll of
// a draw of play's generator % 100 without converting the chance to an integer: whole-percent
// chances draw as before, and values no integer holds (huge, infinite, NaN)
// are defined instead of undefined behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/PlayContext.h"
#include "game/entities/PercentDraw.h"

namespace qor {
namespace {

int DrawWith(unsigned seed) { return CPlayContext(seed).Draw(); }

TEST(PercentDraw, ComparesOneRollWithTheChancesWholePart)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float percent;
        int wins; // the draw wins for rolls below this; 101: always, -1: never
    } cases[] = {
        {0.0f, 0},   {1.0f, 1},     {50.9f, 50}, {99.5f, 99},   {100.0f, 100}, {-0.5f, 0},
        {-7.0f, -1}, {3.3e9f, 101}, {inf, 101},  {-3.3e9f, -1}, {-inf, -1},    {nan, -1},
    };
    for (unsigned seed = 1; seed <= 64; ++seed) {
        const int draw = DrawWith(seed);
        const int roll = draw % 100;
        for (const auto& c : cases) {
            EXPECT_EQ(DrawPercent(c.percent, draw), roll < c.wins) << c.percent << " with roll " << roll;
            EXPECT_EQ(RollPercent(draw), static_cast<float>(roll));
        }
    }
}

} // namespace
} // namespace qor
