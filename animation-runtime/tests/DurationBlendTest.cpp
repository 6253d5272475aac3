/*
 * Checks how duration events, spans laid on a ring of sync events, are merged pair by pair, track
 * by track and set by set. Most tests write input tracks by hand in sync-event space and pass them
 * through blendSets, which estimates the room, makes the output set and runs the blend; the events
 * that come out are then compared in list order. Event literals read user data, start, mid point,
 * length, weight, and addTrack takes the runtime id, the user data and the sync event count before
 * them. The last test goes the longer way, from stored clip definitions through conversion, the
 * creating blend function and sampling.
 */
#include "KxDurationFixture.h"

#include "kxDurationEventBlend.h"

#include <set>

namespace duration_blend_test {

namespace {

using KX::EventDuration;
using KX::EventTrackDuration;
using KX::EventTrackDurationSet;
using kxtest::DurationValues;

class DurationBlend : public kxtest::DurationFixture {
protected:
    // The output of a set blend, sized by the estimate.
    EventTrackDurationSet* blendSets(const EventTrackDurationSet* a, const EventTrackDurationSet* b, uint32_t m,
                                     const KX::DurationBlendSettings& s, bool* ok = nullptr)
    {
        // The set blend works on a sync track of m equal events, so m is also the sync event count
        // that tracks of other counts are repeated to fill.
        const KX::EventTrackSync sync = evenTrack(m);
        uint32_t tracks = 0, events = 0;
        EventTrackDurationSet::estimateBlendRequirements(a, b, m, tracks, events);
        // The output gets exactly the estimated room and no spare. A test that passes no ok
        // pointer therefore also checks that the estimate was large enough, because a blend that
        // runs out of tracks or events returns false.
        EventTrackDurationSet* out = makeSet(tracks, events);
        const bool r = out->blend(a, b, &sync, s.weight, s.threshold, s.matchingOp, s.discardUnmatched, s.mode, s.loop,
                                  s.range, s.offset);
        if (ok)
            *ok = r;
        else
            EXPECT_TRUE(r);
        return out;
    }
};

// Leaves the user data and the link at zero, since the merge test looks at the four blended values
// and sets those two fields on the output itself.
EventDuration ev(float start, float mid, float length, float weight)
{
    EventDuration e{};
    e.m_syncEventSpaceStartPoint = start;
    e.m_syncEventSpaceMidPoint = mid;
    e.m_syncEventSpaceDuration = length;
    e.m_weight = weight;
    return e;
}

TEST(DurationEventMerge, MidPointsMoveTheShorterWay)
{
    // The inputs are e0 and e1, n is the length of the ring and w the share of e1.
    struct Case {
        const char* name;
        EventDuration e0, e1;
        float n, w;
        EventDuration want;
    };
    // The mid point is what moves, and the start follows from it as mid minus half the length,
    // wrapped into the ring. In the third case 0.5 to 6 is 5.5 forwards but 2.5 backwards, so half
    // the way is 0.5 - 1.25 = -0.75, or 7.25 on a ring of 8; the length is 1.5 and the start 7.25
    // - 0.75 = 6.5. In the fourth, a quarter of the way from 2 to 3 is 2.25, and the weight goes
    // from 1 to 0.875.
    const Case cases[] = {
        {"7.5 and 0.5 on 8: forwards across the end", ev(7, 7.5f, 1, 1), ev(0, 0.5f, 1, 1), 8, 0.5f, ev(7.5f, 0, 1, 1)},
        {"0 and 4 on 8: both ways equal, forwards", ev(7.5f, 0, 1, 1), ev(3.5f, 4, 1, 1), 8, 0.5f, ev(1.5f, 2, 1, 1)},
        {"backwards below 0", ev(0, 0.5f, 1, 1), ev(5, 6, 2, 0), 8, 0.5f, ev(6.5f, 7.25f, 1.5f, 0.5f)},
        {"length and weight interpolate", ev(1, 2, 2, 1), ev(2, 3, 2, 0.5f), 8, 0.25f, ev(1.25f, 2.25f, 2, 0.875f)},
        {"below 0.0001: the first unchanged", ev(1, 2, 2, 1), ev(4, 5, 2, 0.5f), 8, 0.00005f, ev(1, 2, 2, 1)},
        {"above 0.9999: the second unchanged", ev(1, 2, 2, 1), ev(4, 5, 2, 0.5f), 8, 0.99995f, ev(4, 5, 2, 0.5f)},
    };
    for (const Case& c : cases) {
        // Values no case expects are put in first, so a field the merge failed to write would
        // show. User data and link get marks of their own because the merge has to leave both
        // alone: the caller picks the user data, and the link belongs to the list.
        EventDuration out = ev(-1, -1, -1, -1);
        out.m_userData = 99;
        out.m_next = 12;
        out.blend(&c.e0, &c.e1, c.n, c.w);
        EXPECT_FLOAT_EQ(out.m_syncEventSpaceStartPoint, c.want.m_syncEventSpaceStartPoint) << c.name;
        EXPECT_FLOAT_EQ(out.m_syncEventSpaceMidPoint, c.want.m_syncEventSpaceMidPoint) << c.name;
        EXPECT_FLOAT_EQ(out.m_syncEventSpaceDuration, c.want.m_syncEventSpaceDuration) << c.name;
        EXPECT_FLOAT_EQ(out.m_weight, c.want.m_weight) << c.name;
        EXPECT_EQ(out.m_userData, 99u) << c.name;
        EXPECT_EQ(out.m_next, 12) << c.name;
    }
}

TEST_F(DurationBlend, SharedTrackInSequence)
{
    EventTrackDurationSet* a = makeSet(1, 2);
    addTrack(a, 5, 6, 4, {{1, 0, 0.5f, 1, 1}, {2, 2, 2.5f, 1, 1}});
    EventTrackDurationSet* b = makeSet(1, 1);
    addTrack(b, 5, 6, 4, {{3, 0.5f, 1.5f, 2, 0.5f}});
    KX::DurationBlendSettings s;
    s.matchingOp = EventTrackDuration::kInSequence;
    s.weight = 0.25f;
    EventTrackDurationSet* out = blendSets(a, b, 4, s);
    ASSERT_EQ(out->getNumTracks(), 1u);
    // The first events pair up: the mid point goes a quarter of the way from 0.5 to 1.5, the
    // length from 1 to 2, giving 0.75 and 1.25, and so a start of 0.75 - 0.625 = 0.125. The second
    // event of a has no partner and is kept with its weight unchanged.
    expectValues(*out->getTrack(0), {{1, 0.125f, 0.75f, 1.25f, 0.875f}, {2, 2, 2.5f, 1, 1}}, "weight 0.25");
    EXPECT_EQ(out->getTrack(0)->m_runtimeID, 5u);

    s.weight = 0.5f; // at the threshold: still the first input's user data
    out = blendSets(a, b, 4, s);
    EXPECT_EQ(out->getTrack(0)->getHead()->m_userData, 1u);
    // Just past the threshold the merged event takes its user data from the second input. The
    // choice is a switch, unlike the positions and weights, which change gradually.
    s.weight = 0.51f;
    out = blendSets(a, b, 4, s);
    EXPECT_EQ(out->getTrack(0)->getHead()->m_userData, 3u);
}

// t0 = [A0 (user 1), A1 (user 2)], t1 = [B0 (user 2), B1 (user 1)] on 4 sync
// events: A0 overlaps B0, A1 overlaps B1, the crossed pairs are within range
// 1 and share user data.
TEST_F(DurationBlend, TheTwelveMatchingOperations)
{
    // Here kept is the event count while unmatched events stay, merged the number of those made
    // from a pair, and mergedWhenDiscarding the whole count once unmatched events are dropped. Two
    // merged pairs use up all four inputs and leave 2 events; an operation that finds no pair
    // leaves 4, or none when discarding. Operation 4 merges all four combinations, so each input
    // is used twice.
    struct Case {
        uint32_t op;
        size_t kept, merged, mergedWhenDiscarding;
    };
    const Case cases[] = {
        {0, 4, 0, 0}, {1, 2, 2, 2}, {2, 2, 2, 2}, {3, 2, 2, 2},  {4, 4, 4, 4},  {5, 4, 0, 0},  {6, 4, 0, 0},
        {7, 4, 0, 0}, {8, 2, 2, 2}, {9, 2, 2, 2}, {10, 4, 0, 0}, {11, 2, 2, 2}, {12, 0, 0, 0}, {0xFFFFFFFF, 0, 0, 0},
    };
    // On the ring of 4, A0 covers 0 to 1 and B0 0.25 to 1.25, A1 covers 2 to 3 and B1 2.25 to
    // 3.25. A0 and B1 are 0.75 apart across the end of the ring.
    EventTrackDurationSet* a = makeSet(1, 2);
    addTrack(a, 5, 6, 4, {{1, 0, 0.5f, 1, 1}, {2, 2, 2.5f, 1, 1}});
    EventTrackDurationSet* b = makeSet(1, 2);
    addTrack(b, 5, 6, 4, {{2, 0.25f, 0.75f, 1, 1}, {1, 2.25f, 2.75f, 1, 1}});
    // A merged event is recognised by its start. At weight 0.5 the straight pairs start at 0.125
    // and 2.125 and the crossed ones at 1.125 and 3.125, none of which is an input start. Changing
    // the input positions or the weight must keep these sets apart, or the merged count goes
    // wrong.
    const std::set<float> inputStarts = {0, 2, 0.25f, 2.25f};
    for (const Case& c : cases) {
        for (bool discard : {false, true}) {
            KX::DurationBlendSettings s;
            s.matchingOp = c.op;
            s.weight = 0.5f;
            s.discardUnmatched = discard;
            EventTrackDurationSet* out = blendSets(a, b, 4, s);
            ASSERT_EQ(out->getNumTracks(), 1u);
            size_t merged = 0;
            const auto got = values(*out->getTrack(0));
            for (const DurationValues& v : got)
                merged += inputStarts.count(v.start) ? 0 : 1;
            // Operation 0 passes the events through and does not count them as unmatched, so its
            // four events survive discarding. Values from 12 up, as in the last two cases, give an
            // empty track even when unmatched events are kept.
            const size_t wantTotal = discard ? (c.op == 0 ? 4 : c.mergedWhenDiscarding) : c.kept;
            EXPECT_EQ(got.size(), wantTotal) << "op " << c.op << (discard ? " discarding" : "");
            EXPECT_EQ(merged, c.merged) << "op " << c.op;
            EXPECT_EQ(out->getTrack(0)->m_runtimeID, 5u);
            EXPECT_EQ(out->getTrack(0)->m_numSyncEvents, 4u);
        }
    }
}

TEST_F(DurationBlend, LockStepAgainstSearch)
{
    // One long event of t0 overlaps both events of t1: a search pairs it
    // twice and adds neither event of t1 again.
    EventTrackDurationSet* a = makeSet(1, 1);
    addTrack(a, 5, 6, 4, {{1, 0, 1, 2, 1}});
    EventTrackDurationSet* b = makeSet(1, 2);
    addTrack(b, 5, 6, 4, {{1, 0, 0.5f, 1, 1}, {1, 1, 1.5f, 1, 1}});
    KX::DurationBlendSettings s;
    s.matchingOp = EventTrackDuration::kOnOverlap;
    s.weight = 0.5f;
    // Two pairs, both using the long event, make up this count. The lock-step count below is also
    // 2, but comes from one merged pair and one event left over.
    EXPECT_EQ(blendSets(a, b, 4, s)->getTrack(0)->m_numEvents, 2u);
    // In lock step only the first pair is compared; the second of t1 stays.
    s.matchingOp = EventTrackDuration::kInSequenceOnOverlap;
    EXPECT_EQ(blendSets(a, b, 4, s)->getTrack(0)->m_numEvents, 2u);

    // Only A0 and B1 overlap: lock step forms no pair and keeps all four.
    EventTrackDurationSet* c = makeSet(1, 2);
    addTrack(c, 5, 6, 8, {{1, 0, 0.5f, 1, 1}, {2, 4, 4.5f, 1, 1}});
    EventTrackDurationSet* d = makeSet(1, 2);
    addTrack(d, 5, 6, 8, {{3, 2, 2.5f, 1, 1}, {4, 7.5f, 0, 1, 1}});
    s.matchingOp = EventTrackDuration::kInSequenceOnOverlap;
    // Lock step compares A0 (0 to 1) with B0 (2 to 3), then A1 (4 to 5) with B1 (7.5 to 0.5 across
    // the end), and neither pair overlaps. The inputs come out unchanged, sorted together by
    // start.
    expectValues(*blendSets(c, d, 8, s)->getTrack(0),
                 {{1, 0, 0.5f, 1, 1}, {3, 2, 2.5f, 1, 1}, {2, 4, 4.5f, 1, 1}, {4, 7.5f, 0, 1, 1}}, "lock step");
    s.matchingOp = EventTrackDuration::kOnOverlap;
    EXPECT_EQ(blendSets(c, d, 8, s)->getTrack(0)->m_numEvents, 3u) << "the search finds A0 with B1";
}

TEST_F(DurationBlend, PairModes)
{
    EventTrackDurationSet* a = makeSet(1, 1);
    addTrack(a, 5, 6, 4, {{1, 0, 0.5f, 1, 1}});
    EventTrackDurationSet* b = makeSet(1, 1);
    addTrack(b, 5, 6, 4, {{2, 1, 1.5f, 1, 0.5f}});
    KX::DurationBlendSettings s;
    // The two events touch at 1, where a's ends and b's starts, so they pair by range without
    // sharing any length.
    s.matchingOp = EventTrackDuration::kWithinRange;
    s.mode = EventTrackDuration::kModeCopy;
    s.weight = 0.75f;
    expectValues(*blendSets(a, b, 4, s)->getTrack(0), {{2, 1, 1.5f, 1, 0.5f}}, "copy of the second");
    s.weight = 0.25f;
    expectValues(*blendSets(a, b, 4, s)->getTrack(0), {{1, 0, 0.5f, 1, 1}}, "copy of the first");
    s.mode = 2; // no output, yet both events count as matched
    // Unmatched events are not being discarded here, so had the pair not counted as matched, both
    // inputs would have been added.
    EXPECT_EQ(blendSets(a, b, 4, s)->getTrack(0)->m_numEvents, 0u);
}

TEST_F(DurationBlend, TracksOnlyOneSideHas)
{
    EventTrackDurationSet* a = makeSet(1, 1);
    addTrack(a, 5, 5, 2, {{1, 0.5f, 1, 1, 1}});
    EventTrackDurationSet* b = makeSet(2, 1);
    addTrack(b, 6, 6, 2, {{2, 0.5f, 1, 1, 1}});
    addTrack(b, 7, 7, 2, {});
    KX::DurationBlendSettings s;
    // The offset is counted in sync events and subtracted from the positions of set1's tracks. The
    // event at 0.5 moves to -0.5, which on the looping ring of 4 is 3.5, and its repeat at 2.5
    // moves to 1.5.
    s.offset = 1;
    EventTrackDurationSet* out = blendSets(a, b, 4, s);
    ASSERT_EQ(out->getNumTracks(), 2u) << "the empty track adds none";
    expectValues(*out->getTrack(0), {{1, 0.5f, 1, 1, 1}, {1, 2.5f, 3, 1, 1}}, "set0's, repeated without offset");
    expectValues(*out->getTrack(1), {{2, 1.5f, 2, 1, 1}, {2, 3.5f, 0, 1, 1}}, "set1's, repeated with the offset");
    EXPECT_EQ(out->getTrack(1)->m_runtimeID, 6u);
}

TEST_F(DurationBlend, OffsetOnlyShiftsRepeatedTracks)
{
    EventTrackDurationSet* a = makeSet(1, 1);
    addTrack(a, 1, 1, 4, {});
    EventTrackDurationSet* b = makeSet(2, 2);
    addTrack(b, 1, 1, 4, {{2, 0.5f, 1, 1, 1}});
    addTrack(b, 2, 2, 4, {{3, 0.5f, 1, 1, 1}});
    KX::DurationBlendSettings s;
    // For the unmatched track 0.5 - 3 = -2.5, which wraps to 1.5 on the ring of 4. The shared
    // track already has the output's sync event count, needs no repetition and so keeps its
    // positions.
    s.offset = 3;
    s.matchingOp = EventTrackDuration::kPassThrough;
    EventTrackDurationSet* out = blendSets(a, b, 4, s);
    ASSERT_EQ(out->getNumTracks(), 2u);
    expectValues(*out->getTrack(0), {{2, 0.5f, 1, 1, 1}}, "matched, same count: not shifted");
    expectValues(*out->getTrack(1), {{3, 1.5f, 2, 1, 1}}, "unmatched: shifted by 3");
}

TEST_F(DurationBlend, DifferentSyncEventCounts)
{
    // A shared track whose first input is empty and shorter: the first
    // input's ids, the larger count, the second input's events.
    EventTrackDurationSet* a = makeSet(1, 1);
    addTrack(a, 5, 6, 2, {});
    EventTrackDurationSet* b = makeSet(1, 1);
    addTrack(b, 5, 6, 4, {{3, 0, 0.5f, 1, 1}});
    KX::DurationBlendSettings s;
    s.matchingOp = EventTrackDuration::kInSequence;
    EventTrackDurationSet* out = blendSets(a, b, 4, s);
    ASSERT_EQ(out->getNumTracks(), 1u);
    EXPECT_EQ(out->getTrack(0)->m_numSyncEvents, 4u);
    EXPECT_EQ(out->getTrack(0)->m_runtimeID, 5u);
    expectValues(*out->getTrack(0), {{3, 0, 0.5f, 1, 1}}, "second input unchanged");

    // A clip of four sync events with a clip of two: the shorter one is laid
    // twice over the four, so each of its events meets its partner.
    EventTrackDurationSet* four = makeSet(1, 2);
    addTrack(four, 5, 6, 4, {{1, 0.5f, 1, 1, 1}, {1, 2.5f, 3, 1, 1}});
    EventTrackDurationSet* two = makeSet(1, 1);
    addTrack(two, 5, 6, 2, {{1, 0.75f, 1.25f, 1, 1}});
    s.weight = 0.5f;
    out = blendSets(four, two, 4, s);
    // Laid twice, the shorter track has events at 0.75 and 2.75 with mid points 1.25 and 3.25.
    // Half way from the mid points 1 and 3 these give 1.125 and 3.125, and with length 1 the
    // starts are 0.625 and 2.625.
    expectValues(*out->getTrack(0), {{1, 0.625f, 1.125f, 1, 1}, {1, 2.625f, 3.125f, 1, 1}}, "aligned spans");
    out = blendSets(two, four, 4, s);
    expectValues(*out->getTrack(0), {{1, 0.625f, 1.125f, 1, 1}, {1, 2.625f, 3.125f, 1, 1}}, "either order");
}

TEST_F(DurationBlend, TwoTracksOfSet0ShareOnePartner)
{
    EventTrackDurationSet* a = makeSet(2, 2);
    addTrack(a, 5, 6, 4, {{1, 0, 0.5f, 1, 1}});
    addTrack(a, 5, 6, 4, {{2, 2, 2.5f, 1, 1}});
    EventTrackDurationSet* b = makeSet(1, 1);
    addTrack(b, 5, 6, 4, {{3, 1, 1.5f, 1, 1}});
    KX::DurationBlendSettings s;
    s.matchingOp = EventTrackDuration::kPassThrough;
    EventTrackDurationSet* out = blendSets(a, b, 4, s);
    ASSERT_EQ(out->getNumTracks(), 2u) << "set1's track is matched, not added again";
    // Each of the two tracks holds its own event and a copy of the partner's, so being matched
    // once does not take the partner away from the next track of set0.
    EXPECT_EQ(out->getTrack(0)->m_numEvents, 2u);
    EXPECT_EQ(out->getTrack(1)->m_numEvents, 2u);
}

// More tracks than a fixed array of matched flags would hold.
TEST_F(DurationBlend, AnyNumberOfTracks)
{
    EventTrackDurationSet* a = makeSet(1, 1);
    addTrack(a, 100, 100, 4, {{1, 0, 0.5f, 1, 1}});
    EventTrackDurationSet* b = makeSet(20, 20);
    for (uint32_t i = 0; i < 20; ++i)
        addTrack(b, i == 17 ? 100 : i, i == 17 ? 100 : i, 4, {{i, 1, 1.5f, 1, 1}});
    KX::DurationBlendSettings s;
    s.matchingOp = EventTrackDuration::kPassThrough;
    EventTrackDurationSet* out = blendSets(a, b, 4, s);
    ASSERT_EQ(out->getNumTracks(), 20u);
    EXPECT_EQ(out->getTrack(0)->m_numEvents, 2u) << "set1's 18th track is set0's partner";
    // Output track 0 is the shared one, and set1's other tracks follow in their order. Ids 0 to 16
    // sit one place later, at 1 to 17, while leaving out the partner at index 17 puts ids 18 and
    // 19 back on their own index.
    for (uint32_t i = 1; i < 20; ++i)
        EXPECT_EQ(out->getTrack(i)->m_runtimeID, i <= 17 ? i - 1 : i);

    EventTrackDurationSet* tooFew = makeSet(3, 64);
    const KX::EventTrackSync sync = evenTrack(4);
    // Event room is ample at 64, so the failure comes from the tracks alone. The tracks that fit
    // stay in the set.
    EXPECT_FALSE(tooFew->blend(a, b, &sync, 0.5f, 0.5f, 0, false, 1, true, 1.0f, 0)) << "room for 3 of 20 tracks";
    EXPECT_EQ(tooFew->getNumTracks(), 3u);
}

// Ten events of t0 all overlapping ten of t1 give a hundred pairs, more than
// the estimate allows: the estimated set reports it and the creator grows.
TEST_F(DurationBlend, AShortEstimateGrowsThePool)
{
    EventTrackDurationSet* a = makeSet(1, 10);
    EventTrackDurationSet* b = makeSet(1, 10);
    std::vector<DurationValues> events;
    for (uint32_t i = 0; i < 10; ++i)
        events.push_back({i, 0, 2, 4, 1});
    addTrack(a, 5, 6, 4, events);
    addTrack(b, 5, 6, 4, events);
    KX::DurationBlendSettings s;
    s.matchingOp = EventTrackDuration::kOnOverlap;
    s.weight = 0.5f;
    uint32_t tracks = 0, estimate = 0;
    EventTrackDurationSet::estimateBlendRequirements(a, b, 4, tracks, estimate);
    EXPECT_EQ(tracks, 2u);
    // Each track counts 2 × 10 × (4 ÷ 4 + 1) = 40 events. The estimate adds the tracks of both
    // sets without looking for shared ones, hence two tracks although the blend makes one.
    EXPECT_EQ(estimate, 80u);
    bool ok = true;
    EventTrackDurationSet* estimated = blendSets(a, b, 4, s, &ok);
    EXPECT_FALSE(ok) << "100 pairs in a pool of 80";
    // A blend that runs out still fills its pool to the last event, so a false result comes with a
    // partial set and not an empty one.
    EXPECT_EQ(estimated->getPool()->m_numEventsUsed, 80u);

    const KX::EventTrackSync sync = evenTrack(4);
    KX::AttribDataDurationEventTrackSet* grown = KX::createBlendedDurationEventTrackSet(&mHeap, 1, a, b, &sync, s);
    ASSERT_NE(grown, nullptr);
    mBlocks.push_back(grown);
    ASSERT_EQ(grown->getSet()->getNumTracks(), 1u);
    EXPECT_EQ(grown->getSet()->getTrack(0)->m_numEvents, 100u);
    EXPECT_EQ(grown->m_refCount, 1u);
}

TEST_F(DurationBlend, EstimateFormula)
{
    struct Case {
        uint32_t events, k, m, want;
    };
    // 2 × events × (m ÷ k + 1) per track.
    const Case cases[] = {{3, 4, 4, 12}, {3, 2, 5, 18}, {1, 16, 4, 2}, {2, 0, 4, 20}};
    // The division drops the remainder: with k 2 and m 5 it is 2 × 3 × (2 + 1) = 18, and with k 16
    // and m 4 it is 2 × 1 × (0 + 1) = 2. A k of 0 counts like 1, giving 2 × 2 × 5 = 20. The
    // missing second set adds nothing.
    for (const Case& c : cases) {
        EventTrackDurationSet* set = makeSet(1, c.events);
        addTrack(set, 1, 1, c.k, std::vector<DurationValues>(c.events, {0, 0, 0.5f, 1, 1}));
        uint32_t tracks = 0, events = 0;
        EventTrackDurationSet::estimateBlendRequirements(set, nullptr, c.m, tracks, events);
        EXPECT_EQ(events, c.want) << c.events << " events, k " << c.k << ", m " << c.m;
    }
}

} // namespace

namespace {

// Holds the bytes of a stored track. The pointer from located points into them, so it is good only
// while the bytes stay where they are, and the bytes must pass locate before the track is read.
struct StoredTrack {
    kxtest::StoredBytes bytes;
    template <typename T> const T* located()
    {
        auto* t = reinterpret_cast<T*>(bytes.data());
        EXPECT_TRUE(t->locate(bytes.size));
        return t;
    }
};

// A clip with n even sync events and a duration event over the first half
// of each.
struct EvenClip {
    StoredTrack syncDef, durationDef;
    KX::EventTrackSync sync{};

    explicit EvenClip(uint32_t n)
    {
        std::vector<kxtest::EventWords> marks, halves;
        for (uint32_t i = 0; i < n; ++i) {
            // User data is i for the sync events and 10 + i for the duration events, which lets
            // the test tell which clip event a blended one came from.
            marks.push_back({float(i) / float(n), 1.0f / float(n), i});
            halves.push_back({float(i) / float(n), 0.5f / float(n), 10 + i});
        }
        syncDef.bytes = kxtest::writeEventTrack(0, marks, "sync");
        durationDef.bytes = kxtest::writeEventTrack(3, halves, "half");
        EXPECT_TRUE(sync.init(0, 1, syncDef.located<KX::EventTrackDefDiscrete>(), true, 0, 1.0f));
    }
};

// A clip of four sync events blended with a clip of two: converted, blended
// and sampled through a whole cycle, each merged event is live exactly over
// the first half of its sync event.
TEST_F(DurationBlend, TwoClipsThroughACycle)
{
    EvenClip four(4), two(2);
    const uint32_t ids[] = {9};
    EventTrackDurationSet* a = makeSet(1, 4);
    const KX::EventTrackDefDuration* defsA[] = {four.durationDef.located<KX::EventTrackDefDuration>()};
    ASSERT_TRUE(a->initFromSourceDef(0, 1, false, 1, defsA, &four.sync, true, ids));
    EventTrackDurationSet* b = makeSet(1, 2);
    const KX::EventTrackDefDuration* defsB[] = {two.durationDef.located<KX::EventTrackDefDuration>()};
    ASSERT_TRUE(b->initFromSourceDef(0, 1, false, 1, defsB, &two.sync, true, ids));
    expectValues(*b->getTrack(0), {{10, 0, 0.25f, 0.5f, 1}, {11, 1, 1.25f, 0.5f, 1}}, "two-event clip");

    KX::EventTrackSync blended{};
    blended.blendClipTracks(&four.sync, &two.sync, 0.5f, 0);
    blended.m_startEventIndex = 0;
    ASSERT_EQ(blended.m_numEvents, 4u);
    KX::DurationBlendSettings s;
    s.matchingOp = EventTrackDuration::kInSequence;
    s.weight = 0.5f;
    // The two-event track is repeated to 10, 11, 10, 11 before pairing. At weight 0.5 the first
    // input's user data still wins, so the result carries 10 to 13, and equal positions on both
    // sides leave the spans as they were.
    KX::AttribDataDurationEventTrackSet* out = KX::createBlendedDurationEventTrackSet(&mHeap, 1, a, b, &blended, s);
    ASSERT_NE(out, nullptr);
    mBlocks.push_back(out);
    const EventTrackDuration& merged = *out->getSet()->getTrack(0);
    expectValues(merged,
                 {{10, 0, 0.25f, 0.5f, 1}, {11, 1, 1.25f, 0.5f, 1}, {12, 2, 2.25f, 0.5f, 1}, {13, 3, 3.25f, 0.5f, 1}},
                 "aligned");

    KX::SampledCurveEventsBuffer* samples = KX::SampledCurveEventsBuffer::create(&mHeap, 64);
    mBlocks.push_back(samples);
    for (int step = 0; step < 60; ++step) {
        // The half step keeps the samples off the event starts, where the value jumps from 0 to 1:
        // steps 14 and 15 fall at 0.967 and 1.033.
        const float f = (float(step) + 0.5f) / 60.0f;
        // Sampling appends, so the count goes back to 0 before each step; the 64 places would
        // otherwise run out after 16 steps of four samples.
        samples->m_numSamples = 0;
        ASSERT_TRUE(out->getSet()->sample(samples, f, &blended, true));
        ASSERT_EQ(samples->getNumSamples(), 4u);
        const float pos = f * 4.0f;
        for (uint32_t e = 0; e < 4; ++e) {
            const float into = pos - float(e);
            // The value falls evenly from 1 at an event's start to 0 at its end. At step 0 the
            // position is 0.033, so event 0 gives 1 - 0.067 = 0.933, and the other three still add
            // a sample of 0.
            const float want = into >= 0.0f && into <= 0.5f ? 1.0f - into / 0.5f : 0.0f;
            EXPECT_NEAR(samples->getSample(e).m_value, want, 1e-4f) << "step " << step << " event " << e;
        }
    }
}

} // namespace

} // namespace duration_blend_test
