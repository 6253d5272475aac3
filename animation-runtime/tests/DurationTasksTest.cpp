// Duration-event tasks run by id: sets made from a clip's stored tracks,
// blended with their weight clamped and their pool grown past the
// estimate, mirrored as packed copies, referenced across lifespans, and
// sampled next to sampled, combined and mirrored events with the local
// buffer's bound.
#include "KxTaskFixture.h"
#include "kxAttribDataMirroredAnimMapping.h"
#include "kxDurationEventBlend.h"
#include "kxDurationEventTasks.h"
#include "kxEventTasks.h"
#include "kxReferenceTasks.h"

#include <gtest/gtest.h>

namespace duration_tasks_test {

namespace {

using namespace KX;
using DurationSet = AttribDataDurationEventTrackSet;
using Mapping = AttribDataMirroredAnimMapping;

// Every test builds its sets by running real tasks through the fixture's runById, then checks the
// attribute data that the task left in its output parameter. All of them share mSync, so results
// that are compared with each other are measured against the same sync events.
class DurationTasksTest : public kxtest::TaskFixture {
protected:
    void SetUp() override
    {
        TaskFixture::SetUp();
        // Four sync events spaced a quarter of the clip apart. Each test gets a fresh fixture
        // object, so this runs again before every one of them.
        mSync = syncTrack({0.0f, 0.25f, 0.5f, 0.75f}, 1.0f);
    }
    // Task 14 over the registered tracks ids.
    DurationSet* fromSource(const std::vector<int32_t>& ids, const std::vector<uint32_t>& runtimeIDs,
                            uint16_t lifespan = 0)
    {
        // Tasks find their parameters by position, so the order here is part of the contract. The
        // output comes first, which is why the set is read back from p[0].
        Params p = {out(ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET, lifespan),
                    in(trackSet<AttribDataSourceDurationEventTrackSet>(ids, runtimeIDs)),
                    in(boolean(true)),
                    in(boolean(false)),
                    in(clipInfo(0, 1, 1)),
                    in(mSync)};
        // EXPECT is used because gtest's ASSERT macros return from a void function, and this
        // helper returns a pointer.
        EXPECT_EQ(runById(14, p), 1u);
        return result<DurationSet>(p[0]);
    }
    // Runs blend task 31. The entries of extra go after the operation in order: first the loop
    // flag, then the sync event offset. With extra empty, the task has to behave as if they were
    // true and 0, which the clamping test relies on.
    DurationSet* blend(DurationSet* a, DurationSet* b, float weight, uint32_t op, std::vector<AttribData*> extra = {})
    {
        Params p = {
            out(ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET), in(a), in(b), in(mSync), in(real(weight)), in(uint(op))};
        for (AttribData* x : extra)
            p.push_back(in(x));
        EXPECT_EQ(runById(31, p), 1u);
        return result<DurationSet>(p[0]);
    }
    // Flattens a set to one row per event so that two sets can be compared with ==. The columns
    // are track runtime id, event user data, start, duration and weight, with start and duration
    // in sync event space; column 2 is thus the start. A track without events adds no row, so
    // equal results say nothing about empty tracks. The ids survive the conversion to float
    // exactly because the tests keep them small.
    static std::vector<std::vector<float>> events(const DurationSet* s)
    {
        std::vector<std::vector<float>> v;
        const EventTrackDurationSet* set = s->getSet();
        for (uint32_t i = 0; i < set->getNumTracks(); ++i) {
            const EventTrackDuration* t = set->getTrack(i);
            // Events form a linked list that is followed through their track, so rows come in list
            // order, not in pool order.
            for (const EventDuration* e = t->getHead(); e; e = t->getNext(e))
                v.push_back({float(t->m_runtimeID), float(e->m_userData), e->m_syncEventSpaceStartPoint,
                             e->m_syncEventSpaceDuration, e->m_weight});
        }
        return v;
    }

    AttribDataSyncEventTrack* mSync = nullptr;
};

TEST_F(DurationTasksTest, ASetHoldsEveryStoredTrackEvenAnEmptyOne)
{
    registerTrack(800, Manager::kAsset_EventTrackDuration, 41, {{0.1f, 0.2f, 1}, {0.4f, 0.1f, 2}, {0.7f, 0.2f, 3}});
    registerTrack(801, Manager::kAsset_EventTrackDuration, 42, {});
    DurationSet* s = fromSource({800, 801}, {5, 6});
    const EventTrackDurationSet* set = s->getSet();
    ASSERT_EQ(set->getNumTracks(), 2u);
    // The pool is sized for the events of all tracks together: 3 from the first track and 0 from
    // the second.
    EXPECT_EQ(set->getPool()->m_numEventsMax, 3u);
    EXPECT_EQ(set->getTrack(0)->m_numEvents, 3u);
    EXPECT_EQ(set->getTrack(1)->m_numEvents, 0u);
    EXPECT_EQ(set->getTrack(1)->m_runtimeID, 6u);
    EXPECT_EQ(set->getTrack(1)->m_userData, 42u);

    // Task 15 takes nothing but an output and yields a valid set with no tracks.
    Params empty = {out(ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET)};
    ASSERT_EQ(runById(15, empty), 1u);
    EXPECT_EQ(result<DurationSet>(empty[0])->getSet()->getNumTracks(), 0u);
}

TEST_F(DurationTasksTest, BlendClampsItsWeightAndReadsOptionalParameters)
{
    registerTrack(810, Manager::kAsset_EventTrackDuration, 1, {{0.1f, 0.2f, 1}});
    registerTrack(811, Manager::kAsset_EventTrackDuration, 1, {{0.3f, 0.4f, 1}});
    DurationSet* a = fromSource({810}, {5});
    DurationSet* b = fromSource({811}, {5});
    // Computes the expected rows by calling the blend function without the task. The weight is
    // passed on as given, so callers hand in the value the task should have clamped to: 1.0 for
    // 1.7, and 0.0 for -0.2.
    auto direct = [&](float w, bool loop, uint32_t offset) {
        DurationBlendSettings s;
        s.weight = w;
        s.matchingOp = EventTrackDuration::kSameUserData;
        s.loop = loop;
        s.offset = offset;
        return events(
            createBlendedDurationEventTrackSet(heap(), 0, a->getSet(), b->getSet(), &mSync->m_syncEventTrack, s));
    };
    EXPECT_EQ(events(blend(a, b, 1.7f, EventTrackDuration::kSameUserData)), direct(1.0f, true, 0));
    EXPECT_EQ(events(blend(a, b, -0.2f, EventTrackDuration::kSameUserData)), direct(0.0f, true, 0));
    // One extra parameter sets only the loop flag, so the offset must stay 0. The next check adds
    // the second one.
    EXPECT_EQ(events(blend(a, b, 0.5f, EventTrackDuration::kSameUserData, {boolean(false)})), direct(0.5f, false, 0));
    EXPECT_EQ(events(blend(a, b, 0.5f, EventTrackDuration::kSameUserData, {boolean(true), uint(1)})),
              direct(0.5f, true, 1));
    // The offset shifts a track of the second set that found no partner.
    DurationSet* other = fromSource({811}, {6});
    // Runtime id 6 has no counterpart in a, whose only track has id 5, so the event of other
    // passes through unpaired. The two blends differ in nothing but the offset of 1.
    const std::vector<std::vector<float>> shifted =
        events(blend(a, other, 0.5f, EventTrackDuration::kSameUserData, {boolean(true), uint(1)}));
    const std::vector<std::vector<float>> unshifted =
        events(blend(a, other, 0.5f, EventTrackDuration::kSameUserData, {boolean(true)}));
    ASSERT_EQ(shifted.size(), unshifted.size());
    EXPECT_NE(shifted.back()[2], unshifted.back()[2]) << "the offset is read";
}

TEST_F(DurationTasksTest, ABlendThatOutgrowsItsEstimateGrowsItsPool)
{
    // Ten events of each set with one user data: the search rule pairs
    // every event of the first with every one of the second, 100 outputs
    // where the estimate allows far fewer.
    std::vector<kxtest::EventWords> ten;
    // The events start at 0.0, 0.1 and so on up to 0.9 and last 0.05 each, so no two of one track
    // overlap. Only the shared user data 7 makes them all match, giving 10 x 10 = 100 pairs.
    for (uint32_t i = 0; i < 10; ++i)
        ten.push_back({0.1f * float(i), 0.05f, 7});
    registerTrack(820, Manager::kAsset_EventTrackDuration, 1, ten);
    registerTrack(821, Manager::kAsset_EventTrackDuration, 1, ten);
    DurationSet* a = fromSource({820}, {5});
    DurationSet* b = fromSource({821}, {5});
    uint32_t estTracks = 0, estEvents = 0;
    EventTrackDurationSet::estimateBlendRequirements(a->getSet(), b->getSet(), 4, estTracks, estEvents);
    DurationSet* s = blend(a, b, 0.5f, EventTrackDuration::kSameUserData);
    const uint32_t made = s->getSet()->countListedEvents();
    EXPECT_EQ(made, 100u);
    EXPECT_LE(made, s->getSet()->getPool()->m_numEventsMax);
    EXPECT_LE(s->getSet()->getPool()->m_numEventsUsed, s->getSet()->getPool()->m_numEventsMax);
    // A pool held to the estimate could not have supplied this many events, so passing here
    // together with the two bounds above shows that the pool grew.
    EXPECT_GT(s->getSet()->getPool()->m_numEventsUsed, estEvents) << "more than the estimate was needed";
}

TEST_F(DurationTasksTest, MirroringAndReferencesMakePackedCopies)
{
    registerTrack(830, Manager::kAsset_EventTrackDuration, 3, {{0.1f, 0.2f, 1}});
    registerTrack(831, Manager::kAsset_EventTrackDuration, 8, {{0.5f, 0.2f, 2}});
    registerTrack(832, Manager::kAsset_EventTrackDuration, 4, {{0.5f, 0.2f, 2}});
    DurationSet* in0 = fromSource({830, 831, 832}, {5, 9, 13});
    Mapping* m = Mapping::create(heap(), 0, 1, 1, 0);
    // A pair swaps in both directions: runtime id 5 becomes 9 and 9 becomes 5, while 13 is in no
    // pair and stays. The event pair below acts on track user data in the same way, so 3, 8, 4
    // turn into 4, 8, 3.
    m->m_trackIDMappings.get(m)[0] = {5, 9};
    m->m_eventIDMappings.get(m)[0] = {3, 4};
    // Here the input comes first and the output second, so the result is read from p[1].
    Params p = {in(in0), out(ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET), in(m)};
    ASSERT_EQ(runById(62, p), 1u);
    DurationSet* mirrored = result<DurationSet>(p[1]);
    ASSERT_NE(mirrored, in0);
    const uint32_t runtime[3] = {9, 5, 13};
    const uint32_t user[3] = {4, 8, 3};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mirrored->getSet()->getTrack(i)->m_runtimeID, runtime[i]) << i;
        EXPECT_EQ(mirrored->getSet()->getTrack(i)->m_userData, user[i]) << i;
    }
    EXPECT_EQ(mirrored->getSet()->getTrack(0)->getHead()->m_userData, 1u) << "events keep their own user data";
    EXPECT_EQ(in0->getSet()->getTrack(0)->m_runtimeID, 5u) << "the input is left alone";
    // Mirroring changes ids but not the number of tracks or events, so the copy needs exactly the
    // packed size computed for the input.
    EXPECT_EQ(p[1].m_attribDataHandle.m_format, in0->getPackedInstanceMemoryRequirements());

    // A temporary set whose reference must persist is copied, packed, into
    // persistent memory; otherwise the reference is the set itself.
    const uint32_t refId = CoreTaskIDs::getCreateReferenceToInputTaskID(ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET);
    // in0 was made with lifespan 0 and the reference asks for 2; that difference is what forces
    // the copy.
    Params keep = {in(in0), out(ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET, 2)};
    ASSERT_EQ(runById(refId, keep), 1u);
    DurationSet* copy = result<DurationSet>(keep[1]);
    EXPECT_NE(copy, in0);
    EXPECT_EQ(copy->m_allocator, mDispatcher->getPersistentMemoryAllocator());
    EXPECT_EQ(events(copy), events(in0));
    Params share = {in(in0), out(ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET, 0)};
    ASSERT_EQ(runById(refId, share), 1u);
    EXPECT_EQ(share[1].m_attribDataHandle.m_attribData, in0);
}

TEST_F(DurationTasksTest, DurationEventsAreSampledWithTheOtherEvents)
{
    // Stored out of start order on purpose: the event at 0.6 comes before the one at 0.1, so the
    // order of the samples checked below shows that they follow start time.
    registerTrack(840, Manager::kAsset_EventTrackDuration, 0, {{0.6f, 0.3f, 1}, {0.1f, 0.1f, 2}});
    registerTrack(841, Manager::kAsset_EventTrackDiscrete, 0, {{0.7f, 0.0f, 5}});
    DurationSet* set = fromSource({840}, {3});
    auto* discrete = trackSet<AttribDataSourceDiscreteEventTrackSet>({841}, {4});
    // Backwards from 0.2 to 0.25 over the whole clip: the discrete search
    // runs from 0.8 down to 0.75, and the duration events are sampled at
    // 0.75 (inside the event from 0.6 to 0.9).
    Params p = {out(ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER),
                in(set),
                in(discrete),
                none(),
                in(fractionPos(0.2f, 0.25f, 0.05f)),
                in(clipInfo(0, 1, 1)),
                in(boolean(true)),
                in(boolean(true)),
                in(mSync)};
    ASSERT_EQ(runById(13, p), 1u);
    AttribDataSampledEvents* s = result<AttribDataSampledEvents>(p[0]);
    EXPECT_EQ(s->getDiscreteBuffer()->getNumTriggeredEvents(), 0u) << "0.7 is not between 0.8 and 0.75";
    const SampledCurveEventsBuffer* c = s->getCurveBuffer();
    ASSERT_EQ(c->getNumSamples(), 2u);
    EXPECT_EQ(c->getSample(0).m_sourceEventUserData, 2u) << "events in start order";
    // The event from 0.1 to 0.2 does not contain 0.75, yet it still yields a sample, with value 0.
    // The sample count therefore follows the number of events, not the number of active ones.
    EXPECT_FLOAT_EQ(c->getSample(0).m_value, 0.0f);
    EXPECT_EQ(c->getSample(1).m_sourceTrackRuntimeID, 3u);
    EXPECT_NEAR(c->getSample(1).m_value, 0.5f, 1e-4f) << "half of the event from 0.6 to 0.9 lies ahead of 0.75";

    // Combined: children's samples weighed, duration samples appended at 1.
    Params combine = {out(ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER), in(s),          in(s), in(set), in(mSync),
                      in(fractionPos(0.7f, 0.75f, 0.05f)),        in(real(0.25f))};
    ASSERT_EQ(runById(30, combine), 1u);
    const SampledCurveEventsBuffer* cc = result<AttribDataSampledEvents>(combine[0])->getCurveBuffer();
    // Two samples from each child and two from the set. Samples 0 and 1 weigh 1 - 0.25 = 0.75,
    // samples 2 and 3 weigh 0.25, and the appended 4 and 5 weigh 1.
    ASSERT_EQ(cc->getNumSamples(), 6u);
    EXPECT_FLOAT_EQ(cc->getSample(0).m_blendWeight, 0.75f);
    EXPECT_FLOAT_EQ(cc->getSample(2).m_blendWeight, 0.25f);
    EXPECT_FLOAT_EQ(cc->getSample(5).m_blendWeight, 1.0f);
    // The position is given in forward time here: (0.75 - 0.6) / 0.3 = 0.5.
    EXPECT_NEAR(cc->getSample(5).m_value, 0.5f, 1e-4f);

    // Mirrored: every curve sample at half weight, the child's too.
    Mapping* m = Mapping::create(heap(), 0, 1, 0, 0);
    m->m_eventIDMappings.get(m)[0] = {1, 11};
    Params mirror = {out(ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER),
                     in(s),
                     in(set),
                     in(mSync),
                     in(fractionPos(0.7f, 0.75f, 0.05f)),
                     in(boolean(true)),
                     in(m)};
    ASSERT_EQ(runById(59, mirror), 1u);
    const SampledCurveEventsBuffer* mc = result<AttribDataSampledEvents>(mirror[0])->getCurveBuffer();
    ASSERT_EQ(mc->getNumSamples(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(mc->getSample(i).m_blendWeight, 0.5f) << i;
    // Sample 1 is the child's second one, whose event user data 1 is mapped to 11. The child's
    // samples come first, followed by the two of the duration set.
    EXPECT_EQ(mc->getSample(1).m_sourceEventUserData, 11u);
}

TEST_F(DurationTasksTest, DurationSamplesStopAtTheLocalBuffersBound)
{
    std::vector<kxtest::EventWords> many;
    // User data equals the event's index, so a sample tells which event it came from. The count of
    // 70 has to stay above kMaxSampledDurationEvents, or nothing would be cut off.
    for (uint32_t i = 0; i < 70; ++i)
        many.push_back({0.01f * float(i), 0.005f, i});
    registerTrack(850, Manager::kAsset_EventTrackDuration, 0, many);
    registerTrack(851, Manager::kAsset_EventTrackCurve, 0, {{0.5f, 1.0f, 1}});
    DurationSet* set = fromSource({850}, {1});
    // The set itself keeps all 70 events, so the limit seen below comes from sampling and not from
    // building the set.
    ASSERT_EQ(set->getSet()->countListedEvents(), 70u);
    Params p = {out(ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER),
                in(set),
                none(),
                in(trackSet<AttribDataSourceCurveEventTrackSet>({851}, {2})),
                in(fractionPos(0.1f, 0.2f, 0.1f)),
                in(clipInfo(0, 1, 1)),
                in(boolean(true)),
                in(boolean(false)),
                in(mSync)};
    ASSERT_EQ(runById(13, p), 1u);
    const SampledCurveEventsBuffer* c = result<AttribDataSampledEvents>(p[0])->getCurveBuffer();
    EXPECT_EQ(c->getNumSamples(), 1u + kMaxSampledDurationEvents);
    // The buffer is allocated for the bounded count, not for the 70 events of the set.
    EXPECT_EQ(c->m_capacity, 1u + kMaxSampledDurationEvents);
    // The curve sample takes index 0, so duration event i lands at index i + 1 and the last slot
    // holds event kMaxSampledDurationEvents - 1. The earliest events are kept and the later ones
    // dropped.
    EXPECT_EQ(c->getSample(kMaxSampledDurationEvents).m_sourceEventUserData, kMaxSampledDurationEvents - 1);
}

} // namespace

} // namespace duration_tasks_test
