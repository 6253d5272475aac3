// The dead-blend tasks in their parameter orders, the blend of two
// trajectory deltas and the cubic slerp it blends attitudes with.
#include "KxClipFixtures.h"
#include "KxTaskFixture.h"
#include "kxAttribDataIK.h"
#include "kxAttribDataPhysics.h"
#include "kxPhysicsNull.h"
#include "kxTransitionTasks.h"
#include "kxEventTrackSync.h"

#include <climits>

#include <gtest/gtest.h>

#include <cmath>

namespace transition_tasks_test {

namespace {

using namespace KX;

using kxtest::axisAngle;

// The reference result, with its weights worked out in double. As q and -q are the same rotation,
// a negative dot product flips q, which is a copy, to take the shorter way. The dot product of two
// unit quaternions can round to just above 1, where acos would give NaN, hence the min. Near a
// zero angle both sines vanish, so plain linear weights replace 0/0.
QVP::Quat exactSlerp(const QVP::Quat& p, QVP::Quat q, double w)
{
    double d = p.dot(q);
    if (d < 0.0) {
        q = QVP::Quat(-q.x, -q.y, -q.z, -q.w);
        d = -d;
    }
    const double theta = std::acos(std::min(1.0, d));
    const double a = theta < 1e-9 ? 1.0 - w : std::sin((1.0 - w) * theta) / std::sin(theta);
    const double b = theta < 1e-9 ? w : std::sin(w * theta) / std::sin(theta);
    return QVP::Quat(float(a * p.x + b * q.x), float(a * p.y + b * q.y), float(a * p.z + b * q.z),
                     float(a * p.w + b * q.w));
}

TEST(TransitionSlerp, TheCubicSlerpStaysCloseToAnExactSlerp)
{
    // Maximum component error over the weights, per angle between the two.
    const struct {
        // The dot product is the cosine of half this angle. At 3.0 the half angle is 1.5 and the
        // quaternions are nearly perpendicular, the longest arc in the table. At 6.0 the dot
        // product is negative, so the flip leaves a turn of about 0.28 the other way.
        float angle;
        float maxError;
    } rows[] = {{0.0f, 1e-4f}, {0.1f, 1e-4f}, {1.0f, 1e-4f}, {2.0f, 2e-4f}, {3.0f, 1e-3f}, {6.0f, 1e-3f}};
    const QVP::Quat p = axisAngle(0.3f, 1.0f, -0.2f, 0.7f);
    for (const auto& r : rows) {
        // Turning p further by the row's angle makes that angle the whole difference between the
        // two.
        const QVP::Quat q = axisAngle(1.0f, -0.5f, 0.25f, r.angle) * p;
        float worst = 0.0f;
        // Steps of 0.05 with both ends included, so weights 0 and 1 are measured too.
        for (int k = 0; k <= 20; ++k) {
            const float w = float(k) / 20.0f;
            // Components are compared, not rotations, so the fast version must also return the
            // same sign as the exact one: a negated result would fail although it turns the same
            // way.
            const QVP::Quat f = transitionFastSlerp(p, q, w);
            const QVP::Quat e = exactSlerp(p, q, w);
            for (float d : {f.x - e.x, f.y - e.y, f.z - e.z, f.w - e.w})
                worst = std::max(worst, std::fabs(d));
        }
        EXPECT_LT(worst, r.maxError) << "angle " << r.angle;
    }
}

// Builds the attributes the tasks read. The tests pass them in a parameter list whose positions
// are fixed by the task, run the task by its number and read the outputs back from the same list.
class TransitionTasks : public kxtest::TaskFixture {
protected:
    AttribDataTrajectoryDeltaTransform* delta(const QVP::Quat& att, const QVP::Vector3& pos, bool filtered = false)
    {
        AttribDataTrajectoryDeltaTransform* d = AttribDataTrajectoryDeltaTransform::create(heap(), att, pos, 0);
        d->m_filteredOut = filtered;
        return d;
    }
    // The state of a blend that began from physics. Just the feathered blend's test asks for
    // toPhysics, and the pose tests of task 92 give a duration of 1.
    AttribDataDeadBlendStateDefault* state(uint32_t mode, float duration = 0.0f, bool toPhysics = false)
    {
        AttribDataDeadBlendStateDefault* s = AttribDataDeadBlendStateDefault::create(heap(), 0);
        s->m_blendMode = mode;
        s->m_duration = duration;
        s->m_blendingFromPhysics = 1;
        s->m_blendingToPhysics = toPhysics;
        return s;
    }
    // A pose of n bones, bone j turned about x by angle(j) and moved to (j, 0, 0).
    AttribDataTransformBuffer* makePose(uint32_t n, float angle)
    {
        // The factor is j + 1, so bone 0 is turned as well and no two bones match. With angle 0.1
        // bone 1 is turned by 0.2, with 0.5 by 1.0.
        AttribDataTransformBuffer* a = AttribDataTransformBuffer::createPosQuat(heap(), n, 0);
        QVP::DataBuffer* b = a->getTransformBuffer();
        for (uint32_t j = 0; j < n; ++j) {
            *b->getChannel<QVP::Vector3>(0, j) = QVP::Vector3(float(j), 0, 0, 0);
            *b->getChannel<QVP::Quat>(1, j) = axisAngle(1, 0, 0, angle * float(j + 1));
            b->setChannelUsed(j);
        }
        // Comes after the loop, once the bones have been marked as used.
        b->calculateFullFlag();
        return a;
    }
    // Channel 1 holds the rotations. The cast is there because getChannel is called on a non-const
    // buffer; nothing is written through it.
    static QVP::Quat quat(const QVP::DataBuffer* b, uint32_t j)
    {
        return *const_cast<QVP::DataBuffer*>(b)->getChannel<QVP::Quat>(1, j);
    }
    // An output parameter whose flags are replaced by 9. Task 92 returns the held pose through it,
    // and the tests read that pose back at index 7.
    static TaskParameter kept(uint16_t semantic)
    {
        TaskParameter p = out(semantic, 0xFFFF);
        p.m_taskParamFlags = 9;
        return p;
    }
};

TEST_F(TransitionTasks, TwoDeltasBlendByModeAndGiveWayWhenFilteredOut)
{
    // Both turns are about y, so their angles add and interpolate as plain numbers: halfway
    // between 0.2 and 0.6 is 0.4, and 0.2 plus half of 0.6 is 0.5.
    const QVP::Quat ra = axisAngle(0, 1, 0, 0.2f), rb = axisAngle(0, 1, 0, 0.6f);
    const QVP::Vector3 pa(1, 0, 0, 0), pb(3, 2, 0, 0);
    // Mode 1 adds the weighted position: 1 + 0.5 * 3 = 2.5. Mode 2 adds the weighted attitude
    // instead, and mode 3 adds both. The filtered rows use the weight that would pick the filtered
    // side, 0 for a and 1 for b, to show that the remaining delta is taken whole whatever the
    // weight.
    const struct {
        const char* what;
        bool aOut, bOut;
        uint32_t mode;
        float weight;
        float angle; // of the result about y
        QVP::Vector3 pos;
        bool filtered;
    } cases[] = {
        {"interpolate both", false, false, 0, 0.5f, 0.4f, {2, 1, 0, 0}, false},
        {"interpolate attitude, add position", false, false, 1, 0.5f, 0.4f, {2.5f, 1, 0, 0}, false},
        {"add attitude, interpolate position", false, false, 2, 0.5f, 0.5f, {2, 1, 0, 0}, false},
        {"add both", false, false, 3, 1.0f, 0.8f, {4, 2, 0, 0}, false},
        {"a weight above 1 is 1", false, false, 0, 7.0f, 0.6f, {3, 2, 0, 0}, false},
        {"a negative weight is 0", false, false, 0, -1.0f, 0.2f, {1, 0, 0, 0}, false},
        {"a filtered out: b", true, false, 0, 0.0f, 0.6f, {3, 2, 0, 0}, false},
        {"b filtered out: a", false, true, 0, 1.0f, 0.2f, {1, 0, 0, 0}, false},
        {"both filtered out: a filtered identity", true, true, 0, 0.5f, 0.0f, {0, 0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        AttribDataTrajectoryDeltaTransform* a = delta(ra, pa, c.aOut);
        AttribDataTrajectoryDeltaTransform* b = delta(rb, pb, c.bOut);
        // The output starts at 9, 9, 9, so a blend that leaves it unwritten fails, also in the row
        // that expects an identity.
        AttribDataTrajectoryDeltaTransform* o = delta(QVP::Quat::identity(), QVP::Vector3(9, 9, 9, 0));
        blend2TrajectoryDeltaTransform(a, b, c.mode, false, c.weight, o);
        const QVP::Quat n = o->m_deltaAtt;
        const float len = std::sqrt(n.dot(n));
        // The ratio of y to w gives the angle whatever the quaternion's length, so the length has
        // its own check below. Both tolerances leave room for an approximate slerp.
        EXPECT_NEAR(2.0f * std::atan2(n.y, n.w), c.angle, 2e-3f) << c.what;
        EXPECT_NEAR(len, 1.0f, 2e-3f) << c.what;
        EXPECT_NEAR(o->m_deltaPos.x, c.pos.x, 1e-5f) << c.what;
        EXPECT_NEAR(o->m_deltaPos.y, c.pos.y, 1e-5f) << c.what;
        EXPECT_EQ(o->m_filteredOut != 0, c.filtered) << c.what;
    }
}

TEST_F(TransitionTasks, TheTwoDeltaBlendNeverRewritesItsInputs)
{
    // b's attitude is the same turn as a's but sign-flipped: the blend takes
    // it the short way without negating the attribute others may hold.
    const QVP::Quat r = axisAngle(0, 1, 0, 0.4f);
    AttribDataTrajectoryDeltaTransform* a = delta(r, QVP::Vector3(0, 0, 0, 0));
    AttribDataTrajectoryDeltaTransform* b = delta(QVP::Quat(-r.x, -r.y, -r.z, -r.w), QVP::Vector3(0, 0, 0, 0));
    // The output is a itself, so the blend must cope with writing over an input it reads. The dot
    // product of the two attitudes is -1: without the flip, equal weights would cancel to a zero
    // quaternion.
    blend2TrajectoryDeltaTransform(a, b, 0, false, 0.5f, a);
    EXPECT_LT(b->m_deltaAtt.w, 0.0f) << "b as it was";
    EXPECT_NEAR(a->m_deltaAtt.y, r.y, 1e-4f) << "the same turn";
    EXPECT_NEAR(a->m_deltaAtt.w, r.w, 1e-4f);
}

TEST_F(TransitionTasks, TheDeadBlendTrajectoryBlendsTheCapturedVelocityIntoTheDestination)
{
    // Task 93: state, velocity, parent update, destination delta, weight,
    // filtered flag, output.
    AttribDataVelocity* v = AttribDataVelocity::create(heap(), QVP::Vector3(2, 0, 0, 0), QVP::Vector3(0, 4, 0, 0), 0);
    // At weight 0 the captured motion shows alone, at 1 the destination's. With a step of 0.1,
    // velocity 2 gives 0.2 and turn rate 4 gives 0.4; at weight 0.5 the result is 0.1 along x, 0.5
    // along z and a turn of 0.2.
    for (float w : {0.0f, 0.5f, 1.0f}) {
        Params p{in(state(0)),
                 in(v),
                 in(update(false, false, 0.1f)),
                 in(delta(QVP::Quat::identity(), QVP::Vector3(0, 0, 1, 0))),
                 in(real(w)),
                 in(boolean(false)),
                 out(ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM)};
        ASSERT_EQ(runById(93, p), 1u);
        const auto* o = result<AttribDataTrajectoryDeltaTransform>(p[6]);
        ASSERT_NE(o, nullptr);
        // Captured: 0.2 forward along x and 0.4 rad about y over the step.
        EXPECT_NEAR(o->m_deltaPos.x, 0.2f * (1 - w), 1e-5f) << w;
        EXPECT_NEAR(o->m_deltaPos.z, w, 1e-5f) << w;
        EXPECT_NEAR(2.0f * std::atan2(o->m_deltaAtt.y, o->m_deltaAtt.w), 0.4f * (1 - w), 2e-3f) << w;
        EXPECT_FALSE(o->m_filteredOut);
    }
}

TEST_F(TransitionTasks, TheDeadBlendPoseHoldsTheCaptureAndBlendsTheDestinationIn)
{
    // Task 92 without a physics rig: nothing advances the held pose.
    const uint32_t bones = 4;
    AttribDataTransformBuffer* held = makePose(bones, 0.1f);
    AttribDataTransformBuffer* dest = makePose(bones, 0.5f);
    // Weight 0 must give the held pose and weight 1 the destination. The new held pose equals the
    // old one in both runs, so the destination never leaks into what the next step starts from.
    for (float w : {0.0f, 1.0f}) {
        Params p{in(dest),
                 in(state(0, 1.0f)),
                 none(),
                 none(),
                 in(update(false, false, 0.1f)),
                 in(real(w)),
                 none(),
                 kept(ATTRIB_SEMANTIC_DEAD_BLEND_TRANSFORMS_STATE),
                 in(held),
                 out(ATTRIB_SEMANTIC_TRANSFORM_BUFFER),
                 none()};
        ASSERT_EQ(runById(92, p), 1u);
        const QVP::DataBuffer* outPose = pose(p[9]);
        const QVP::DataBuffer* newHeld = pose(p[7]);
        ASSERT_NE(outPose, nullptr);
        ASSERT_NE(newHeld, nullptr);
        for (uint32_t j = 0; j < bones; ++j) {
            const QVP::Quat want = quat((w == 0.0f ? held : dest)->getTransformBuffer(), j);
            // The bones turn about x by at most 2.0, so x is the sine of at most 1.0 and grows
            // with the angle: comparing x alone tells the poses apart.
            EXPECT_NEAR(quat(outPose, j).x, want.x, 1e-5f) << "weight " << w << " bone " << j;
            EXPECT_NEAR(quat(newHeld, j).x, quat(held->getTransformBuffer(), j).x, 1e-6f) << "the held pose kept";
        }
    }
}

TEST_F(TransitionTasks, TheHipIsSteeredOnlyWhenTheMapHasAHipChannel)
{
    const uint32_t bones = 4;
    PhysicsRig rig; // the null back end: its hip is part 0
    // The attribute is given the rig's address, so the rig is declared first and outlives both
    // runs.
    AttribDataPhysicsRig* rigAttr = AttribDataPhysicsRig::createBy(
        heap(), [&](QVP::Memory::Resource& r) { return AttribDataPhysicsRig::init(r, &rig, 0); });
    // The block is sized by the map's own requirements for the bone count, allocated from the heap
    // and then laid out by init. Part 0 is tied to bone 1 or to nothing.
    auto map = [&](bool withHip) {
        const QVP::Memory::Format f = AttribDataAnimToPhysicsMap::getMemoryRequirements(bones, 1);
        QVP::Memory::Resource r{static_cast<uint8_t*>(heap()->memAlloc(f.size, f.alignment)), f};
        AttribDataAnimToPhysicsMap* m = AttribDataAnimToPhysicsMap::init(r, bones, 1, 0);
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a lambda returning
        // a pointer does not allow.
        if (withHip)
            EXPECT_TRUE(m->getAnimToPhysicsMap()->makeMappingBetweenPhysicsAndAnim(0, 1));
        return m;
    };
    AttribDataTransformBuffer* held = makePose(bones, 0.1f);
    AttribDataTransformBuffer* dest = makePose(bones, 0.5f);
    AttribDataTransformBuffer* rates =
        AttribDataTransformBuffer::create(heap(), 2, QVP::DataBuffer::m_PosVelAngVelDescriptor, bones, 0);
    // With channel 1 of the rates at zero nothing turns the held pose, so a changed bone can come
    // just from the steering.
    for (uint32_t j = 0; j < bones; ++j)
        *rates->getTransformBuffer()->getChannel<QVP::Vector3>(1, j) = QVP::Vector3(0, 0, 0, 0);
    // The weight stays 0 in both runs, so without steering the output is the held pose. The two
    // runs differ in the map alone.
    for (bool withHip : {false, true}) {
        Params p{in(dest),
                 in(state(0, 1.0f)),
                 none(),
                 in(rigAttr),
                 in(update(false, false, 0.25f)),
                 in(real(0.0f)),
                 in(rates),
                 kept(ATTRIB_SEMANTIC_DEAD_BLEND_TRANSFORMS_STATE),
                 in(held),
                 out(ATTRIB_SEMANTIC_TRANSFORM_BUFFER),
                 in(map(withHip))};
        ASSERT_EQ(runById(92, p), 1u);
        const QVP::DataBuffer* outPose = pose(p[9]);
        ASSERT_NE(outPose, nullptr);
        const float heldAngle =
            2.0f * std::atan2(quat(held->getTransformBuffer(), 1).x, quat(held->getTransformBuffer(), 1).w);
        const float outAngle = 2.0f * std::atan2(quat(outPose, 1).x, quat(outPose, 1).w);
        if (withHip) {
            // A quarter of the remaining second: a quarter of the way to the
            // destination's hip (1.0 rad) from the held one (0.2 rad).
            EXPECT_NEAR(outAngle, 0.2f + 0.25f * 0.8f, 5e-3f);
            // The held output carries the steered hip, so a following step would go on from there
            // and not from the old angle.
            EXPECT_NEAR(2.0f * std::atan2(quat(pose(p[7]), 1).x, quat(pose(p[7]), 1).w), outAngle, 1e-5f)
                << "the steered hip is held too";
        } else {
            EXPECT_NEAR(outAngle, heldAngle, 1e-5f) << "no hip channel: not steered";
        }
        EXPECT_NEAR(quat(outPose, 2).x, quat(held->getTransformBuffer(), 2).x, 1e-6f) << "other bones as held";
    }
}

TEST_F(TransitionTasks, TheFeatheredBlendToPhysicsFollowsTheBonesFilter)
{
    // Task 94: bones with filter 1 (no physics part) show the source at
    // weight 0, bones with filter 0 the destination.
    const uint32_t bones = 4;
    const QVP::Memory::Format f = AttribDataAnimToPhysicsMap::getMemoryRequirements(bones, 1);
    QVP::Memory::Resource r{static_cast<uint8_t*>(heap()->memAlloc(f.size, f.alignment)), f};
    AttribDataAnimToPhysicsMap* m = AttribDataAnimToPhysicsMap::init(r, bones, 1, 0);
    ASSERT_TRUE(m->getAnimToPhysicsMap()->makeMappingBetweenPhysicsAndAnim(0, 2));
    // Called after the mapping is made, so that bone 2 is already tied to part 0 when the filter
    // is set up.
    m->getAnimToPhysicsMap()->initializeBonesFilter();
    AttribDataTransformBuffer* source = makePose(bones, 0.1f);
    AttribDataTransformBuffer* dest = makePose(bones, 0.5f);
    for (float w : {0.0f, 1.0f}) {
        Params p{
            in(state(0, 0.0f, true)), in(source), in(dest), in(real(w)), in(m), out(ATTRIB_SEMANTIC_TRANSFORM_BUFFER)};
        ASSERT_EQ(runById(94, p), 1u);
        const QVP::DataBuffer* o = pose(p[5]);
        ASSERT_NE(o, nullptr);
        for (uint32_t j = 0; j < bones; ++j) {
            // At weight 0 bones 0, 1 and 3 show the source, while bone 2, which has a physics
            // part, already shows the destination. At weight 1 the four bones show the
            // destination.
            const bool showsSource = w == 0.0f && j != 2;
            const QVP::Quat want = quat((showsSource ? source : dest)->getTransformBuffer(), j);
            EXPECT_NEAR(quat(o, j).x, want.x, 1e-5f) << "weight " << w << " bone " << j;
        }
    }
}

TEST(TransitSyncEventsCounting, EventsAreCountedAcrossAWrapBothWays)
{
    // A track of four events; positions as index + fraction.
    EventTrackSync track{};
    // The count of events is the one member set; the rest of the track stays zero.
    track.m_numEvents = 4;
    const struct {
        const char* what;
        float previous, current;
        bool reversing;
        float count; // from a previous count of 1
    } rows[] = {
        {"forwards within the track", 1.25f, 2.0f, false, 1.75f},
        {"forwards across the wrap", 3.5f, 0.25f, false, 1.75f},
        {"reversing takes the events off", 1.25f, 2.0f, true, 0.25f},
        {"reversing across the wrap", 3.5f, 0.25f, true, 0.25f},
        {"a previous position past the track adds nothing", 5.0f, 0.5f, false, 1.0f},
        {"standing still", 2.5f, 2.5f, false, 1.0f},
    };
    // Splits a position into its event index and fraction: 3.5 becomes index 3 and 0.5. The
    // conversion to unsigned needs x to be zero or more.
    auto pos = [](float x) {
        AttribDataUpdateSyncEventPlaybackPos p{};
        p.m_absPosAdj = {uint32_t(x), x - float(uint32_t(x))};
        return p;
    };
    for (const auto& r : rows) {
        AttribDataTransitSyncEvents previous{}, current{};
        previous.m_transitionEventCount = 1.0f;
        const AttribDataUpdateSyncEventPlaybackPos a = pos(r.previous), b = pos(r.current);
        // Across the wrap, 3.5 to 0.25 covers 0.5 to the track's end and 0.25 after it. These 0.75
        // events are added to the 1 so far, or taken off when reversing. A previous position
        // beyond the fourth event has no distance to the end and leaves the count as it was.
        updateTransitSyncEventsCount(&previous, &current, &a, &b, track, r.reversing);
        EXPECT_FLOAT_EQ(current.m_transitionEventCount, r.count) << r.what;
    }
}

TEST(TransitSyncEventsCounting, TheWeightEasesByCountAndCompletesPastTheDuration)
{
    // Halfway through, the eased weight is 0.5. A count equal to the duration gives full weight
    // but does not complete yet; 2.5 of 2 does. A count below zero gives -1, not a weight held at
    // 0, and sets both flags. A zero duration completes at once with full weight.
    const struct {
        float duration, count;
        float weight;
        bool complete, reversed;
    } rows[] = {
        {2.0f, 0.0f, 0.0f, false, false}, {2.0f, 1.0f, 0.5f, false, false}, {2.0f, 2.0f, 1.0f, false, false},
        {2.0f, 2.5f, 1.0f, true, false},  {2.0f, -0.5f, -1.0f, true, true}, {0.0f, 0.5f, 1.0f, true, false},
    };
    for (const auto& r : rows) {
        // The state is new for each row, so a flag set here comes from this call.
        AttribDataTransitSyncEvents state{};
        state.m_transitionEventCount = r.count;
        EXPECT_NEAR(updateWeightingFromTransitionEventCount(r.duration, &state), r.weight, 2e-3f) << r.count;
        EXPECT_EQ(state.m_completed != 0, r.complete) << r.count;
        EXPECT_EQ(state.m_reversed != 0, r.reversed) << r.count;
    }
}

TEST(TransitSyncEventsTrack, AStoredOffsetIsBroughtIntoTheTracksEvents)
{
    // The remainder is never negative: -1 on four events is the last one, 3, and -9 is 3 after
    // adding 12. INT32_MIN has no positive counterpart in 32 bits, yet it divides evenly by 4 and
    // must give 0. A track with no events gives 0 instead of dividing by zero.
    const struct {
        int32_t offset;
        uint32_t events, index;
    } rows[] = {{0, 4, 0}, {5, 4, 1}, {-1, 4, 3}, {-9, 4, 3}, {INT32_MIN, 4, 0}, {INT32_MAX, 3, 1}, {7, 0, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(reduceStartEventIndex(r.offset, r.events), r.index) << r.offset << " on " << r.events;
}

} // namespace

} // namespace transition_tasks_test
