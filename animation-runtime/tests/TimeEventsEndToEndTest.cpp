// Time and events end to end, frame by frame through the tasks as a
// network runs them: each update's outputs are the next update's
// previous-frame inputs. A looping clip stepped through one pass forwards
// and backwards, a sync-event blend of a four-event and a two-event clip
// through a whole cycle, and a transition's eased weight.
#include "KxTaskFixture.h"
#include "kxCoreTaskIDs.h"
#include "kxTaskQueue.h"
#include "kxTimeTasks.h"

#include <gtest/gtest.h>

#include <map>

namespace time_events_end_to_end_test {

namespace {

using namespace KX;
using SyncPos = AttribDataUpdateSyncEventPlaybackPos;

// The root of the queued frames below: reads what the clip's tasks made.
constexpr uint32_t kRecorderTask = 250;
struct Recorded {
    std::vector<uint32_t> events;
    bool looped = false;
    SyncPos* sync = nullptr;
};
Recorded gRecorded;
uint32_t recordClip(Dispatcher::TaskParameters* p)
{
    const auto* events = static_cast<AttribDataSampledEvents*>(p->m_parameters[0].m_attribDataHandle.m_attribData);
    const TriggeredDiscreteEventsBuffer* d = const_cast<AttribDataSampledEvents*>(events)->getDiscreteBuffer();
    for (uint32_t i = 0; i < d->getNumTriggeredEvents(); ++i)
        gRecorded.events.push_back(d->getEvent(i).m_sourceEventUserData);
    gRecorded.looped = static_cast<AttribDataBool*>(p->m_parameters[1].m_attribDataHandle.m_attribData)->getValue();
    gRecorded.sync = static_cast<SyncPos*>(p->m_parameters[2].m_attribDataHandle.m_attribData);
    return 1;
}

class TimeEventsEndToEnd : public kxtest::TaskFixture {
protected:
    void SetUp() override
    {
        TaskFixture::SetUp();
        // Clip A: four sync markers, and a second track of footsteps between
        // them. Clip B: two uneven sync markers.
        registerTrack(1000, Manager::kAsset_EventTrackDiscrete, 10,
                      {{0.0f, 0.25f, 100}, {0.25f, 0.25f, 101}, {0.5f, 0.25f, 102}, {0.75f, 0.25f, 103}});
        registerTrack(1001, Manager::kAsset_EventTrackDiscrete, 11,
                      {{0.105f, 0.0f, 1}, {0.355f, 0.0f, 2}, {0.605f, 0.0f, 3}, {0.855f, 0.0f, 4}});
        registerTrack(1002, Manager::kAsset_EventTrackDiscrete, 12, {{0.0f, 0.3f, 200}, {0.3f, 0.7f, 201}});
        mClipA = trackSet<AttribDataSourceDiscreteEventTrackSet>({1000, 1001}, {1, 2});
        mClipB = trackSet<AttribDataSourceDiscreteEventTrackSet>({1002}, {3});
    }
    // Task 10: the clip's sync track from its first discrete track.
    AttribDataSyncEventTrack* buildSyncTrack(AttribData* set, float duration)
    {
        Params p = {out(ATTRIB_SEMANTIC_SYNC_EVENT_TRACK), in(set),          in(uint(0)), in(uint(0)),
                    in(clipInfo(0, 1, duration)),          in(boolean(true))};
        EXPECT_EQ(runById(10, p), 1u);
        return result<AttribDataSyncEventTrack>(p[0]);
    }

    void TearDown() override
    {
        EXPECT_TRUE(DispatcherBasic::registerTask(nullptr, nullptr, kRecorderTask, 0));
        TaskFixture::TearDown();
    }

    AttribDataSourceDiscreteEventTrackSet* mClipA = nullptr;
    AttribDataSourceDiscreteEventTrackSet* mClipB = nullptr;
};

TaskParameter met(AttribData* a)
{
    TaskParameter p{};
    p.m_taskParamFlags = TaskParameter::kInput | TaskParameter::kDependencyMet;
    p.m_attribDataHandle.m_attribData = a;
    return p;
}

// One second, 60 steps of 1/60 s from half a frame past the middle: the
// fraction wraps once, between step 29 (0.99) and step 30 (1.008).
TEST_F(TimeEventsEndToEnd, ALoopingClipWrapsOnceAndReportsEachEventOncePerPass)
{
    for (bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "backwards" : "forwards");
        AttribDataSyncEventTrack* track = buildSyncTrack(mClipA, 1.0f);
        ASSERT_EQ(track->m_syncEventTrack.m_numEvents, 4u);
        AttribDataSourceAnimClipInfo* clip = clipInfo(0, 1, 1.0f);
        AttribDataPlaybackPosInit* init = playbackInit(true, 0.5f + 1.0f / 120.0f, 0);
        SyncPos* previous = nullptr;
        std::map<uint32_t, int> seen;
        std::vector<uint32_t> order;
        int loopedAt = -1, loopedCount = 0;
        for (int step = 0; step < 60; ++step) {
            Params t = clipTimeParams(update(false, false, 1.0f / 60.0f), previous, true, backwards, clip, track, init);
            ASSERT_EQ(runById(CoreTaskIDs::TaskAnimSyncEventsUpdateTimePos, t), 1u);
            previous = result<SyncPos>(t[3]);
            auto* fraction = result<AttribDataPlaybackPos>(t[5]);
            if (result<AttribDataBool>(t[6])->getValue()) {
                loopedAt = step;
                ++loopedCount;
            }
            // The clip plays backwards by sampling from its end.
            float expected = 0.5f + (float(step) + 1.5f) / 60.0f;
            if (expected > 1.0f)
                expected -= 1.0f;
            EXPECT_NEAR(result<AttribDataPlaybackPos>(t[4])->m_currentPosReal, backwards ? 1.0f - expected : expected,
                        1e-4f)
                << step;

            Params e = {out(ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER),
                        in(mClipA),
                        none(),
                        in(fraction),
                        in(clip),
                        in(boolean(true)),
                        in(boolean(backwards))};
            ASSERT_EQ(runById(12, e), 1u);
            const TriggeredDiscreteEventsBuffer* events = result<AttribDataSampledEvents>(e[0])->getDiscreteBuffer();
            for (uint32_t i = 0; i < events->getNumTriggeredEvents(); ++i) {
                ++seen[events->getEvent(i).m_sourceEventUserData];
                if (events->getEvent(i).m_sourceTrackRuntimeID == 2)
                    order.push_back(events->getEvent(i).m_sourceEventUserData);
            }
        }
        EXPECT_EQ(loopedCount, 1);
        EXPECT_EQ(loopedAt, 29) << "the step that carries the fraction past 1";
        for (uint32_t user : {1u, 2u, 3u, 4u, 100u, 101u, 102u, 103u})
            EXPECT_EQ(seen[user], 1) << "event " << user;
        EXPECT_EQ(seen.size(), 8u);
        EXPECT_EQ(order, backwards ? std::vector<uint32_t>({2, 1, 4, 3}) : std::vector<uint32_t>({3, 4, 1, 2}));
    }
}

// A clip played once from its start in steps of 1/20 s, with an event on
// every step boundary: the positions gather rounding as they add up, and
// each event must still fall into exactly one step's window.
TEST_F(TimeEventsEndToEnd, EventsOnStepBoundariesAreReportedOnceEach)
{
    std::vector<kxtest::EventWords> boundary;
    for (uint32_t k = 1; k < 20; ++k)
        boundary.push_back({0.05f * float(k), 0.0f, k});
    registerTrack(1003, Manager::kAsset_EventTrackDiscrete, 13, boundary);
    auto* set = trackSet<AttribDataSourceDiscreteEventTrackSet>({1003}, {4});
    AttribDataSyncEventTrack* track = buildSyncTrack(set, 1.0f);
    AttribDataSourceAnimClipInfo* clip = clipInfo(0, 1, 1.0f);
    AttribDataPlaybackPosInit* init = playbackInit(true, 0.0f, 0);
    SyncPos* previous = nullptr;
    std::map<uint32_t, int> seen;
    for (int step = 0; step < 21; ++step) {
        Params t = clipTimeParams(update(false, false, 0.05f), previous, false, false, clip, track, init);
        ASSERT_EQ(runById(CoreTaskIDs::TaskAnimSyncEventsUpdateTimePos, t), 1u);
        previous = result<SyncPos>(t[3]);
        Params e = {out(ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER),
                    in(set),
                    none(),
                    in(result<AttribDataPlaybackPos>(t[5])),
                    in(clip),
                    in(boolean(false)),
                    in(boolean(false))};
        ASSERT_EQ(runById(12, e), 1u);
        const TriggeredDiscreteEventsBuffer* events = result<AttribDataSampledEvents>(e[0])->getDiscreteBuffer();
        for (uint32_t i = 0; i < events->getNumTriggeredEvents(); ++i)
            ++seen[events->getEvent(i).m_sourceEventUserData];
    }
    for (uint32_t k = 1; k < 20; ++k)
        EXPECT_EQ(seen[k], 1) << "the event at " << 0.05f * float(k) << " s";
    EXPECT_EQ(seen.size(), 19u);
}

// The same clip as one queue per frame, as a network queues it: the root
// waits for the clip's events, looped flag and sync position; the event
// sampling waits for the time update's fraction position, and the time
// update for the sync track. The dispatcher runs them in dependency order
// and hands each output on; the sync position persists to the next frame.
TEST_F(TimeEventsEndToEnd, TheClipsTasksRunFromOneQueue)
{
    ASSERT_TRUE(DispatcherBasic::registerTask(recordClip, "recordClip", kRecorderTask, 0));
    gRecorded = Recorded{};
    AttribDataSourceAnimClipInfo* clip = clipInfo(0, 1, 1.0f);
    AttribDataPlaybackPosInit* init = playbackInit(true, 0.5f + 1.0f / 120.0f, 0);
    std::map<uint32_t, int> seen;
    int loopedAt = -1;
    const uint16_t kClip = 2;
    for (uint32_t frame = 1; frame <= 60; ++frame) {
        SCOPED_TRACE(frame);
        SyncPos* previous = gRecorded.sync;
        // A new update forgets the tasks the nodes queued in the last one,
        // as the network's lifespan pass does.
        for (uint16_t node : {uint16_t(1), kClip})
            mNet->getNodeBin(node)->m_numQueuedTasks = 0;
        Task* root = mQueue->createNewRootTaskOnQueue(kRecorderTask, 1, 3, false, false);
        ASSERT_NE(root, nullptr);
        input(root->params()[0], kClip, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER, frame);
        input(root->params()[1], kClip, ATTRIB_SEMANTIC_LOOPED_ON_UPDATE, frame);
        input(root->params()[2], kClip, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, frame);

        Task* time = mQueue->createNewTaskOnQueue(0, kClip, 12, root, &root->params()[1], false, false);
        ASSERT_NE(time, nullptr);
        TaskParameter* t = time->params();
        t[0] = met(update(false, false, 1.0f / 60.0f));
        t[1] = met(previous);
        output(t[2], kClip, ATTRIB_SEMANTIC_TIME_POS, 0, frame);
        output(t[3], kClip, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, 1, frame);
        output(t[4], kClip, ATTRIB_SEMANTIC_ANIM_SAMPLE_POS, 0, frame);
        output(t[5], kClip, ATTRIB_SEMANTIC_FRACTION_POS, 0, frame);
        output(t[6], kClip, ATTRIB_SEMANTIC_LOOPED_ON_UPDATE, 0, frame);
        t[7] = met(boolean(true));
        t[8] = met(boolean(false));
        t[9] = met(clip);
        input(t[10], kClip, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, frame);
        t[11] = met(init);
        // The root's sync position comes from the same task.
        EXPECT_EQ(mQueue->createNewTaskOnQueue(0, kClip, 12, root, &root->params()[2], false, false), nullptr);

        Task* sample = mQueue->createNewTaskOnQueue(12, kClip, 7, root, &root->params()[0], false, false);
        ASSERT_NE(sample, nullptr);
        TaskParameter* e = sample->params();
        output(e[0], kClip, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER, 0, frame);
        e[1] = met(mClipA);
        e[2] = met(nullptr);
        input(e[3], kClip, ATTRIB_SEMANTIC_FRACTION_POS, frame);
        e[4] = met(clip);
        e[5] = met(boolean(true));
        e[6] = met(boolean(false));
        EXPECT_EQ(mQueue->createNewTaskOnQueue(0, kClip, 12, sample, &e[3], false, false), nullptr);

        Task* track = mQueue->createNewTaskOnQueue(10, kClip, 6, time, &t[10], false, false);
        ASSERT_NE(track, nullptr);
        TaskParameter* k = track->params();
        output(k[0], kClip, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, 0, frame);
        k[1] = met(mClipA);
        k[2] = met(uint(0));
        k[3] = met(uint(0));
        k[4] = met(clip);
        k[5] = met(boolean(true));

        ASSERT_EQ(mQueue->failure(), nullptr);
        ASSERT_TRUE(mQueue->initReadyTasks());
        Task* external = nullptr;
        ASSERT_EQ(mDispatcher->execute(mQueue, external), uint32_t(Dispatcher::kQueueFinished));
        ASSERT_EQ(mQueue->failure(), nullptr);
        ASSERT_NE(gRecorded.sync, nullptr);
        ASSERT_NE(gRecorded.sync, previous) << "a fresh position every frame";
        if (gRecorded.looped) {
            EXPECT_EQ(loopedAt, -1) << "looped twice";
            loopedAt = int(frame);
        }
        for (uint32_t user : gRecorded.events)
            ++seen[user];
        gRecorded.events.clear();
    }
    EXPECT_EQ(loopedAt, 30);
    for (uint32_t user : {1u, 2u, 3u, 4u, 100u, 101u, 102u, 103u})
        EXPECT_EQ(seen[user], 1) << "event " << user;
}

// The blend has four events (the larger count); clip B's two events each
// span two of them. Through a whole cycle each child stays on the blend's
// event, modulo its own count, at the blend's fraction within it.
TEST_F(TimeEventsEndToEnd, ABlendOfFourAndTwoEventClipsKeepsItsChildrenInStep)
{
    AttribDataSyncEventTrack* a = buildSyncTrack(mClipA, 1.0f);
    AttribDataSyncEventTrack* b = buildSyncTrack(mClipB, 2.0f);
    Params bt = {out(ATTRIB_SEMANTIC_SYNC_EVENT_TRACK), in(a), in(b), in(uint(0)), in(real(0.5f))};
    ASSERT_EQ(runById(46, bt), 1u);
    AttribDataSyncEventTrack* blended = result<AttribDataSyncEventTrack>(bt[0]);
    ASSERT_EQ(blended->m_syncEventTrack.m_numEvents, 4u);
    EXPECT_FLOAT_EQ(blended->m_syncEventTrack.m_duration, 2.5f) << "1 s and 2 s x 4/2, half way";

    const float dt = 1.0f / 60.0f;
    const int frames = 160; // past the 150 of one 2.5 s cycle
    SyncPos* blendPrev = nullptr;
    SyncPos* childPrev[2] = {nullptr, nullptr};
    AttribDataSyncEventTrack* childTrack[2] = {a, b};
    int childLoops[2] = {0, 0};
    int blendWraps = 0;
    float lastBlendFraction = 0.0f;
    for (int f = 0; f < frames; ++f) {
        Params bp = {in(update(false, false, dt)),
                     out(ATTRIB_SEMANTIC_TIME_POS),
                     out(ATTRIB_SEMANTIC_FRACTION_POS),
                     in(boolean(true)),
                     in(blended),
                     in(blendPrev),
                     out(ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS),
                     out(ATTRIB_SEMANTIC_UPDATE_TIME_POS)};
        ASSERT_EQ(runById(44, bp), 1u);
        blendPrev = result<SyncPos>(bp[6]);
        const float blendFraction = result<AttribDataPlaybackPos>(bp[2])->m_currentPosReal;
        if (f > 0 && blendFraction < lastBlendFraction)
            ++blendWraps;
        lastBlendFraction = blendFraction;
        for (int c = 0; c < 2; ++c) {
            Params cp = {in(blendPrev),
                         out(ATTRIB_SEMANTIC_TIME_POS),
                         in(childPrev[c]),
                         out(ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS),
                         out(ATTRIB_SEMANTIC_ANIM_SAMPLE_POS),
                         out(ATTRIB_SEMANTIC_FRACTION_POS),
                         out(ATTRIB_SEMANTIC_LOOPED_ON_UPDATE),
                         in(boolean(true)),
                         in(boolean(false)),
                         in(clipInfo(0, 1, c == 0 ? 1.0f : 2.0f)),
                         in(childTrack[c])};
            ASSERT_EQ(runById(1, cp), 1u);
            childPrev[c] = result<SyncPos>(cp[3]);
            const uint32_t n = childTrack[c]->m_syncEventTrack.m_numEvents;
            EXPECT_EQ(childPrev[c]->m_absPosReal.m_index, blendPrev->m_absPosReal.m_index % n)
                << "frame " << f << " child " << c;
            EXPECT_NEAR(childPrev[c]->m_absPosReal.m_fraction, blendPrev->m_absPosReal.m_fraction, 1e-5f)
                << "frame " << f << " child " << c;
            childLoops[c] += result<AttribDataBool>(cp[6])->getValue() ? 1 : 0;
        }
    }
    EXPECT_EQ(blendWraps, 1);
    EXPECT_EQ(childLoops[0], 1) << "the four-event clip loops with the blend";
    EXPECT_EQ(childLoops[1], 2) << "the two-event clip loops twice per blend cycle";
}

// A half-second transition stepped by 1/32 s: weight 0.5 at 0.25 s, as the
// eased curve gives it, complete with weight 1 at 0.5 s.
TEST_F(TimeEventsEndToEnd, ATransitionEasesThroughItsDuration)
{
    AttribDataTransitDef* def =
        AttribDataTransitDef::create(heap(), 0.5f, 0, 0.0f, 0.0f, false, 0, false, 0, false, false, 0);
    AttribDataPlaybackPos* previous = nullptr;
    float lastWeight = -1.0f;
    for (int step = 1; step <= 16; ++step) {
        Params p = {in(update(false, false, 1.0f / 32.0f)),
                    out(ATTRIB_SEMANTIC_UPDATE_TIME_POS),
                    out(ATTRIB_SEMANTIC_UPDATE_TIME_POS),
                    in(def),
                    out(ATTRIB_SEMANTIC_CP_FLOAT),
                    in(previous),
                    out(ATTRIB_SEMANTIC_TIME_POS),
                    none(),
                    none(),
                    out(ATTRIB_SEMANTIC_TRANSIT_COMPLETE),
                    out(ATTRIB_SEMANTIC_TRANSIT_REVERSED)};
        ASSERT_EQ(runById(86, p), 1u);
        previous = result<AttribDataPlaybackPos>(p[6]);
        const float w = result<AttribDataFloat>(p[4])->m_value;
        EXPECT_FLOAT_EQ(previous->m_currentPosReal, float(step) / 32.0f);
        EXPECT_GT(w, lastWeight) << step;
        lastWeight = w;
        if (step == 8)
            EXPECT_NEAR(w, 0.5f, 1e-5f);
        EXPECT_EQ(result<AttribDataBool>(p[9])->getValue(), step == 16) << step;
        if (step == 16)
            EXPECT_FLOAT_EQ(w, 1.0f);
    }
}

} // namespace

} // namespace time_events_end_to_end_test
