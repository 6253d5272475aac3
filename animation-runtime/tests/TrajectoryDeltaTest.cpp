/*
 * Checks the root motion computed between two playback times against steps worked out directly
 * from an analytic curve. The fixture samples that curve, encodes it as a ZNA clip, copies the
 * bytes to aligned memory and locates them before taking the trajectory source. The tests pass
 * that source, or none, to computeTrajectoryDelta together with the curve's transforms at 0 s and
 * 2 s. Expected steps use the same curve functions as the encoder input, so both sides share one
 * reference.
 */
#include "KxClipFixtures.h"

#include "ZnaEncoder.h"
#include "kxAnimSourceZNA.h"
#include "kxTrajectoryDelta.h"

#include <gtest/gtest.h>

namespace trajectory_delta_test {

namespace {

using QVP::Quat;
using QVP::Vector3;

// A 2 s zna clip carrying only the analytic root motion.
struct TrajectoryClip {
    qclip::ZnaClip encoded;
    kxtest::AlignedBlock block;
    const KX::TrajectorySourceBase* source = nullptr;
    TrajectoryClip()
    {
        qclip::Tracks t;
        t.sampleFrequency = 30;
        // 61 frames at 30 per second make 60 intervals, 60 / 30 = 2 s, which is why the tests pass
        // at(2.0f) as the end of the clip.
        t.numFrames = 61;
        t.numChannels = 1;
        for (uint32_t f = 0; f < t.numFrames; ++f) {
            const float s = float(f) / 30;
            t.positions.push_back(Vector3(0, 0, 0, 0));
            t.orientations.push_back(Quat::identity());
            t.trajectoryPositions.push_back(kxtest::trajectoryPos(s));
            t.trajectoryOrientations.push_back(kxtest::trajectoryQuat(s));
        }
        std::string error;
        EXPECT_TRUE(qclip::encodeZNA(t, {}, encoded, error)) << error;
        // The clip is used in place through a cast, so its bytes move to an aligned block first,
        // and locate must succeed before the trajectory source is requested.
        block.assign(encoded.bytes.data(), encoded.bytes.size());
        auto* clip = reinterpret_cast<KX::AnimSourceZNA*>(block.data());
        EXPECT_TRUE(clip->locate(uint32_t(block.size)));
        source = clip->animGetTrajectorySourceData();
    }
};

KX::TrajectoryTransform at(float s) { return {kxtest::trajectoryQuat(s), kxtest::trajectoryPos(s)}; }

// The step is expressed in the frame of the starting orientation: the difference in position is
// turned by the inverse of from's rotation.
Vector3 expectedStep(const KX::TrajectoryTransform& from, const KX::TrajectoryTransform& to)
{
    return KX::quatInverseRotate(from.m_orientation,
                                 Vector3(to.m_position.x - from.m_position.x, to.m_position.y - from.m_position.y,
                                         to.m_position.z - from.m_position.z, 0));
}

TEST(KxTrajectoryDelta, AcrossALoopForwardsAndBackwards)
{
    TrajectoryClip clip;
    ASSERT_NE(clip.source, nullptr);
    const float tol = 2e-3f;
    struct Case {
        const char* what;
        float previous, current;
        bool looped, backwards;
        Vector3 position; // expected, from the analytic curve
        // Each 0.1 s of the curve turns by 0.05, so a looped case made of two such pieces expects
        // 0.1, negative when played backwards.
        float yaw;        // expected turn about y
    };
    // The two pieces of a loop are summed as they stand; the second is not turned by the yaw of
    // the first.
    auto add = [](const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z, 0); };
    const Case cases[] = {
        {"plain step", 0.5f, 0.6f, false, false, expectedStep(at(0.5f), at(0.6f)), 0.05f},
        {"looped forwards: 1.9 s to the end, then the start to 0.1 s", 1.9f, 0.1f, true, false,
         add(expectedStep(at(1.9f), at(2.0f)), expectedStep(at(0.0f), at(0.1f))), 0.05f + 0.05f},
        {"looped backwards: 0.1 s to the start, then the end to 1.9 s", 0.1f, 1.9f, true, true,
         add(expectedStep(at(0.1f), at(0.0f)), expectedStep(at(2.0f), at(1.9f))), -0.05f - 0.05f},
    };
    for (const Case& c : cases) {
        const KX::TrajectoryDelta d = KX::computeTrajectoryDelta(
            {clip.source, at(0.0f), at(2.0f), c.backwards, c.previous, c.current, false, c.looped});
        EXPECT_FALSE(d.m_filteredOut) << c.what;
        EXPECT_LE(kxtest::posDistance(d.m_deltaPos, c.position), tol) << c.what;
        EXPECT_LE(kxtest::quatDistance(d.m_deltaAtt, kxtest::axisAngle(0, 1, 0, c.yaw)), tol) << c.what;
    }
    // The forward loop is not the plain difference of the two samples.
    const KX::TrajectoryDelta plain =
        KX::computeTrajectoryDelta({clip.source, at(0.0f), at(2.0f), false, 1.9f, 0.1f, false, false});
    EXPECT_GT(kxtest::posDistance(plain.m_deltaPos, cases[1].position), 0.5f);
}

TEST(KxTrajectoryDelta, NoSourceOrAbsolutePositionGiveNoMotion)
{
    TrajectoryClip clip;
    const KX::TrajectoryDelta none =
        KX::computeTrajectoryDelta({nullptr, at(0), at(2), false, 0.5f, 0.6f, false, false});
    EXPECT_TRUE(none.m_filteredOut);
    EXPECT_EQ(none.m_deltaAtt.w, 1.0f);
    // The flag before the last one requests an absolute position. The motion is then zero although
    // 0.5 s to 1.6 s covers real movement, and the result is still not marked as filtered out,
    // unlike the case without a source.
    const KX::TrajectoryDelta abs =
        KX::computeTrajectoryDelta({clip.source, at(0), at(2), false, 0.5f, 1.6f, true, false});
    EXPECT_FALSE(abs.m_filteredOut);
    EXPECT_EQ(abs.m_deltaPos.x, 0.0f);
    EXPECT_EQ(abs.m_deltaAtt.w, 1.0f);
}

} // namespace

} // namespace trajectory_delta_test
