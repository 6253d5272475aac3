// Time and playback tasks run by id: a clip node's first update and its
// looped flag, the sample position of a clip played backwards, the time
// operators, sync-track building, blending and scaling, and transitions
// with their start points, eased weight and completion.
#include "KxTaskFixture.h"
#include "kxCoreTaskIDs.h"
#include "kxNetworkRestorePoint.h"
#include "kxNodeBin.h"
#include "kxTimeTasks.h"

#include <gtest/gtest.h>

namespace time_tasks_test {

namespace {

using namespace KX;

// Adds one helper to the shared task fixture. The tests have a common pattern: fill a parameter
// list in the order the task expects, run the task by its id, then read the outputs back by slot
// index. The slot numbers are therefore part of each task's contract, and adding or moving a
// parameter means renumbering the reads below it.
class TimeTasksTest : public kxtest::TaskFixture {
protected:
    // Builds an absolute position whose delta part is zero. It serves both as a clip's previous
    // position and as a parent's placement, so adjusted and real positions are given separately.
    AttribDataUpdateSyncEventPlaybackPos* syncPos(SyncEventPos adj, SyncEventPos real)
    {
        return AttribDataUpdateSyncEventPlaybackPos::create(heap(), true, adj, real, {0, 0.0f}, 0);
    }
};

// With no previous position, the task has to take its start from the playback init, which is
// either an event position or a fraction of the clip.
TEST_F(TimeTasksTest, AClipsFirstUpdateStartsFromItsPlaybackInit)
{
    // Four even events make the conversion easy to follow: 2.25 means event 2, a quarter of the
    // way through, so 0.5 + 0.25 * 0.25 = 0.5625 of the clip.
    AttribDataSyncEventTrack* track = syncTrack({0.0f, 0.25f, 0.5f, 0.75f}, 1.0f);
    Params p = clipTimeParams(update(false, false, 0.0f), nullptr, true, false, clipInfo(0, 1, 1), track,
                              playbackInit(false, 2.25f, 0));
    // ASSERT rather than EXPECT, because the lines after it dereference outputs that a failed task
    // may not have made.
    ASSERT_EQ(runById(CoreTaskIDs::TaskAnimSyncEventsUpdateTimePos, p), 1u);
    const auto* fraction = result<AttribDataPlaybackPos>(p[5]);
    const auto* sync = result<AttribDataUpdateSyncEventPlaybackPos>(p[3]);
    EXPECT_FLOAT_EQ(fraction->m_previousPosAdj, 0.5625f) << "adjusted event 2, fraction 0.25";
    EXPECT_FLOAT_EQ(fraction->m_currentPosAdj, 0.5625f) << "a step of nothing stays there";
    EXPECT_EQ(sync->m_absPosAdj.m_index, 2u);
    EXPECT_FLOAT_EQ(sync->m_absPosAdj.m_fraction, 0.25f);
    // The incoming update was a delta, and starting from the init does not turn the outgoing
    // position into an absolute one.
    EXPECT_FALSE(sync->m_isAbs);

    // The same start given as a fraction of the clip.
    Params f = clipTimeParams(update(false, false, 0.0f), nullptr, true, false, clipInfo(0, 1, 1), track,
                              playbackInit(true, 0.5625f, 0));
    ASSERT_EQ(runById(CoreTaskIDs::TaskAnimSyncEventsUpdateTimePos, f), 1u);
    EXPECT_FLOAT_EQ(result<AttribDataPlaybackPos>(f[5])->m_previousPosAdj, 0.5625f);
}

TEST_F(TimeTasksTest, LoopedOnUpdateIsSetOnlyWhenTheFractionWraps)
{
    // One event spanning a one-second clip makes sync fraction, clip fraction and seconds the same
    // number, so 0.9 + 0.2 = 1.1 can be read directly as a wrap to 0.1.
    AttribDataSyncEventTrack* track = syncTrack({0.0f}, 1.0f);
    const struct {
        float from, step;
        bool looped;
        float to;
    } cases[] = {{0.9f, 0.2f, true, 0.1f}, {0.1f, 0.8f, false, 0.9f}, {0.5f, 0.0f, false, 0.5f}};
    for (const auto& c : cases) {
        AttribDataUpdateSyncEventPlaybackPos* previous = syncPos({0, c.from}, {0, c.from});
        // The init is null here because a previous position is supplied, and that is what the step
        // starts from.
        Params p =
            clipTimeParams(update(false, false, c.step), previous, true, false, clipInfo(0, 1, 1), track, nullptr);
        ASSERT_EQ(runById(CoreTaskIDs::TaskAnimSyncEventsUpdateTimePos, p), 1u);
        EXPECT_EQ(result<AttribDataBool>(p[6])->getValue(), c.looped) << c.from << " + " << c.step;
        EXPECT_NEAR(result<AttribDataPlaybackPos>(p[5])->m_currentPosReal, c.to, 1e-5f);
        // After a wrap the previous position stays at 0.9 while the current one is 0.1. It is not
        // shifted below zero, so previous greater than current is a normal state in a forward
        // update that looped.
        EXPECT_NEAR(result<AttribDataPlaybackPos>(p[5])->m_previousPosReal, c.from, 1e-5f);
    }
}

// A looped flag read within the update only names a flag no later update
// changes; one a host keeps (a lifespan past the update) is made for the
// output and filed, as every kept output is.
TEST_F(TimeTasksTest, EachUpdatesLoopedFlagKeepsItsValue)
{
    AttribDataSyncEventTrack* track = syncTrack({0.0f}, 1.0f);
    // The wanted values alternate between true and false, so a single flag object rewritten by
    // each update would show the wrong value for some earlier case.
    const struct {
        float from, step;
        bool looped;
    } cases[] = {{0.9f, 0.2f, true}, {0.1f, 0.8f, false}, {0.8f, 0.3f, true}, {0.5f, 0.0f, false}};
    for (uint16_t lifespan : {uint16_t(0), uint16_t(1)}) {
        // Pointers are collected, not values: the comparison has to wait until all four updates
        // have run, or a later overwrite would go unnoticed.
        std::vector<const AttribDataBool*> flags;
        for (const auto& c : cases) {
            Params p = clipTimeParams(update(false, false, c.step), syncPos({0, c.from}, {0, c.from}), true, false,
                                      clipInfo(0, 1, 1), track, nullptr);
            // Replaces the looped-flag slot before the run, since the lifespan on the output
            // address decides which of the two kinds of flag the task hands out.
            p[6] = out(ATTRIB_SEMANTIC_LOOPED_ON_UPDATE, lifespan);
            ASSERT_EQ(runById(CoreTaskIDs::TaskAnimSyncEventsUpdateTimePos, p), 1u);
            const auto* flag = result<AttribDataBool>(p[6]);
            ASSERT_NE(flag, nullptr);
            // The handle must describe a full AttribDataBool in both cases, so that code using the
            // handle's size treats a shared flag like any other block.
            EXPECT_EQ(p[6].m_attribDataHandle.m_format.size, AttribDataBool::getMemoryRequirements().size);
            flags.push_back(flag);
            // Lifespan 0 is left out of these checks: such a flag is not made for the output, and
            // the restore-point test below shows its allocator is null.
            if (lifespan != 0) {
                const NodeBinEntry* e = mNet->getAttribDataNodeBinEntry(p[6].m_attribAddress);
                ASSERT_NE(e, nullptr) << "a kept flag is filed";
                EXPECT_EQ(e->m_attribDataHandle.m_attribData, flag);
                EXPECT_NE(flag->m_allocator, nullptr) << "a kept flag is made for the output";
            }
        }
        // The later updates changed no earlier update's flag.
        for (size_t i = 0; i < flags.size(); ++i)
            EXPECT_EQ(flags[i]->getValue(), cases[i].looped) << "lifespan " << lifespan << ", case " << i;
    }
}

// A pass-through that keeps a clip's looped flag (as a state machine's does)
// files the shared flag itself. A restore point saved and applied over it
// must hand the network data that outlives the point's release.
TEST_F(TimeTasksTest, AKeptPassedThroughLoopedFlagSurvivesARestorePoint)
{
    // 0.9 + 0.2 passes the end of the one-second clip, so the flag under test is true. The last
    // check can then tell the real value from a zeroed block.
    AttribDataSyncEventTrack* track = syncTrack({0.0f}, 1.0f);
    Params p = clipTimeParams(update(false, false, 0.2f), syncPos({0, 0.9f}, {0, 0.9f}), true, false, clipInfo(0, 1, 1),
                              track, nullptr);
    p[6] = out(ATTRIB_SEMANTIC_LOOPED_ON_UPDATE, 0);
    ASSERT_EQ(runById(CoreTaskIDs::TaskAnimSyncEventsUpdateTimePos, p), 1u);
    const AttribData* shared = p[6].m_attribDataHandle.m_attribData;
    ASSERT_NE(shared, nullptr);
    // A null allocator is what marks the shared flag, in contrast to the kept flag in the test
    // above, which has one.
    EXPECT_EQ(shared->m_allocator, nullptr) << "the shared flag";
    // The pass-through's reference task, its output kept 3 updates.
    Params r{in(shared), out(ATTRIB_SEMANTIC_LOOPED_ON_UPDATE, 3)};
    // Sets the memory format by hand so that the reference carries the size of the block along
    // with its pointer.
    r[0].m_attribDataHandle.m_format = AttribDataBool::getMemoryRequirements();
    // The reference task is looked up by semantic, as its id depends on the kind of data passed
    // through.
    ASSERT_EQ(runById(CoreTaskIDs::getCreateReferenceToInputTaskID(ATTRIB_SEMANTIC_LOOPED_ON_UPDATE), r), 1u);
    const NodeBinEntry* e = mNet->getAttribDataNodeBinEntry(r[1].m_attribAddress);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_attribDataHandle.m_attribData, shared) << "filed as is, no copy";

    // The order matters: save, apply, then release and free the point, and only then read the node
    // bin. Reading the flag while the point still existed would not show that the network's data
    // outlives it.
    NetworkRestorePoint* point = NetworkRestorePoint::create(mNet->getNetworkDef());
    ASSERT_NE(point, nullptr);
    ASSERT_TRUE(point->setFromNetwork(*mNet));
    ASSERT_TRUE(point->applyToNetwork(*mNet));
    // Release gives up what the point holds; the point object itself is a separate allocation and
    // is freed in a second step.
    point->release();
    QVP::Memory::memFree(point);
    const NodeBinEntry* after = mNet->getAttribDataNodeBinEntry(r[1].m_attribAddress);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->m_attribDataHandle.m_attribData, shared) << "applied, the point names the same block again";
    EXPECT_TRUE(static_cast<const AttribDataBool*>(after->m_attribDataHandle.m_attribData)->getValue());
}

TEST_F(TimeTasksTest, ABackwardsClipSamplesFromItsEnd)
{
    // The played range starts at 1 s and lasts 2 s, so it ends at 3 s. Half a second in is 1 + 0.5
    // = 1.5 forwards and 3 - 0.5 = 2.5 backwards. The first argument is in seconds, not a
    // fraction.
    const AttribDataSourceAnimClipInfo* clip = clipInfo(0.25f, 0.75f, 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(calcAnimSamplePos(0.5f, clip, true), 2.5f);
    EXPECT_FLOAT_EQ(calcAnimSamplePos(0.5f, clip, false), 1.5f);

    // Through the task: an absolute half second on a two-second clip.
    AttribDataSyncEventTrack* track = syncTrack({0.0f}, 2.0f);
    // Absolute, with neither a previous position nor an init: the update's own half second is
    // enough to place the clip.
    Params p = clipTimeParams(update(false, true, 0.5f), nullptr, false, true, clipInfo(0.25f, 0.75f, 2.0f, 1.0f),
                              track, nullptr);
    ASSERT_EQ(runById(CoreTaskIDs::TaskAnimSyncEventsUpdateTimePos, p), 1u);
    const auto* sample = result<AttribDataPlaybackPos>(p[4]);
    EXPECT_FLOAT_EQ(sample->m_currentPosReal, 2.5f);
    // An absolute update has no step behind it, so previous and current sample positions coincide.
    EXPECT_FLOAT_EQ(sample->m_previousPosAdj, 2.5f);
    EXPECT_TRUE(sample->m_setWithAbs);
    // Playing backwards mirrors the sample position alone. The fraction still runs forwards, 0.5 s
    // of 2 s = 0.25, so a reader of the fraction needs the backwards flag as well.
    EXPECT_FLOAT_EQ(result<AttribDataPlaybackPos>(p[5])->m_currentPosReal, 0.25f);
    EXPECT_FALSE(result<AttribDataBool>(p[6])->getValue()) << "an absolute update never loops";
}

TEST_F(TimeTasksTest, BlendsPassTimeOnToTheirChildren)
{
    // Two seconds in four even events: each event lasts half a second and covers a quarter of the
    // fraction.
    AttribDataSyncEventTrack* track = syncTrack({0.0f, 0.25f, 0.5f, 0.75f}, 2.0f);
    // By time, absolute: the children's update stays a delta of nothing.
    Params t = {in(update(false, true, 1.25f)),
                out(ATTRIB_SEMANTIC_TIME_POS),
                out(ATTRIB_SEMANTIC_FRACTION_POS),
                in(boolean(true)),
                in(track),
                none(),
                out(ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS),
                out(ATTRIB_SEMANTIC_UPDATE_TIME_POS)};
    ASSERT_EQ(runById(44, t), 1u);
    // 1.25 s of 2 s is 0.625. That lies in event 2, which covers 0.5 to 0.75, and (0.625 - 0.5) /
    // 0.25 = 0.5 is the fraction within it.
    EXPECT_FLOAT_EQ(result<AttribDataPlaybackPos>(t[2])->m_currentPosReal, 0.625f);
    // Kept for the next call, where this position is the previous one that the half-second step
    // starts from.
    const auto* sync = result<AttribDataUpdateSyncEventPlaybackPos>(t[6]);
    EXPECT_TRUE(sync->m_isAbs);
    EXPECT_EQ(sync->m_absPosReal.m_index, 2u);
    EXPECT_FLOAT_EQ(sync->m_absPosReal.m_fraction, 0.5f);
    const auto* children = result<AttribDataUpdatePlaybackPos>(t[7]);
    EXPECT_FALSE(children->m_isAbs || children->m_isFraction);
    EXPECT_EQ(children->m_value, 0.0f);

    // By time, a step: the children get the step as a fraction.
    Params d = {in(update(false, false, 0.5f)),
                out(ATTRIB_SEMANTIC_TIME_POS),
                out(ATTRIB_SEMANTIC_FRACTION_POS),
                in(boolean(true)),
                in(track),
                in(sync),
                out(ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS),
                out(ATTRIB_SEMANTIC_UPDATE_TIME_POS)};
    ASSERT_EQ(runById(44, d), 1u);
    // 0.5 s of 2 s is 0.25, and 0.625 + 0.25 = 0.875. The children receive that same 0.25, already
    // divided by the blend's duration.
    EXPECT_FLOAT_EQ(result<AttribDataPlaybackPos>(d[2])->m_currentPosReal, 0.875f);
    EXPECT_FALSE(result<AttribDataUpdatePlaybackPos>(d[7])->m_isAbs);
    EXPECT_FLOAT_EQ(result<AttribDataUpdatePlaybackPos>(d[7])->m_value, 0.25f);

    // By sync events, absolute: the children are placed at the fraction.
    AttribDataUpdateSyncEventPlaybackPos* parent = syncPos({3, 0.5f}, {3, 0.5f});
    // Task 45 takes the track before the loop flag, while task 44 above takes the flag first. The
    // two lists look alike but cannot be swapped.
    Params s = {in(parent),
                out(ATTRIB_SEMANTIC_TIME_POS),
                out(ATTRIB_SEMANTIC_FRACTION_POS),
                in(track),
                in(boolean(true)),
                none(),
                out(ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS),
                out(ATTRIB_SEMANTIC_UPDATE_TIME_POS)};
    ASSERT_EQ(runById(45, s), 1u);
    const auto* placed = result<AttribDataUpdatePlaybackPos>(s[7]);
    EXPECT_TRUE(placed->m_isAbs && placed->m_isFraction);
    // Event 3 at 0.5 is 0.75 + 0.5 * 0.25 = 0.875 of the track, which is 1.75 s of its two
    // seconds.
    EXPECT_FLOAT_EQ(placed->m_value, 0.875f);
    EXPECT_FLOAT_EQ(result<AttribDataPlaybackPos>(s[1])->m_currentPosReal, 1.75f);

    // By sync events, a step of 1.5 events from there wraps round.
    AttribDataUpdateSyncEventPlaybackPos* step =
        AttribDataUpdateSyncEventPlaybackPos::create(heap(), false, {1, 0.0f}, {1, 0.0f}, {2, 1.5f}, 0);
    Params sd = {in(step),
                 out(ATTRIB_SEMANTIC_TIME_POS),
                 out(ATTRIB_SEMANTIC_FRACTION_POS),
                 in(track),
                 in(boolean(true)),
                 in(result<AttribDataUpdateSyncEventPlaybackPos>(s[6])),
                 out(ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS),
                 out(ATTRIB_SEMANTIC_UPDATE_TIME_POS)};
    ASSERT_EQ(runById(45, sd), 1u);
    const auto* moved = result<AttribDataUpdateSyncEventPlaybackPos>(sd[6]);
    EXPECT_EQ(moved->m_absPosReal.m_index, 1u) << "3 + 2 around four events";
    EXPECT_FLOAT_EQ(moved->m_absPosReal.m_fraction, 0.0f);
    // Event 1 starts at 0.25, so the plain difference is 0.25 - 0.875 = -0.625. Adding the full
    // turn gives 0.375, and the children see a forward step instead of a jump back.
    EXPECT_FLOAT_EQ(result<AttribDataUpdatePlaybackPos>(sd[7])->m_value, 0.375f) << "0.875 to 0.25, wrapped";

    // A clip driven absolutely in sync-event space: placed, not looped.
    Params c = {in(parent),
                out(ATTRIB_SEMANTIC_TIME_POS),
                none(),
                out(ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS),
                out(ATTRIB_SEMANTIC_ANIM_SAMPLE_POS),
                out(ATTRIB_SEMANTIC_FRACTION_POS),
                out(ATTRIB_SEMANTIC_LOOPED_ON_UPDATE),
                in(boolean(true)),
                in(boolean(false)),
                in(clipInfo(0, 1, 2.0f)),
                in(track)};
    ASSERT_EQ(runById(1, c), 1u);
    // The parent's 0.875 applied to this clip's own two seconds. The range starts at 0, so no
    // offset is added.
    EXPECT_FLOAT_EQ(result<AttribDataPlaybackPos>(c[4])->m_currentPosReal, 1.75f);
    EXPECT_FALSE(result<AttribDataBool>(c[6])->getValue());
}

TEST_F(TimeTasksTest, TimeOperators)
{
    const struct {
        float control, value;
    } set[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.4f, 0.4f}};
    // The control value is clamped to the range 0 to 1 before it becomes an absolute fraction: 1.7
    // gives 1 and -0.2 gives 0.
    for (const auto& c : set) {
        Params p = {in(real(c.control)), out(ATTRIB_SEMANTIC_UPDATE_TIME_POS)};
        ASSERT_EQ(runById(50, p), 1u);
        const auto* u = result<AttribDataUpdatePlaybackPos>(p[1]);
        EXPECT_TRUE(u->m_isFraction && u->m_isAbs);
        EXPECT_FLOAT_EQ(u->m_value, c.value) << c.control;
    }

    // A negative scale counts as 0, so time stops instead of running backwards. An update given as
    // a fraction passes through unscaled, which is why 0.033 comes out unchanged in the second
    // case.
    const struct {
        bool isFraction;
        float value, scale, want;
    } scale[] = {{false, 0.033f, -1.0f, 0.0f}, {true, 0.033f, -1.0f, 0.033f}, {false, 0.5f, 2.0f, 1.0f}};
    for (const auto& c : scale) {
        Params p = {in(update(c.isFraction, false, c.value)), in(real(c.scale)), out(ATTRIB_SEMANTIC_UPDATE_TIME_POS)};
        ASSERT_EQ(runById(47, p), 1u);
        const auto* u = result<AttribDataUpdatePlaybackPos>(p[2]);
        EXPECT_FLOAT_EQ(u->m_value, c.want);
        EXPECT_EQ(u->m_isFraction != 0, c.isFraction);
    }

    Params g = {in(update(true, true, 0.3f)), out(ATTRIB_SEMANTIC_UPDATE_TIME_POS)};
    ASSERT_EQ(runById(54, g), 1u);
    const auto* copy = result<AttribDataUpdatePlaybackPos>(g[1]);
    EXPECT_TRUE(copy->m_isFraction && copy->m_isAbs);
    EXPECT_FLOAT_EQ(copy->m_value, 0.3f);

    Params missing = {none(), out(ATTRIB_SEMANTIC_UPDATE_TIME_POS)};
    // A task reports failure by returning 0, where a successful run returns 1, and it must leave
    // the output handle null so that a reader does not take it for data.
    EXPECT_EQ(runById(54, missing), 0u);
    EXPECT_EQ(missing[1].m_attribDataHandle.m_attribData, nullptr) << "nothing is made from nothing";
}

TEST_F(TimeTasksTest, SyncTracksAreBuiltBlendedAndScaled)
{
    // Four quarter-length events, so the clip range chosen below cuts exactly on event boundaries.
    // The event at 0 falls outside the range and the one at 0.75, on its end, still counts.
    registerTrack(500, Manager::kAsset_EventTrackDiscrete, 0,
                  {{0.0f, 0.25f, 1}, {0.25f, 0.25f, 2}, {0.5f, 0.25f, 3}, {0.75f, 0.25f, 4}});
    auto* set = trackSet<AttribDataSourceDiscreteEventTrackSet>({500}, {7});
    // The clip covers the middle half: the events at 0.25, 0.5 and 0.75;
    // start 1 adjusted by -3 is event 1 again (a true modulus of 3).
    Params p = {out(ATTRIB_SEMANTIC_SYNC_EVENT_TRACK),
                in(set),
                in(uint(0)),
                in(uint(1)),
                in(clipInfo(0.25f, 0.75f, 2.0f)),
                in(boolean(false)),
                in(playbackInit(false, 0, -3))};
    ASSERT_EQ(runById(10, p), 1u);
    const EventTrackSync& t = result<AttribDataSyncEventTrack>(p[0])->m_syncEventTrack;
    ASSERT_EQ(t.m_numEvents, 3u);
    // Index 1 is the event at 0.5, because the event at 0.25 opens the range. Within the range it
    // is also halfway: (0.5 - 0.25) / 0.5 = 0.5.
    EXPECT_FLOAT_EQ(t.m_syncEvents[1].m_startTime, 0.5f);
    EXPECT_EQ(t.m_startEventIndex, 1u);
    EXPECT_FLOAT_EQ(t.m_duration, 2.0f);

    // Task 11 has no inputs. It makes a neutral track, one event over one second, with the stored
    // reciprocal matching the duration.
    Params unit = {out(ATTRIB_SEMANTIC_SYNC_EVENT_TRACK)};
    ASSERT_EQ(runById(11, unit), 1u);
    const EventTrackSync& u = result<AttribDataSyncEventTrack>(unit[0])->m_syncEventTrack;
    EXPECT_EQ(u.m_numEvents, 1u);
    EXPECT_FLOAT_EQ(u.m_syncEvents[0].m_duration, 1.0f);
    EXPECT_FLOAT_EQ(u.m_duration, 1.0f);
    EXPECT_FLOAT_EQ(u.m_durationReciprocal, 1.0f);

    // Weight 1.5 blends at 1: the second track's shape and duration.
    AttribDataSyncEventTrack* a = syncTrack({0.0f, 0.5f}, 1.0f);
    AttribDataSyncEventTrack* b = syncTrack({0.0f, 0.2f}, 3.0f);
    // The start index 5 and the init's offset -8 are added first and then wrapped by the event
    // count. C++ gives -3 % 2 = -1, which is no valid index, so the wrap has to bring the result
    // back to 1.
    Params blend = {out(ATTRIB_SEMANTIC_SYNC_EVENT_TRACK), in(a), in(b), in(uint(5)), in(real(1.5f)),
                    in(playbackInit(false, 0, -8))};
    ASSERT_EQ(runById(46, blend), 1u);
    const EventTrackSync& bl = result<AttribDataSyncEventTrack>(blend[0])->m_syncEventTrack;
    EXPECT_FLOAT_EQ(bl.m_duration, 3.0f);
    EXPECT_FLOAT_EQ(bl.m_syncEvents[1].m_startTime, 0.2f);
    EXPECT_EQ(bl.m_startEventIndex, 1u) << "5 - 8 = -3, which is event 1 of 2";

    // Scale 0 counts as 0.0001.
    Params scaled = {out(ATTRIB_SEMANTIC_SYNC_EVENT_TRACK), in(a), in(real(0.0f))};
    ASSERT_EQ(runById(49, scaled), 1u);
    const EventTrackSync& s = result<AttribDataSyncEventTrack>(scaled[0])->m_syncEventTrack;
    EXPECT_FLOAT_EQ(s.m_duration, 10000.0f);
    EXPECT_FLOAT_EQ(s.m_durationReciprocal, 0.0001f);
    EXPECT_EQ(s.m_numEvents, 2u);
}

TEST_F(TimeTasksTest, TransitionWeightEasesAndCompletes)
{
    // Half a second long and reversible, with the reverse request on control connection 3.
    AttribDataTransitDef* def =
        AttribDataTransitDef::create(heap(), 0.5f, 0, 0.0f, 0.0f, true, 3, false, 0, false, false, 0);
    // The weight follows a cosine ease of elapsed time over duration. In the last case (0.1 +
    // 0.025) / 0.5 = 0.25, and (1 - cos(pi / 4)) / 2 = 0.146447. In the third, the reversed step
    // runs back past 0, so the clock stops there and the transition is complete at weight 0:
    // complete means reaching either end, not just full weight.
    const struct {
        float previous, step;
        bool reverse;
        float weight;
        bool complete, reversed;
    } cases[] = {
        {0.0f, 0.25f, false, 0.5f, false, false},
        {0.25f, 0.25f, false, 1.0f, true, false},
        {0.0f, 0.01f, true, 0.0f, true, true},
        {0.1f, 0.025f, false, 0.146447f, false, false},
    };
    for (const auto& c : cases) {
        AttribDataPlaybackPos* previous = AttribDataPlaybackPos::create(heap(), c.previous, 0, c.previous, 0, false, 0);
        Params p = {in(update(false, false, c.step)),
                    out(ATTRIB_SEMANTIC_UPDATE_TIME_POS),
                    out(ATTRIB_SEMANTIC_UPDATE_TIME_POS),
                    in(def),
                    out(ATTRIB_SEMANTIC_CP_FLOAT),
                    in(previous),
                    out(ATTRIB_SEMANTIC_TIME_POS),
                    in(boolean(c.reverse)),
                    none(),
                    out(ATTRIB_SEMANTIC_TRANSIT_COMPLETE),
                    out(ATTRIB_SEMANTIC_TRANSIT_REVERSED),
                    none()};
        ASSERT_EQ(runById(86, p), 1u);
        EXPECT_NEAR(result<AttribDataFloat>(p[4])->m_value, c.weight, 1e-4f) << c.previous << " + " << c.step;
        EXPECT_EQ(result<AttribDataBool>(p[9])->getValue(), c.complete);
        EXPECT_EQ(result<AttribDataBool>(p[10])->getValue(), c.reversed);
        // The full step goes to the source even in the reversed case, since reversal turns the
        // transition's clock and not the clips' time.
        EXPECT_FLOAT_EQ(result<AttribDataUpdatePlaybackPos>(p[1])->m_value, c.step) << "the source runs on";
    }
}

TEST_F(TimeTasksTest, TransitionStartPointsPlaceTheDestination)
{
    // The destination: four even events over two seconds. The source is at
    // adjusted event 2, fraction 0.5.
    AttribDataSyncEventTrack* dest = syncTrack({0.0f, 0.25f, 0.5f, 0.75f}, 2.0f);
    AttribDataUpdateSyncEventPlaybackPos* source = syncPos({2, 0.5f}, {2, 0.5f});
    // Each destination event lasts half a second, so an event position times 0.5 is the value in
    // seconds. Method 1 takes the definition's whole event and the source's fraction: 1.5 * 0.5 =
    // 0.75. Method 4 adds the source's event index to the definition's 1.25: 3.25 * 0.5 = 1.625. A
    // fallback changes the unit as well as the value, so m_isFraction is checked with it.
    const struct {
        uint32_t method;
        bool withSource, withTrack;
        bool isFraction;
        float value;
    } cases[] = {
        {0, true, true, true, 0.3f},    // the start fraction
        {2, true, true, false, 0.625f}, // event 1.25 = fraction 0.3125, in seconds
        {1, true, true, false, 0.75f},  // event 1 + the source's 0.5
        {4, true, true, false, 1.625f}, // event 1.25 + the source's 2
        {3, true, true, false, 1.25f},  // the source's 2.5
        {3, false, true, true, 0.3f},   // no source position: the start fraction
        {2, true, false, true, 0.3f},   // no destination track: the start fraction
        {9, true, true, true, 0.3f},    // an unknown method reads as 0
    };
    for (const auto& c : cases) {
        AttribDataTransitDef* def =
            AttribDataTransitDef::create(heap(), 0.5f, c.method, 0.3f, 1.25f, false, 3, false, 0, false, true, 0);
        // No previous time in slot 5 marks this as the transition's first update, the one that
        // places the destination.
        Params p = {in(update(false, false, 0.1f)),        out(ATTRIB_SEMANTIC_UPDATE_TIME_POS),
                    out(ATTRIB_SEMANTIC_UPDATE_TIME_POS),  in(def),
                    out(ATTRIB_SEMANTIC_CP_FLOAT),         none(),
                    out(ATTRIB_SEMANTIC_TIME_POS),         none(),
                    c.withSource ? in(source) : none(),    out(ATTRIB_SEMANTIC_TRANSIT_COMPLETE),
                    out(ATTRIB_SEMANTIC_TRANSIT_REVERSED), c.withTrack ? in(dest) : none()};
        ASSERT_EQ(runById(86, p), 1u);
        // Slot 1 is the source's update and slot 2 the destination's. Both have the same semantic,
        // so their position in the list alone tells them apart.
        const auto* d = result<AttribDataUpdatePlaybackPos>(p[2]);
        EXPECT_TRUE(d->m_isAbs) << "method " << c.method;
        EXPECT_EQ(d->m_isFraction != 0, c.isFraction) << "method " << c.method;
        EXPECT_NEAR(d->m_value, c.value, 1e-5f) << "method " << c.method;
        const auto* time = result<AttribDataPlaybackPos>(p[6]);
        // The first step counts: the clock starts at 0.1 and not at 0.
        EXPECT_FLOAT_EQ(time->m_currentPosReal, 0.1f) << "the first update sets the clock";
        EXPECT_TRUE(time->m_setWithAbs);
    }

    // Later updates: a frozen destination gets no time, the source does.
    AttribDataTransitDef* frozen =
        AttribDataTransitDef::create(heap(), 1.0f, 0, 0, 0, false, 3, false, 0, false, true, 0);
    // Connection 3 was passed in, but a definition that is not reversible stores 0xFFFF instead,
    // so the pin cannot be used by mistake.
    EXPECT_EQ(frozen->m_reverseInputCPConnection, 0xFFFF);
    AttribDataPlaybackPos* previous = AttribDataPlaybackPos::create(heap(), 0.2f, 0, 0.2f, 0, false, 0);
    Params later = {in(update(false, false, 0.1f)),
                    out(ATTRIB_SEMANTIC_UPDATE_TIME_POS),
                    out(ATTRIB_SEMANTIC_UPDATE_TIME_POS),
                    in(frozen),
                    out(ATTRIB_SEMANTIC_CP_FLOAT),
                    in(previous),
                    out(ATTRIB_SEMANTIC_TIME_POS),
                    in(boolean(true)),
                    none(),
                    out(ATTRIB_SEMANTIC_TRANSIT_COMPLETE),
                    out(ATTRIB_SEMANTIC_TRANSIT_REVERSED)};
    ASSERT_EQ(runById(86, later), 1u);
    EXPECT_FLOAT_EQ(result<AttribDataUpdatePlaybackPos>(later[1])->m_value, 0.1f);
    EXPECT_FLOAT_EQ(result<AttribDataUpdatePlaybackPos>(later[2])->m_value, 0.0f);
    // 0.2 + 0.1 = 0.3, where a reversed step would have given 0.1.
    EXPECT_NEAR(result<AttribDataPlaybackPos>(later[6])->m_currentPosReal, 0.3f, 1e-6f)
        << "a reverse request on a transition that cannot reverse is ignored";
}

TEST_F(TimeTasksTest, DeadBlendTransitions)
{
    // Two events of one second each, so an event position and a time in seconds are the same
    // number here.
    AttribDataSyncEventTrack* dest = syncTrack({0.0f, 0.5f}, 2.0f);
    // With a destination track, method 0 comes out in seconds, 0.3 * 2 = 0.6, whereas task 86
    // leaves it as a fraction. Without a track there is no duration to convert with, so both
    // methods fall back to the start fraction.
    const struct {
        uint32_t method;
        bool withTrack;
        bool isFraction;
        float value;
    } starts[] = {{0, true, false, 0.6f}, {2, true, false, 1.5f}, {0, false, true, 0.3f}, {2, false, true, 0.3f}};
    for (const auto& c : starts) {
        AttribDataTransitDef* def =
            AttribDataTransitDef::create(heap(), 0.5f, c.method, 0.3f, 1.5f, false, 0, false, 0, false, false, 0);
        // Task 87 has its own, shorter layout. It has a single time output, for the destination,
        // so the definition, weight and completion slots sit at other indices than in task 86.
        Params p = {in(update(false, false, 0.125f)),
                    out(ATTRIB_SEMANTIC_UPDATE_TIME_POS),
                    in(def),
                    out(ATTRIB_SEMANTIC_CP_FLOAT),
                    none(),
                    out(ATTRIB_SEMANTIC_TIME_POS),
                    none(),
                    out(ATTRIB_SEMANTIC_TRANSIT_COMPLETE),
                    c.withTrack ? in(dest) : none()};
        ASSERT_EQ(runById(87, p), 1u);
        const auto* d = result<AttribDataUpdatePlaybackPos>(p[1]);
        EXPECT_TRUE(d->m_isAbs);
        EXPECT_EQ(d->m_isFraction != 0, c.isFraction) << c.method;
        EXPECT_NEAR(d->m_value, c.value, 1e-5f) << c.method;
        // 0.125 s of a 0.5 s transition is a quarter of the way. The expected weight comes from
        // the shared easing function, so this checks the ratio given to it; the curve itself is
        // checked against a number in the task 86 test.
        EXPECT_NEAR(result<AttribDataFloat>(p[3])->m_value, transitionWeight(0.25f), 1e-6f);
    }
    AttribDataTransitDef* def =
        AttribDataTransitDef::create(heap(), 0.5f, 0, 0, 0, false, 0, false, 0, false, false, 0);
    // 0.45 + 0.05 reaches the 0.5 s duration exactly, and arriving at the end must already count
    // as complete with full weight.
    AttribDataPlaybackPos* previous = AttribDataPlaybackPos::create(heap(), 0.45f, 0, 0.45f, 0, false, 0);
    // The list stops before the destination track: with a previous time the destination is already
    // placed, and the update just forwards the step.
    Params done = {in(update(false, false, 0.05f)),
                   out(ATTRIB_SEMANTIC_UPDATE_TIME_POS),
                   in(def),
                   out(ATTRIB_SEMANTIC_CP_FLOAT),
                   in(previous),
                   out(ATTRIB_SEMANTIC_TIME_POS),
                   none(),
                   out(ATTRIB_SEMANTIC_TRANSIT_COMPLETE)};
    ASSERT_EQ(runById(87, done), 1u);
    EXPECT_TRUE(result<AttribDataBool>(done[7])->getValue());
    EXPECT_FLOAT_EQ(result<AttribDataFloat>(done[3])->m_value, 1.0f);
    EXPECT_FLOAT_EQ(result<AttribDataUpdatePlaybackPos>(done[1])->m_value, 0.05f) << "the parent's step passes on";
}

} // namespace

} // namespace time_tasks_test
