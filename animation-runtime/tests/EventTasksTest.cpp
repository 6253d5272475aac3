// Event sampling and mirroring tasks run by id: discrete events over a
// step (looping, backwards, inside a clip's range), the bounds of one
// pass, curve samples, combining by weight, and mirroring of sampled
// events, sync tracks and sync-event positions.
#include "KxTaskFixture.h"
#include "kxAttribDataMirroredAnimMapping.h"
#include "kxEventTasks.h"

#include <gtest/gtest.h>

namespace event_tasks_test {

namespace {

using namespace KX;
using Mapping = AttribDataMirroredAnimMapping;

// Wraps the event sampling task in one call and turns its output into plain lists, so that a test
// states only tracks, positions and expected user data. The other tasks are run by id inside the
// tests, often on the output of sample().
class EventTasksTest : public kxtest::TaskFixture {
protected:
    // Task 12 over one update; its output.
    AttribDataSampledEvents* sample(AttribData* discrete, AttribData* curve, AttribDataPlaybackPos* fraction,
                                    AttribDataSourceAnimClipInfo* clip, bool loop, bool backwards)
    {
        // The task reads its parameters by position, with the output first. Either track set may
        // be null, which the tests use to sample only discrete events or only curves.
        Params p = {out(ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER),
                    in(discrete),
                    in(curve),
                    in(fraction),
                    in(clip),
                    in(boolean(loop)),
                    in(boolean(backwards))};
        EXPECT_EQ(runById(12, p), 1u);
        return result<AttribDataSampledEvents>(p[0]);
    }
    // Flattens the buffer in its own order, track after track, so a comparison with a list checks
    // the order of the events as well as which ones were found.
    static std::vector<uint32_t> userData(AttribDataSampledEvents* s)
    {
        std::vector<uint32_t> v;
        const TriggeredDiscreteEventsBuffer* b = s->getDiscreteBuffer();
        for (uint32_t i = 0; i < b->getNumTriggeredEvents(); ++i)
            v.push_back(b->getEvent(i).m_sourceEventUserData);
        return v;
    }
    // Builds a mapping from pairs of event ids and pairs of track ids. The tables are sized from
    // the two vectors and filled after creation, each reached through the mapping itself.
    Mapping* mapping(std::vector<Mapping::SimpleMapping> events, std::vector<Mapping::SimpleMapping> tracks)
    {
        Mapping* m = Mapping::create(heap(), 0, uint32_t(events.size()), uint32_t(tracks.size()), 0);
        for (size_t i = 0; i < events.size(); ++i)
            m->m_eventIDMappings.get(m)[i] = events[i];
        for (size_t i = 0; i < tracks.size(); ++i)
            m->m_trackIDMappings.get(m)[i] = tracks[i];
        return m;
    }
};

TEST_F(EventTasksTest, DiscreteEventsOverOneStep)
{
    // The 66 is the track's user data, which each sampled event must carry along with the runtime
    // id 9 given in the track set.
    registerTrack(600, Manager::kAsset_EventTrackDiscrete, 66,
                  {{0.05f, 0.0f, 1}, {0.3f, 0.0f, 2}, {0.6f, 0.0f, 3}, {0.8f, 0.0f, 4}});
    auto* set = trackSet<AttribDataSourceDiscreteEventTrackSet>({600}, {9});
    AttribDataSourceAnimClipInfo* full = clipInfo(0, 1, 1);

    // The arguments are the old position, the new position and the step: 0.1 up to the clip's end
    // and 0.1 after it make 0.2. Of the four events only the one at 0.05 lies on that path.
    AttribDataSampledEvents* wrapped = sample(set, nullptr, fractionPos(0.9f, 0.1f, 0.2f), full, true, false);
    EXPECT_EQ(userData(wrapped), std::vector<uint32_t>({1})) << "the event at 0.05 once, across the wrap";
    const TriggeredDiscreteEvent& e = wrapped->getDiscreteBuffer()->getEvent(0);
    EXPECT_EQ(e.m_sourceTrackRuntimeID, 9u);
    EXPECT_EQ(e.m_sourceTrackUserData, 66u);
    EXPECT_FLOAT_EQ(e.m_blendWeight, 1.0f);

    // Backwards, 0.3 to 0.45 is the search from 0.7 down over 0.15.
    EXPECT_EQ(userData(sample(set, nullptr, fractionPos(0.3f, 0.45f, 0.15f), full, true, true)),
              std::vector<uint32_t>({3}));

    // A set made at run time is checked on every access: a curve track or
    // an id nobody registered in a discrete set gives no events.
    registerTrack(602, Manager::kAsset_EventTrackCurve, 0, {{0.05f, 1.0f, 1}});
    // The two unusable ids stand in front of the good one, so the result also shows that sampling
    // goes on to the next track after skipping one.
    auto* wrongKind = trackSet<AttribDataSourceDiscreteEventTrackSet>({602, 4242, 600}, {1, 2, 3});
    EXPECT_EQ(userData(sample(wrongKind, nullptr, fractionPos(0.9f, 0.1f, 0.2f), full, true, false)),
              std::vector<uint32_t>({1}))
        << "only the discrete track 600 reports";

    // A clip over source fractions 0.25 to 0.75: the whole clip holds only
    // the events at 0.3 and 0.6.
    EXPECT_EQ(
        userData(sample(set, nullptr, fractionPos(0.0f, 0.999f, 0.999f), clipInfo(0.25f, 0.75f, 1), false, false)),
        std::vector<uint32_t>({2, 3}));
}

TEST_F(EventTasksTest, OnePassIsBoundedByItsStackArrays)
{
    // 70 events on one track: the first 64 in order.
    std::vector<kxtest::EventWords> many;
    // The last event lies at 0.01 + 0.014 * 69 = 0.976, still inside the sampled range up to
    // 0.999. All 70 are therefore candidates, and only the limit of the pass can cut the list
    // short.
    for (uint32_t i = 0; i < 70; ++i)
        many.push_back({0.01f + 0.014f * float(i), 0.0f, i});
    registerTrack(601, Manager::kAsset_EventTrackDiscrete, 0, many);
    AttribDataSampledEvents* s = sample(trackSet<AttribDataSourceDiscreteEventTrackSet>({601}, {1}), nullptr,
                                        fractionPos(0.0f, 0.999f, 0.999f), clipInfo(0, 1, 1), false, false);
    const std::vector<uint32_t> got = userData(s);
    // Fatal, because the loop below indexes the list up to this count.
    ASSERT_EQ(got.size(), kMaxSampledDiscreteEvents);
    for (uint32_t i = 0; i < kMaxSampledDiscreteEvents; ++i)
        ASSERT_EQ(got[i], i);

    // 30 tracks with one event each: 24 groups, the rest report nothing.
    std::vector<int32_t> ids;
    std::vector<uint32_t> runtime;
    // Each track's event lies inside the step from 0.4 to 0.6, and its user data is 100 plus the
    // track's number, so an entry in the result tells which track it came from.
    for (int32_t t = 0; t < 30; ++t) {
        registerTrack(700 + t, Manager::kAsset_EventTrackDiscrete, 0, {{0.5f, 0.0f, uint32_t(100 + t)}});
        ids.push_back(700 + t);
        runtime.push_back(uint32_t(t));
    }
    AttribDataSampledEvents* g = sample(trackSet<AttribDataSourceDiscreteEventTrackSet>(ids, runtime), nullptr,
                                        fractionPos(0.4f, 0.6f, 0.2f), clipInfo(0, 1, 1), false, false);
    const std::vector<uint32_t> grouped = userData(g);
    ASSERT_EQ(grouped.size(), kMaxSampledEventGroups);
    // The tracks are taken in the order of the set: with 24 groups the last event reported is 100
    // + 24 - 1 = 123, from the track with runtime id 23.
    EXPECT_EQ(grouped.back(), 100u + kMaxSampledEventGroups - 1);
    EXPECT_EQ(g->getDiscreteBuffer()->getEvent(23).m_sourceTrackRuntimeID, 23u);
}

TEST_F(EventTasksTest, CurveTracksGiveOneSampleEachAtTheNewPosition)
{
    registerTrack(610, Manager::kAsset_EventTrackCurve, 5, {{0.5f, 2.0f, 8}});
    // A track without keys still gives a sample, with value 0, so the number of samples equals the
    // number of tracks.
    registerTrack(611, Manager::kAsset_EventTrackCurve, 6, {});
    auto* curves = trackSet<AttribDataSourceCurveEventTrackSet>({610, 611}, {20, 21});
    // The clip's second half: position 0.5 of it is source fraction 0.75.
    AttribDataSampledEvents* s =
        sample(nullptr, curves, fractionPos(0.25f, 0.5f, 0.25f), clipInfo(0.5f, 1.0f, 1), false, false);
    const SampledCurveEventsBuffer* c = s->getCurveBuffer();
    ASSERT_EQ(c->getNumSamples(), 2u);
    // Without a discrete set the output still has a discrete buffer that can be asked for its
    // count; it just holds no events.
    EXPECT_EQ(s->getDiscreteBuffer()->getNumTriggeredEvents(), 0u);
    EXPECT_EQ(c->getSample(0).m_sourceTrackRuntimeID, 20u);
    EXPECT_FLOAT_EQ(c->getSample(0).m_value, 1.0f) << "halfway from the key at 0.5 (2) to the end (0)";
    EXPECT_EQ(c->getSample(1).m_sourceTrackRuntimeID, 21u);
    EXPECT_FLOAT_EQ(c->getSample(1).m_value, 0.0f);
}

TEST_F(EventTasksTest, CombiningWeighsEachChild)
{
    registerTrack(620, Manager::kAsset_EventTrackDiscrete, 0, {{0.5f, 0.0f, 1}});
    // Both events lie inside the step sampled below, so the second child brings two events against
    // the first child's one, and each must get the weight of its side.
    registerTrack(621, Manager::kAsset_EventTrackDiscrete, 0, {{0.5f, 0.0f, 2}, {0.55f, 0.0f, 3}});
    registerTrack(622, Manager::kAsset_EventTrackCurve, 0, {{0.5f, 1.0f, 4}});
    AttribDataSampledEvents* a = sample(trackSet<AttribDataSourceDiscreteEventTrackSet>({620}, {1}),
                                        trackSet<AttribDataSourceCurveEventTrackSet>({622}, {5}),
                                        fractionPos(0.4f, 0.6f, 0.2f), clipInfo(0, 1, 1), false, false);
    AttribDataSampledEvents* b = sample(trackSet<AttribDataSourceDiscreteEventTrackSet>({621}, {2}), nullptr,
                                        fractionPos(0.4f, 0.6f, 0.2f), clipInfo(0, 1, 1), false, false);
    // The weight belongs to the second child: 0.25 for it leaves 1 - 0.25 = 0.75 for the first.
    // Sampled events start with weight 1, so these are also the weights expected in the output.
    Params p = {out(ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER), in(a), in(b), in(real(0.25f))};
    ASSERT_EQ(runById(29, p), 1u);
    AttribDataSampledEvents* c = result<AttribDataSampledEvents>(p[0]);
    // The first child's events come before the second's.
    EXPECT_EQ(userData(c), std::vector<uint32_t>({1, 2, 3}));
    const TriggeredDiscreteEventsBuffer* d = c->getDiscreteBuffer();
    EXPECT_FLOAT_EQ(d->getEvent(0).m_blendWeight, 0.75f);
    EXPECT_FLOAT_EQ(d->getEvent(1).m_blendWeight, 0.25f);
    EXPECT_FLOAT_EQ(d->getEvent(2).m_blendWeight, 0.25f);
    // Only the first child sampled a curve, so its one sample passes through, weighted by 0.75
    // although the other side has nothing to blend with.
    ASSERT_EQ(c->getCurveBuffer()->getNumSamples(), 1u);
    EXPECT_FLOAT_EQ(c->getCurveBuffer()->getSample(0).m_blendWeight, 0.75f);
}

// Halves without events or samples: the output holds the other input's
// events and curve samples, each weighted by its own side, or nothing, in
// either order and for inputs with only events or only curve samples.
TEST_F(EventTasksTest, CombiningWithEmptyHalves)
{
    registerTrack(625, Manager::kAsset_EventTrackDiscrete, 0, {{0.5f, 0.0f, 7}});
    registerTrack(626, Manager::kAsset_EventTrackCurve, 0, {{0.5f, 1.0f, 8}});
    enum Kind { kEmpty, kEvents, kCurves, kBoth };
    // A kind that is left out becomes a null track set, so its half has an empty buffer. The two
    // tracks are registered once and shared by all halves.
    auto make = [&](Kind k) {
        const bool events = k == kEvents || k == kBoth, curves = k == kCurves || k == kBoth;
        return sample(events ? trackSet<AttribDataSourceDiscreteEventTrackSet>({625}, {1}) : nullptr,
                      curves ? trackSet<AttribDataSourceCurveEventTrackSet>({626}, {5}) : nullptr,
                      fractionPos(0.4f, 0.6f, 0.2f), clipInfo(0, 1, 1), false, false);
    };
    // No case gives the same kind to both sides. That is why the output can hold at most one event
    // and one curve sample, and the checks below can expect user data 7 exactly once.
    struct Case {
        Kind first, second;
    } cases[] = {{kBoth, kEmpty},    {kEmpty, kBoth},   {kEmpty, kEmpty}, {kEvents, kCurves},
                 {kCurves, kEvents}, {kEvents, kEmpty}, {kEmpty, kCurves}};
    for (const Case& c : cases) {
        // The kinds print as numbers: 0 for empty, 1 for events, 2 for curves and 3 for both.
        SCOPED_TRACE(testing::Message() << "kinds " << c.first << " and " << c.second);
        Params p = {out(ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER), in(make(c.first)), in(make(c.second)), in(real(0.25f))};
        ASSERT_EQ(runById(29, p), 1u);
        AttribDataSampledEvents* r = result<AttribDataSampledEvents>(p[0]);
        // Tells which side the event came from, and with it the weight to expect. For kEvents with
        // kCurves the event is weighted 0.75 and the curve sample 0.25; for the reverse order the
        // two weights change places.
        const bool firstEvents = c.first == kEvents || c.first == kBoth;
        const bool firstCurves = c.first == kCurves || c.first == kBoth;
        const bool events = firstEvents || c.second == kEvents || c.second == kBoth;
        const bool curves = firstCurves || c.second == kCurves || c.second == kBoth;
        EXPECT_EQ(userData(r), events ? std::vector<uint32_t>({7}) : std::vector<uint32_t>());
        // Fatal on a wrong count, since the sample is read below whenever one is expected.
        ASSERT_EQ(r->getCurveBuffer()->getNumSamples(), curves ? 1u : 0u);
        if (events)
            EXPECT_FLOAT_EQ(r->getDiscreteBuffer()->getEvent(0).m_blendWeight, firstEvents ? 0.75f : 0.25f);
        if (curves)
            EXPECT_FLOAT_EQ(r->getCurveBuffer()->getSample(0).m_blendWeight, firstCurves ? 0.75f : 0.25f);
    }
}

TEST_F(EventTasksTest, MirroringSampledEventsAndSyncTracks)
{
    registerTrack(630, Manager::kAsset_EventTrackDiscrete, 0, {{0.5f, 0.0f, 3}, {0.52f, 0.0f, 5}});
    AttribDataSampledEvents* child = sample(trackSet<AttribDataSourceDiscreteEventTrackSet>({630}, {11}), nullptr,
                                            fractionPos(0.4f, 0.6f, 0.2f), clipInfo(0, 1, 1), false, false);
    // Event ids 3 and 4 form one pair, track ids 11 and 12 another. Event 5 is in no pair and has
    // to come through as it is.
    Mapping* m = mapping({{3, 4}}, {{11, 12}});
    Params p = {out(ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER), in(child), in(m)};
    ASSERT_EQ(runById(58, p), 1u);
    AttribDataSampledEvents* mirrored = result<AttribDataSampledEvents>(p[0]);
    EXPECT_EQ(userData(mirrored), std::vector<uint32_t>({4, 5}));
    EXPECT_EQ(mirrored->getDiscreteBuffer()->getEvent(0).m_sourceTrackRuntimeID, 11u);
    // The pair is found by the runtime id 11, which itself stays, while the partner 12 is written
    // to the track's user data, registered above as 0.
    EXPECT_EQ(mirrored->getDiscreteBuffer()->getEvent(0).m_sourceTrackUserData, 12u);

    // Sync events: 3 and 4 exchange, 5 stays; the offset turns start 2 of
    // four events into 1.
    AttribDataSyncEventTrack* track = syncTrack({0.0f, 0.25f, 0.5f, 0.75f}, 1.0f, 2);
    // Id 3 occurs twice, so each event must be mapped by its own id and not just the first match.
    const uint32_t user[4] = {3, 4, 5, 3};
    for (uint32_t i = 0; i < 4; ++i)
        track->m_syncEventTrack.m_syncEvents[i].m_userData = user[i];
    Params s = {out(ATTRIB_SEMANTIC_SYNC_EVENT_TRACK), in(track), in(m)};
    ASSERT_EQ(runById(60, s), 1u);
    const EventTrackSync& t = result<AttribDataSyncEventTrack>(s[0])->m_syncEventTrack;
    const uint32_t want[4] = {4, 3, 5, 4};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(t.m_syncEvents[i].m_userData, want[i]) << i;
    // Without an offset, mirroring changes only the user data: the start index and the start times
    // stay as they were.
    EXPECT_EQ(t.m_startEventIndex, 2u);
    EXPECT_FLOAT_EQ(t.m_syncEvents[2].m_startTime, 0.5f);

    // Runs on the original track again and not on the mirrored result. Event 0 comes out as 4
    // below, which also shows that the previous task left its input alone: had it swapped in
    // place, this run would have turned 4 back into 3.
    Params o = {out(ATTRIB_SEMANTIC_SYNC_EVENT_TRACK), in(track), in(uint(3)), in(m)};
    ASSERT_EQ(runById(61, o), 1u);
    // The offset is added to the start index around the cycle: (2 + 3) mod 4 = 1.
    EXPECT_EQ(result<AttribDataSyncEventTrack>(o[0])->m_syncEventTrack.m_startEventIndex, 1u);
    EXPECT_EQ(result<AttribDataSyncEventTrack>(o[0])->m_syncEventTrack.m_syncEvents[0].m_userData, 4u);
}

TEST_F(EventTasksTest, MirrorSyncOffsetShiftsTheChild)
{
    AttribDataSyncEventTrack* track = syncTrack({0.0f, 0.25f, 0.5f, 0.75f}, 1.0f);
    // Driven by sync events: parent at event 1.5, offset 2: the child at 3.5.
    AttribDataUpdateSyncEventPlaybackPos* parent =
        AttribDataUpdateSyncEventPlaybackPos::create(heap(), true, {1, 0.5f}, {1, 0.5f}, {0, 0.0f}, 0);
    // The results are read back by their place in this list: 5 is the child's sync event position
    // and 6 its update in time. The empty fifth slot is for the previous sync position, which a
    // first update does not have.
    Params p = {in(parent),
                out(ATTRIB_SEMANTIC_TIME_POS),
                out(ATTRIB_SEMANTIC_FRACTION_POS),
                in(track),
                none(),
                out(ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS),
                out(ATTRIB_SEMANTIC_UPDATE_TIME_POS),
                in(uint(2))};
    ASSERT_EQ(runById(63, p), 1u);
    const auto* sync = result<AttribDataUpdateSyncEventPlaybackPos>(p[5]);
    EXPECT_EQ(sync->m_absPosReal.m_index, 3u);
    EXPECT_FLOAT_EQ(sync->m_absPosReal.m_fraction, 0.5f);
    const auto* child = result<AttribDataUpdatePlaybackPos>(p[6]);
    EXPECT_TRUE(child->m_isAbs && child->m_isFraction);
    // Event 3 starts at 0.75 and is 0.25 long, so halfway through it is 0.75 + 0.125 = 0.875.
    EXPECT_FLOAT_EQ(child->m_value, 0.875f);

    // An offset past the cycle wraps (6 = 2 around four events).
    Params wrap = {in(parent),
                   out(ATTRIB_SEMANTIC_TIME_POS),
                   out(ATTRIB_SEMANTIC_FRACTION_POS),
                   in(track),
                   none(),
                   out(ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS),
                   out(ATTRIB_SEMANTIC_UPDATE_TIME_POS),
                   in(uint(6))};
    ASSERT_EQ(runById(63, wrap), 1u);
    EXPECT_FLOAT_EQ(result<AttribDataUpdatePlaybackPos>(wrap[6])->m_value, 0.875f);

    // Driven by time: an absolute fraction 0.125 with offset 1 places the
    // child at 0.375; the node itself stays at 0.125.
    Params t = {in(update(true, true, 0.125f)),
                out(ATTRIB_SEMANTIC_TIME_POS),
                out(ATTRIB_SEMANTIC_FRACTION_POS),
                in(track),
                none(),
                out(ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS),
                out(ATTRIB_SEMANTIC_UPDATE_TIME_POS),
                in(uint(1))};
    ASSERT_EQ(runById(64, t), 1u);
    // Fraction 0.125 is halfway through event 0; one event further is halfway through event 1, at
    // 0.25 + 0.125 = 0.375.
    EXPECT_FLOAT_EQ(result<AttribDataUpdatePlaybackPos>(t[6])->m_value, 0.375f);
    EXPECT_FLOAT_EQ(result<AttribDataPlaybackPos>(t[2])->m_currentPosReal, 0.125f);
    // A step passes on unchanged.
    const auto* previous = result<AttribDataUpdateSyncEventPlaybackPos>(t[5]);
    // The second argument is false here, which makes 0.25 a step and not a position to jump to.
    Params step = {in(update(true, false, 0.25f)),
                   out(ATTRIB_SEMANTIC_TIME_POS),
                   out(ATTRIB_SEMANTIC_FRACTION_POS),
                   in(track),
                   in(previous),
                   out(ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS),
                   out(ATTRIB_SEMANTIC_UPDATE_TIME_POS),
                   in(uint(1))};
    ASSERT_EQ(runById(64, step), 1u);
    EXPECT_FALSE(result<AttribDataUpdatePlaybackPos>(step[6])->m_isAbs);
    EXPECT_FLOAT_EQ(result<AttribDataUpdatePlaybackPos>(step[6])->m_value, 0.25f);
    // The node moves on from the position of the previous run, 0.125 + 0.25 = 0.375, without the
    // offset of the child.
    EXPECT_FLOAT_EQ(result<AttribDataPlaybackPos>(step[2])->m_currentPosReal, 0.375f);
}

} // namespace

} // namespace event_tasks_test
