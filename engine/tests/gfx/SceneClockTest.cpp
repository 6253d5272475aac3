// The scene's one clock: however the logic step and the render update
// interleave, the scene moves on exactly as far as the stream that got
// furthest, never twice for the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gfx/api/SceneClock.h"

namespace {

using qor::gfx::TSceneClock;
using EStream = TSceneClock::EStream;

// Replays short lists of logic and render ticks, a fresh clock for each list, and checks what the
// clock returns against totals the test adds up itself.
struct TTick {
    EStream mStream;
    int mMs;
};

struct TCase {
    const char* mName;
    std::vector<TTick> mTicks;
};

TEST(SceneClock, TheSceneReachesTheFurthestStreamOnce)
{
    constexpr EStream L = EStream::Logic, R = EStream::Render;
    const TCase cases[] = {
        {"logic alone", {{L, 50}, {L, 50}, {L, 50}}},
        {"render alone", {{R, 16}, {R, 17}, {R, 16}}},
        {"frames inside a step", {{L, 50}, {R, 16}, {R, 17}, {R, 20}, {L, 50}}},
        {"frames overtake the step", {{R, 16}, {R, 17}, {R, 16}, {R, 17}, {L, 50}, {R, 16}}},
        {"equal times", {{L, 50}, {R, 50}, {R, 50}, {L, 50}}},
        {"zero-length updates", {{L, 0}, {R, 0}, {L, 50}, {R, 0}}},
        {"a long frame", {{L, 50}, {L, 50}, {R, 400}, {L, 50}}},
    };
    for (const TCase& c : cases) {
        TSceneClock clock;
        int logic = 0, render = 0, scene = 0;
        for (const TTick& t : c.mTicks) {
            // Taken before this stream's total grows: the lead is how far the scene was already
            // ahead of it. In "frames inside a step" the 20 ms frame finds render at 33 and the
            // scene at 50, so the lead is 17 and the step 3.
            const int aheadBefore = scene - (t.mStream == L ? logic : render);
            const TSceneClock::TAdvance a = clock.Advance(t.mStream, t.mMs);
            (t.mStream == L ? logic : render) += t.mMs;
            EXPECT_EQ(a.mLead, aheadBefore) << c.mName;
            EXPECT_GE(a.mStep, 0) << c.mName;
            scene += a.mStep;
            // The scene is the running sum of the steps, so an error in one tick carries into
            // later ones.
            EXPECT_EQ(scene, std::max(logic, render)) << c.mName;
            EXPECT_EQ(clock.LogicBehind(), scene - logic) << c.mName;
            EXPECT_EQ(clock.RenderBehind(), scene - render) << c.mName;
            // The stream with the larger total has reached the scene, so at most one can be
            // behind.
            EXPECT_TRUE(clock.LogicBehind() == 0 || clock.RenderBehind() == 0) << c.mName;
        }
    }
}

} // namespace
