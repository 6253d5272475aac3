// Where a time falls among a clip's frames, and which keys a channel blends.
#include "kxFramePos.h"

#include <gtest/gtest.h>

#include <cmath>

namespace frame_pos_test {

namespace {

using KX::FramePair;
using KX::FramePos;

TEST(FramePos, SplitsTimeIntoFrameAndFraction)
{
    const struct {
        float time, frequency;
        uint32_t frame;
        float t, snappedT;
    } cases[] = {
        {0.5f, 30.0f, 15, 0.0f, 0.0f}, {0.525f, 40.0f, 21, 0.0f, 0.0f},
        {0.1f, 25.0f, 2, 0.5f, 0.5f},  {1.00003f, 1.0f, 1, 0.00003f, 0.0f}, // a hair past a key reads the key itself
        {-1.0f, 30.0f, 0, 0.0f, 0.0f}, {NAN, 30.0f, 0, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const FramePos fp = KX::framePosAtTime(c.time, c.frequency);
        EXPECT_EQ(fp.frame, c.frame) << c.time;
        EXPECT_NEAR(fp.t, c.t, 1e-4f) << c.time;
        const FramePos snapped = KX::framePosAtTimeSnapped(c.time, c.frequency);
        EXPECT_EQ(snapped.frame, c.frame) << c.time;
        EXPECT_NEAR(snapped.t, c.snappedT, 1e-6f) << c.time;
    }
}

TEST(FramePos, LastFrameRuleNeverReadsPastTheKeys)
{
    const struct {
        uint32_t frame;
        float t;
        uint32_t numFrames;
        FramePair want;
    } cases[] = {
        {0, 0.25f, 5, {0, 1, 0.25f}},        {3, 0.5f, 5, {3, 4, 0.5f}},
        {4, 0.0f, 5, {3, 4, 1.0f}},  // the last frame: the pair before it at 1
        {90, 0.7f, 5, {3, 4, 1.0f}}, // past the end holds the last key
        {7, 0.5f, 1, {0, 0, 0.0f}},  // one key
        {0, 0.5f, 0, {0, 0, 0.0f}},  // none
        {0xFFFFFFFF, 0.5f, 2, {0, 1, 1.0f}},
    };
    for (const auto& c : cases) {
        const FramePair p = KX::framePairWithLastFrameRule(c.frame, c.t, c.numFrames);
        EXPECT_EQ(p.f0, c.want.f0) << c.frame << "/" << c.numFrames;
        EXPECT_EQ(p.f1, c.want.f1) << c.frame << "/" << c.numFrames;
        EXPECT_EQ(p.t, c.want.t) << c.frame << "/" << c.numFrames;
    }
}

TEST(FramePos, HoldLastKeyKeepsIndexInsideTheKeys)
{
    const struct {
        uint32_t numKeys, index;
        float t;
        uint32_t wantIndex;
        float wantT;
    } cases[] = {
        {4, 1, 0.5f, 1, 0.5f}, {4, 3, 0.5f, 3, 0.0f}, {4, 9, 0.5f, 3, 0.0f},
        {1, 0, 0.5f, 0, 0.0f}, {0, 5, 0.5f, 5, 0.5f}, // no keys: nothing to hold
    };
    for (const auto& c : cases) {
        uint32_t index = c.index;
        float t = c.t;
        KX::holdLastKey(c.numKeys, index, t);
        EXPECT_EQ(index, c.wantIndex) << c.numKeys << ":" << c.index;
        EXPECT_EQ(t, c.wantT) << c.numKeys << ":" << c.index;
    }
}

} // namespace

} // namespace frame_pos_test
