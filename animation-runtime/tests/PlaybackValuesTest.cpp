/*
 * Checks the playback position arithmetic of an event track and the mirroring of sampled event
 * identifiers. The position tests build a track with quarters, fill inputs with syncPos and
 * update, call the KX::calc functions and compare what comes back: f holds positions as clip
 * fractions and t the same positions in seconds. Real positions count from the clip's start and
 * adjusted ones from the track's start event, so the two differ by that event's offset around the
 * cycle. The mirroring tests own their buffers through SampledEvents and check which identifiers
 * are rewritten and when a destination is refused.
 */
#include "QVAllocator.h"
#include "kxMirrorSampledEvents.h"
#include "kxPlaybackValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace playback_values_test {

namespace {

using KX::AttribDataPlaybackPos;
using KX::AttribDataUpdatePlaybackPos;
using KX::AttribDataUpdateSyncEventPlaybackPos;
using KX::SyncEventPos;

// Four even events over a two-second clip, starting at the given event.
KX::EventTrackSync quarters(uint32_t startEvent)
{
    KX::EventTrackSync t{};
    t.m_numEvents = 4;
    // Starts of 0, 0.25, 0.5 and 0.75 with a length of 0.25 cover the clip without a gap, so event
    // e at fraction x lies at clip fraction 0.25 * (e + x). Event 3 at 0.6 is 0.9, for example.
    for (uint32_t i = 0; i < 4; ++i)
        t.m_syncEvents[i] = {0.25f * float(i), 0.25f, i};
    t.m_startEventIndex = startEvent;
    // The reciprocal is stored beside the duration and nothing here derives it, so the two must be
    // changed together.
    t.m_duration = 2.0f;
    t.m_durationReciprocal = 0.5f;
    return t;
}

// Neither position is derived from the other: a caller that passes {} for adj hands over a zero
// adjusted position whatever the real one says.
AttribDataUpdateSyncEventPlaybackPos syncPos(SyncEventPos adj, SyncEventPos real, SyncEventPos delta = {0, 0})
{
    AttribDataUpdateSyncEventPlaybackPos p{};
    p.m_absPosAdj = adj;
    p.m_absPosReal = real;
    p.m_deltaPos = delta;
    return p;
}

// The value is a clip fraction if isFraction is set and seconds otherwise; isAbs tells a position
// from a step.
AttribDataUpdatePlaybackPos update(bool isFraction, bool isAbs, float value)
{
    AttribDataUpdatePlaybackPos u{};
    u.m_isFraction = isFraction;
    u.m_isAbs = isAbs;
    u.m_value = value;
    return u;
}

// In a delta the index counts the event boundaries crossed, while m_fraction holds the whole
// distance in events and can exceed 1. From {1, 0.25} to {3, 0.5} that is 3.5 - 1.25 = 2.25 with
// index 2. A target that lies earlier is reached around the end: {3, 0.5} to {1, 0.25} gives 4 +
// 1.25 - 3.5 = 1.75, and the index is 1 + 4 - 3 = 2.
TEST(PlaybackValues, SyncEventIndexDelta)
{
    struct Case {
        const char* name;
        SyncEventPos from, to, want;
    };
    const Case cases[] = {
        {"forwards", {1, 0.25f}, {3, 0.5f}, {2, 2.25f}},
        {"wrapped past the end", {3, 0.5f}, {1, 0.25f}, {2, 1.75f}},
        {"same event, later fraction", {2, 0.1f}, {2, 0.6f}, {0, 0.5f}},
    };
    const KX::EventTrackSync track = quarters(0);
    for (const Case& c : cases) {
        AttribDataUpdateSyncEventPlaybackPos p = syncPos({}, c.from);
        AttribDataUpdateSyncEventPlaybackPos q = syncPos({}, c.to);
        // The delta is written into the second position, the one being moved to.
        KX::calculateSyncEventIndexDelta(&p, &q, &track);
        EXPECT_EQ(q.m_deltaPos.m_index, c.want.m_index) << c.name;
        EXPECT_FLOAT_EQ(q.m_deltaPos.m_fraction, c.want.m_fraction) << c.name;
    }
}

// Adding the start event and wrapping at four turns an adjusted index into a real one: {3, 0.5}
// becomes event (3 + 2) % 4 = 1, real fraction 0.375, and 0.375 - 0.5 + 1 = 0.875 adjusted. An
// index of 5 is past the four events, so it ends at real {3, 1.0} without looping, and with
// looping becomes 5 % 4 = 1, real event 3. The range has to be tested before the start event is
// added, because 0xFFFFFFFF + 2 is 1 in 32 bits.
TEST(PlaybackValues, AbsoluteSyncEventPositions)
{
    struct Case {
        const char* name;
        SyncEventPos adjusted;
        bool loop;
        SyncEventPos wantReal;
        float wantRealFraction, wantAdjFraction;
    };
    // Start event 2 begins at fraction 0.5: adjusted event k is real event k + 2.
    const Case cases[] = {
        {"inside, wraps across the start offset without looping", {3, 0.5f}, false, {1, 0.5f}, 0.375f, 0.875f},
        {"first adjusted event", {0, 0.0f}, false, {2, 0.0f}, 0.5f, 0.0f},
        {"beyond the track, not looping: end of the last event", {5, 0.5f}, false, {3, 1.0f}, 1.0f, 0.5f},
        {"beyond the track, looping: around the cycle", {5, 0.5f}, true, {3, 0.5f}, 0.875f, 0.375f},
        {"an index that would wrap 32 bits is not a small one", {0xFFFFFFFFu, 0.5f}, false, {3, 1.0f}, 1.0f, 0.5f},
    };
    const KX::EventTrackSync track = quarters(2);
    for (const Case& c : cases) {
        AttribDataUpdateSyncEventPlaybackPos out{};
        // No valid position is -1, so an output that the call leaves unwritten fails the
        // comparisons below.
        float af = -1, at = -1, rf = -1, rt = -1;
        KX::calcPlaybackValuesFromAbsEventPosAdjSpace(&track, c.loop, c.adjusted, &out, af, at, rf, rt);
        EXPECT_EQ(out.m_absPosReal.m_index, c.wantReal.m_index) << c.name;
        EXPECT_FLOAT_EQ(out.m_absPosReal.m_fraction, c.wantReal.m_fraction) << c.name;
        EXPECT_FLOAT_EQ(rf, c.wantRealFraction) << c.name;
        EXPECT_FLOAT_EQ(rt, c.wantRealFraction * 2.0f) << c.name;
        EXPECT_FLOAT_EQ(af, c.wantAdjFraction) << c.name;
        EXPECT_FLOAT_EQ(at, c.wantAdjFraction * 2.0f) << c.name;
        // Going back subtracts the start event, and modulo four minus 2 equals plus 2. After
        // clamping to real event 3 the adjusted index is therefore 1, not the 5 that was passed
        // in.
        EXPECT_EQ(out.m_absPosAdj.m_index, (c.wantReal.m_index + 2) % 4) << c.name;
    }
}

TEST(PlaybackValues, AbsoluteUpdatesHaveNoStep)
{
    const KX::EventTrackSync track = quarters(2);
    AttribDataPlaybackPos f{}, t{};
    // These steps, and the {1, 1.0} in out, are nonzero so that the checks for zero show the call
    // clearing them.
    f.m_delta = t.m_delta = 0.3f;
    AttribDataUpdateSyncEventPlaybackPos out = syncPos({}, {}, {1, 1.0f});
    AttribDataUpdatePlaybackPos u{};

    const AttribDataUpdateSyncEventPlaybackPos parent = syncPos({}, {1, 0.5f});
    // The parent's real position is read as an adjusted position of this track: {1, 0.5} becomes
    // real event 1 + 2 = 3, at 0.75 + 0.125 = 0.875.
    KX::calcCurrentPlaybackValuesFromParentAbsSyncEventPos(&track, false, &parent, &out, &f, &t, &u);
    EXPECT_FLOAT_EQ(f.m_currentPosReal, 0.875f);
    EXPECT_FLOAT_EQ(f.m_previousPosReal, f.m_currentPosReal);
    EXPECT_FLOAT_EQ(t.m_previousPosAdj, t.m_currentPosAdj);
    EXPECT_EQ(f.m_delta, 0.0f);
    EXPECT_EQ(t.m_delta, 0.0f);
    EXPECT_TRUE(f.m_setWithAbs && t.m_setWithAbs && out.m_isAbs);
    EXPECT_EQ(out.m_deltaPos.m_index, 0u);
    EXPECT_TRUE(u.m_isFraction && u.m_isAbs);
    // The update handed on carries the real fraction; the adjusted one would be 0.375.
    EXPECT_FLOAT_EQ(u.m_value, 0.875f);

    // A fractional absolute value of 0.75 with the start event at 0.5.
    const AttribDataUpdatePlaybackPos time = update(true, true, 0.75f);
    f = t = AttribDataPlaybackPos{};
    KX::calcCurrentPlaybackValuesFromParentAbsTimeAdjSpace(&track, &time, false, &f, &t, &out, nullptr);
    // The sum 0.75 + 0.5 = 1.25 wraps to 0.25 although looping is off, because the start offset
    // only moves the point where the cycle begins.
    EXPECT_FLOAT_EQ(f.m_currentPosReal, 0.25f);
    EXPECT_FLOAT_EQ(f.m_currentPosAdj, 0.75f);
    EXPECT_FLOAT_EQ(t.m_currentPosReal, 0.5f);
    EXPECT_FLOAT_EQ(t.m_currentPosAdj, 1.5f);
    EXPECT_FLOAT_EQ(f.m_previousPosAdj, 0.75f);

    // Seconds are scaled by the reciprocal; one exact cycle stays at 1.
    const AttribDataUpdatePlaybackPos seconds = update(false, true, 1.0f);
    KX::calcCurrentPlaybackValuesFromParentAbsTimeAdjSpace(&track, &seconds, false, &f, &t, &out, nullptr);
    // One second times 0.5 is 0.5, and the start offset brings it to exactly 1. A plain modulo
    // would turn this end position into 0.
    EXPECT_FLOAT_EQ(f.m_currentPosReal, 1.0f);
    EXPECT_FLOAT_EQ(f.m_currentPosAdj, 0.5f);

    // The previous form keeps what it computed in the previous slots.
    f = t = AttribDataPlaybackPos{};
    // A value of 0.125 marks the current slot, which the previous form must leave as it is.
    f.m_currentPosReal = 0.125f;
    KX::calcPreviousPlaybackValuesFromParentAbsTimeAdjSpace(&track, &time, false, &f, &t, &out, nullptr);
    EXPECT_FLOAT_EQ(f.m_previousPosReal, 0.25f);
    EXPECT_FLOAT_EQ(f.m_previousPosAdj, 0.75f);
    EXPECT_FLOAT_EQ(f.m_currentPosReal, 0.125f);
    EXPECT_TRUE(f.m_setWithAbs && out.m_isAbs);
}

// The reported step is the distance really covered. From 0.9 a step of 0.2 would reach 1.1:
// without looping the clip stops at 1 and reports 0.1, with looping it wraps to 0.1 and reports
// the full 0.2.
TEST(PlaybackValues, TimeSteps)
{
    struct Case {
        const char* name;
        bool loop;
        float previous, step;
        float wantCurrent, wantDelta;
    };
    const Case cases[] = {
        {"inside the clip", false, 0.25f, 0.125f, 0.375f, 0.125f},
        {"past the end, not looping: stops at 1 with the rest of the step", false, 0.9f, 0.2f, 1.0f, 0.1f},
        {"past the end, looping: wraps", true, 0.9f, 0.2f, 0.1f, 0.2f},
    };
    const KX::EventTrackSync track = quarters(0);
    for (const Case& c : cases) {
        AttribDataPlaybackPos f{}, t{};
        f.m_previousPosReal = c.previous;
        // Event 3 at 0.6 is clip fraction 0.9, the previous position of the last two cases. Of the
        // sync-event result only m_isAbs is checked in this test.
        const AttribDataUpdateSyncEventPlaybackPos own = syncPos({}, {3, 0.6f});
        AttribDataUpdateSyncEventPlaybackPos out{};
        AttribDataUpdatePlaybackPos u{};
        // Half the step as seconds on a two-second clip.
        const AttribDataUpdatePlaybackPos p = update(false, false, c.step * 2.0f);
        // A step of 0.125 goes in as 0.25 seconds, and the track's reciprocal of 0.5 makes it
        // 0.125 of the clip again.
        KX::calcCurrentPlaybackValuesFromParentDeltaTimeAdjSpace(&track, &p, &own, c.loop, &f, &t, &out, &u);
        EXPECT_NEAR(f.m_currentPosReal, c.wantCurrent, 1e-6f) << c.name;
        EXPECT_NEAR(f.m_delta, c.wantDelta, 1e-6f) << c.name;
        EXPECT_NEAR(t.m_delta, c.wantDelta * 2.0f, 1e-6f) << c.name;
        EXPECT_NEAR(t.m_currentPosReal, c.wantCurrent * 2.0f, 1e-6f) << c.name;
        EXPECT_FALSE(u.m_isAbs || out.m_isAbs || f.m_setWithAbs || t.m_setWithAbs) << c.name;
        EXPECT_NEAR(u.m_value, c.wantDelta, 1e-6f) << c.name;
    }
}

// A one-second looping clip stepped by 1/60 s: the fraction wraps exactly
// once per pass and the sync-event steps add up to the track's events.
TEST(PlaybackValues, SixtyStepsMakeOneCycle)
{
    KX::EventTrackSync track = quarters(0);
    track.m_duration = 1.0f;
    track.m_durationReciprocal = 1.0f;
    AttribDataPlaybackPos f{}, t{};
    AttribDataUpdateSyncEventPlaybackPos own = syncPos({}, {0, 0.0f});
    int wraps = 0;
    float events = 0.0f;
    // The 125 steps cover 125 / 60 = 2.083 cycles, which ends clear of a wrap. With 120 steps,
    // rounding could put the second wrap on either side of the last step.
    for (int i = 0; i < 125; ++i) {
        const AttribDataUpdatePlaybackPos p = update(false, false, 1.0f / 60.0f);
        AttribDataUpdateSyncEventPlaybackPos out{};
        KX::calcCurrentPlaybackValuesFromParentDeltaTimeAdjSpace(&track, &p, &own, true, &f, &t, &out, nullptr);
        if (f.m_currentPosReal < f.m_previousPosReal)
            ++wraps;
        // Since m_fraction is the whole step in events, a plain sum is right across event
        // boundaries too. Each step is 4 / 60 = 1/15 of an event.
        events += out.m_deltaPos.m_fraction;
        // The caller carries the state from step to step. The clip fraction and the sync-event
        // position have to advance together, or the next step would start from two different
        // places.
        f.m_previousPosReal = f.m_currentPosReal;
        own = out;
    }
    EXPECT_EQ(wraps, 2);
    EXPECT_NEAR(events, 125.0f / 15.0f, 1e-3f);
}

TEST(PlaybackValues, SyncEventSteps)
{
    const KX::EventTrackSync track = quarters(0);
    struct Case {
        const char* name;
        bool loop;
        SyncEventPos own;
        float previousFraction;
        SyncEventPos parentDelta, parentReal;
        SyncEventPos wantReal, wantDelta;
        float wantFraction, wantStep;
    };
    const Case cases[] = {
        {"one event on", false, {1, 0.5f}, 0.375f, {1, 1.0f}, {0, 0.5f}, {2, 0.5f}, {1, 1.0f}, 0.625f, 0.25f},
        {"non-looping clip at its very end stays there",
         false,
         {3, 1.0f},
         1.0f,
         {1, 1.0f},
         {0, 0.5f},
         {3, 1.0f},
         {0, 0.0f},
         1.0f,
         0.0f},
        {"non-looping clip stepped past its end is held",
         false,
         {3, 0.5f},
         0.875f,
         {2, 1.0f},
         {0, 0.5f},
         {3, 1.0f},
         {2, 1.0f},
         1.0f,
         0.125f},
        {"looping clip wraps", true, {3, 0.5f}, 0.875f, {2, 1.0f}, {0, 0.5f}, {1, 0.5f}, {2, 1.0f}, 0.375f, 0.5f},
    };
    for (const Case& c : cases) {
        AttribDataPlaybackPos f{}, t{};
        // This fraction has to describe the same place as own, as 0.875 does for {3, 0.5}, because
        // the step is measured from it.
        f.m_previousPosReal = c.previousFraction;
        const AttribDataUpdateSyncEventPlaybackPos own = syncPos({}, c.own);
        const AttribDataUpdateSyncEventPlaybackPos parent = syncPos({}, c.parentReal, c.parentDelta);
        AttribDataUpdateSyncEventPlaybackPos out{};
        KX::calcCurrentPlaybackValuesFromParentDeltaSyncEventPosAdjSpace(&track, &parent, &own, c.loop, &f, &t, &out,
                                                                         nullptr);
        EXPECT_EQ(out.m_absPosReal.m_index, c.wantReal.m_index) << c.name;
        EXPECT_FLOAT_EQ(out.m_absPosReal.m_fraction, c.wantReal.m_fraction) << c.name;
        EXPECT_EQ(out.m_deltaPos.m_index, c.wantDelta.m_index) << c.name;
        EXPECT_FLOAT_EQ(f.m_currentPosReal, c.wantFraction) << c.name;
        EXPECT_FLOAT_EQ(f.m_delta, c.wantStep) << c.name;
        EXPECT_FLOAT_EQ(t.m_delta, c.wantStep * 2.0f) << c.name;
    }
}

// Whatever the track and the update hold, every result is computed in
// bounded time and every position stays inside the track.
TEST(PlaybackValues, HostileValuesStayBounded)
{
    KX::EventTrackSync track = quarters(0);
    // The count and the start index both exceed the bound of 16 checked below, so neither may
    // reach a result without being limited.
    track.m_numEvents = 1000;
    track.m_startEventIndex = 77;
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {inf, -inf, std::nanf(""), 1e30f, -1e30f, 3.5f, -2.25f};
    for (float v : values) {
        AttribDataPlaybackPos f{}, t{};
        AttribDataUpdateSyncEventPlaybackPos out{};
        // Adding this index to an equal delta index overflows 32 bits. A NaN makes every ordered
        // comparison false, so a limit has to hold even when neither of its tests succeeds.
        const AttribDataUpdateSyncEventPlaybackPos own = syncPos({}, {0xFFFFFFF0u, v}, {0xFFFFFFF0u, v});
        // Nothing resets f and t between the calls, so whatever one call computes from v is still
        // there for the next.
        for (bool isFraction : {false, true}) {
            const AttribDataUpdatePlaybackPos p = update(isFraction, true, v);
            KX::calcCurrentPlaybackValuesFromParentAbsTimeAdjSpace(&track, &p, true, &f, &t, &out, nullptr);
            EXPECT_LT(out.m_absPosReal.m_index, 16u);
            KX::calcCurrentPlaybackValuesFromParentDeltaTimeAdjSpace(&track, &p, &own, false, &f, &t, &out, nullptr);
            EXPECT_LT(out.m_absPosReal.m_index, 16u);
            KX::calcCurrentPlaybackValuesFromParentDeltaSyncEventPosAdjSpace(&track, &own, &own, true, &f, &t, &out,
                                                                             nullptr);
            EXPECT_LT(out.m_absPosReal.m_index, 16u);
            EXPECT_LT(out.m_absPosAdj.m_index, 16u);
        }
    }
}

KX::AttribDataSampledEvents* createSampledEvents(QVP::HeapAllocator& heap, uint32_t discrete, uint32_t curve)
{
    QVP::Memory::init();
    return KX::AttribDataSampledEvents::create(&heap, discrete, curve, 1);
}

// The heap is declared before the pointer because members are constructed in that order and the
// constructor allocates from it. The destructor body runs before the heap member is destroyed, so
// the block goes back to a live heap.
struct SampledEvents {
    QVP::HeapAllocator heap;
    KX::AttribDataSampledEvents* a;
    SampledEvents(uint32_t discrete, uint32_t curve) : a(createSampledEvents(heap, discrete, curve)) {}
    ~SampledEvents() { heap.memFree(a); }
};

TEST(MirrorSampledEvents, RewritesIdentifiersThroughThePairs)
{
    SampledEvents src(2, 2), dst(2, 2);
    ASSERT_TRUE(src.a && dst.a);
    // The track user data, 100 and 101, matches no pair below: the new value is looked up from the
    // runtime id, here 7 and 8, and replaces it.
    src.a->getDiscreteBuffer()->getEvent(0) = {7, 100, 5, 0.25f};
    src.a->getDiscreteBuffer()->getEvent(1) = {8, 101, 9, 0.75f};
    KX::SampledCurveEventsBuffer* curves = src.a->getCurveBuffer();
    ASSERT_TRUE(curves->addSample({7, 100, 9, 0.5f, 1.0f}));

    // Empty lists: only the track user data changes, to the runtime id.
    ASSERT_TRUE(KX::subTaskMirrorSampledEvents(src.a, dst.a, nullptr, 0, nullptr, 0));
    const KX::TriggeredDiscreteEvent& d0 = dst.a->getDiscreteBuffer()->getEvent(0);
    EXPECT_EQ(d0.m_sourceTrackRuntimeID, 7u);
    EXPECT_EQ(d0.m_sourceTrackUserData, 7u);
    EXPECT_EQ(d0.m_sourceEventUserData, 5u);
    EXPECT_FLOAT_EQ(d0.m_blendWeight, 0.25f);
    EXPECT_EQ(dst.a->getCurveBuffer()->getNumSamples(), 1u);
    EXPECT_FLOAT_EQ(dst.a->getCurveBuffer()->getSample(0).m_value, 0.5f);

    // (5, 9) swaps both ways; the first pair holding a value wins.
    const KX::MirrorIdPair events[] = {{5, 9}, {9, 11}};
    const KX::MirrorIdPair tracks[] = {{8, 7}};
    // Track ids 7 and 8 change places through {8, 7}, which matches from either side. Event id 5
    // becomes 9, and 9 becomes 5 through the first pair, so {9, 11} has no effect.
    ASSERT_TRUE(KX::subTaskMirrorSampledEvents(src.a, dst.a, tracks, 1, events, 2));
    EXPECT_EQ(dst.a->getDiscreteBuffer()->getEvent(0).m_sourceEventUserData, 9u);
    EXPECT_EQ(dst.a->getDiscreteBuffer()->getEvent(1).m_sourceEventUserData, 5u);
    EXPECT_EQ(dst.a->getDiscreteBuffer()->getEvent(0).m_sourceTrackUserData, 8u);
    EXPECT_EQ(dst.a->getDiscreteBuffer()->getEvent(1).m_sourceTrackUserData, 7u);
    // The sample held 9 after the first call; had the second call appended its samples, this one
    // would still hold 9.
    EXPECT_EQ(dst.a->getCurveBuffer()->getSample(0).m_sourceEventUserData, 5u);

    // In place.
    ASSERT_TRUE(KX::subTaskMirrorSampledEvents(src.a, src.a, tracks, 1, events, 2));
    // An identifier is rewritten once: applying the pair again would take 9 back to 5.
    EXPECT_EQ(src.a->getDiscreteBuffer()->getEvent(0).m_sourceEventUserData, 9u);
}

TEST(MirrorSampledEvents, RefusesADestinationWithoutRoom)
{
    // Each destination lacks one kind of room only: small has a single discrete event for the
    // source's two, and fewSamples has no space for the one curve sample.
    SampledEvents src(2, 2), small(1, 2), fewSamples(2, 0);
    ASSERT_TRUE(src.a && small.a && fewSamples.a);
    src.a->getDiscreteBuffer()->getEvent(0) = {7, 100, 5, 0.25f};
    ASSERT_TRUE(src.a->getCurveBuffer()->addSample({7, 100, 9, 0.5f, 1.0f}));
    small.a->getDiscreteBuffer()->getEvent(0) = {1, 2, 3, 4.0f};
    EXPECT_FALSE(KX::subTaskMirrorSampledEvents(src.a, small.a, nullptr, 0, nullptr, 0));
    // The old event and the empty curve buffer show that a refusal comes before anything is
    // written, although the curve sample alone would have fitted.
    EXPECT_EQ(small.a->getDiscreteBuffer()->getEvent(0).m_sourceTrackRuntimeID, 1u);
    EXPECT_EQ(small.a->getCurveBuffer()->getNumSamples(), 0u);
    EXPECT_FALSE(KX::subTaskMirrorSampledEvents(src.a, fewSamples.a, nullptr, 0, nullptr, 0));
    EXPECT_FALSE(KX::subTaskMirrorSampledEvents(nullptr, src.a, nullptr, 0, nullptr, 0));
}

} // namespace

} // namespace playback_values_test
