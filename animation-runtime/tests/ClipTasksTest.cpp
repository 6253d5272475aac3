// The sample and trajectory-delta tasks of every clip format, run through
// the dispatcher's table: the same poses as the clips give, a clip of
// another format refused, and the delta without a source, set absolutely,
// and across the loop point forwards and backwards.
#include "KxClipFixtures.h"
#include "KxTaskFixture.h"
#include "KxZnbWriter.h"
#include "KxZncWriter.h"
#include "KxZndWriter.h"
#include "ZnaEncoder.h"

#include "kxAnimSourceZNA.h"
#include "kxAnimSourceZNB.h"
#include "kxAnimSourceZNC.h"
#include "kxAnimSourceZND.h"
#include "kxAttribDataDefs.h"
#include "kxAttribDataValues.h"
#include "kxClipTasks.h"
#include "kxCoreTaskIDs.h"
#include "kxRig.h"
#include "kxRigToAnimMap.h"
#include "kxTrajectoryDelta.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace clip_tasks_test {

namespace {

using namespace KX;
using kxtest::AlignedBlock;
using QVP::Quat;
using QVP::Vector3;

constexpr float kFps = 30.0f;

// A clip with one channel that sets both flags and two that set only one each, so the sample task
// meets every mix except a channel with neither.
kxtest::ZncSpec zncSpec()
{
    kxtest::ZncSpec spec;
    spec.fps = kFps;
    spec.duration = 1.0f;
    // The first section covers frames 0 to 27 and the second 27 to 36, so they share frame 27. The
    // clip ends at frame 30, inside the second section; the stored keys run on to 36 / 30 = 1.2 s.
    spec.sections = {{0, 4}, {27, 2}}; // frames 0..36
    spec.channels = {{true, true}, {false, true}, {true, false}};
    spec.pos = kxtest::curvePos;
    spec.quat = kxtest::curveQuat;
    spec.trajectory = true;
    // Thirty intervals at 30 frames a second give the root motion the same 1 s as the clip, which
    // the loop point checks count on.
    spec.trajectoryFrames = 31;
    spec.trajectoryPos = kxtest::trajectoryPos;
    spec.trajectoryQuat = kxtest::trajectoryQuat;
    return spec;
}

// Holds one located clip of each format with the rigs and maps they need, and small builders that
// wrap them as task parameters. The attributes refer to the blocks held here, so the blocks must
// outlive every task run in a test.
class ClipTasksTest : public kxtest::TaskFixture {
protected:
    void SetUp() override
    {
        TaskFixture::SetUp();
        // znc: four bones under bone 0, so stored rotations are local ones.
        static const char* const names[] = {"root", "a", "b", "c"};
        static const uint32_t parents[] = {AnimRigDef::kNoParent, 0, 0, 0};
        const QVP::Memory::Format rf = AnimRigDef::getMemoryRequirements(4, names);
        mZncRigBlock.assign(nullptr, rf.size);
        QVP::Memory::Resource rr{mZncRigBlock.data(), rf};
        ASSERT_NE(AnimRigDef::init(rr, 4, parents, names, 0, 0), nullptr);
        mZncMapBlock = kxtest::buildClipMap(4, 3, {}, {});
        mZncBytes = kxtest::writeZNC(zncSpec());
        // The clip is located in an aligned block because a byte vector promises no alignment for
        // the structures read from it. The vector is kept for its size, which locate needs.
        mZncClip.assign(mZncBytes.data(), mZncBytes.size());
        ASSERT_TRUE(zncClip()->locate(uint32_t(mZncBytes.size())));

        mZnbBytes = kxtest::znb::writeZNB();
        // The trajectory has to be appended before the block is filled and located: it lengthens
        // the vector, and both steps take their size from it.
        kxtest::znb::appendTrajectory(mZnbBytes, kxtest::znb::kFrames, kxtest::znb::kFps, kxtest::trajectoryPos,
                                      kxtest::trajectoryQuat);
        mZnbClip.assign(mZnbBytes.data(), mZnbBytes.size());
        ASSERT_TRUE(reinterpret_cast<AnimSourceZNB*>(mZnbClip.data())->locate(uint32_t(mZnbBytes.size())));
        mZnbRigBlock = kxtest::znb::chainRig();
        mZnbMapBlock = kxtest::znb::znbMap();

        // zna: the analytic curves of three channels and the root motion,
        // on rig channels 1..3; znd: its test clip of four channel sets.
        qclip::Tracks t;
        t.sampleFrequency = kFps;
        t.numFrames = 31;
        t.numChannels = 3;
        for (uint32_t f = 0; f < t.numFrames; ++f) {
            for (uint32_t c = 0; c < 3; ++c) {
                // The curves are asked for c here, not for the rig channel. That does no harm,
                // because the sample test compares the task with the clip itself and not with the
                // curves.
                t.positions.push_back(kxtest::curvePos(c, float(f) / kFps));
                t.orientations.push_back(kxtest::curveQuat(c, float(f) / kFps));
            }
            t.trajectoryPositions.push_back(kxtest::trajectoryPos(float(f) / kFps));
            t.trajectoryOrientations.push_back(kxtest::trajectoryQuat(float(f) / kFps));
        }
        std::string error;
        ASSERT_TRUE(qclip::encodeZNA(t, {8, 0.0f}, mZna, error)) << error;
        mZnaClip.assign(mZna.bytes.data(), mZna.bytes.size());
        ASSERT_TRUE(reinterpret_cast<AnimSourceZNA*>(mZnaClip.data())->locate(uint32_t(mZna.bytes.size())));
        // Can only be built after encoding, since the lists of unchanging and sampled channels are
        // results of it. The other two maps built this way get empty lists.
        mZnaMapBlock =
            kxtest::buildClipMap(4, 3, {mZna.unchangingPos, mZna.sampledPos}, {mZna.unchangingQuat, mZna.sampledQuat});
        mZndBytes = kxtest::znd::writeZND(8);
        mZndClip.assign(mZndBytes.data(), mZndBytes.size());
        ASSERT_TRUE(reinterpret_cast<AnimSourceZND*>(mZndClip.data())->locate(uint32_t(mZndBytes.size())));
        mZndMapBlock = kxtest::buildClipMap(kxtest::znd::kRigChannels, kxtest::znd::kSets, {}, {});

        // The map ids registered here, 78, 80, 81 and 82, are the ones the tests hand to
        // mapAttrib, so a change on one side needs the same change on the other.
        ASSERT_TRUE(Manager::registerObject(mZnaMapBlock.data(), Manager::kAsset_RigToAnimMap, 81));
        ASSERT_TRUE(Manager::registerObject(mZndMapBlock.data(), Manager::kAsset_RigToAnimMap, 82));
        ASSERT_TRUE(Manager::registerObject(mZncRigBlock.data(), Manager::kAsset_Rig, 77));
        ASSERT_TRUE(Manager::registerObject(mZncMapBlock.data(), Manager::kAsset_RigToAnimMap, 78));
        ASSERT_TRUE(Manager::registerObject(mZnbRigBlock.data(), Manager::kAsset_Rig, 79));
        ASSERT_TRUE(Manager::registerObject(mZnbMapBlock.data(), Manager::kAsset_RigToAnimMap, 80));
    }

    AnimSourceZNC* zncClip() const { return reinterpret_cast<AnimSourceZNC*>(mZncClip.data()); }
    AnimSourceBase* znbClip() const { return reinterpret_cast<AnimSourceBase*>(mZnbClip.data()); }
    AnimSourceBase* znaClip() const { return reinterpret_cast<AnimSourceBase*>(mZnaClip.data()); }
    AnimSourceBase* zndClip() const { return reinterpret_cast<AnimSourceBase*>(mZndClip.data()); }

    // Holds the rig by pointer, unlike the map attribute below, which is given only an id.
    AttribData* rigAttrib(const AlignedBlock& rig)
    {
        return place<AttribDataRig>(64, [&](QVP::Memory::Resource& r) {
            return AttribDataRig::init(r, reinterpret_cast<const AnimRigDef*>(rig.data()));
        });
    }
    // Starts from the registered id alone and then resolves it with fixupRigToAnimMap, so the map
    // must already be registered under that id and the attribute is not ready for a task before
    // the fixup.
    AttribData* mapAttrib(int32_t id, uint32_t rigChannels)
    {
        auto* a = place<AttribDataRigToAnimMap>(64, [&](QVP::Memory::Resource& r) {
            return AttribDataRigToAnimMap::init(r, id, rigChannels, QVP::Memory::Format(16, 16));
        });
        // An EXPECT, because the fatal ASSERT macros can only be used in functions that return
        // void.
        EXPECT_TRUE(a->fixupRigToAnimMap());
        return a;
    }
    // The format is whatever the caller states and is not derived from the clip. The refusal cases
    // use this: they state the format the task handles but pass a clip of another one.
    AttribData* sourceAttrib(AnimSourceBase* clip, uint32_t format)
    {
        auto* a = place<AttribDataSourceAnim>(
            64, [&](QVP::Memory::Resource& r) { return AttribDataSourceAnim::init(r, format, 1); });
        a->setAnimation(clip);
        return a;
    }
    // Takes the current time first and the previous one second, and uses the same pair for both
    // pairs of create. A forward step over the loop point is therefore playback(0.1f, 0.9f).
    AttribData* playback(float current, float previous, bool abs = false)
    {
        return AttribDataPlaybackPos::create(temp(), current, previous, current, previous, abs, 0);
    }
    AttribData* flag(bool v) { return AttribDataBool::create(temp(), v, 0); }
    // Without a source, set absolutely, and through the loop point forwards
    // and backwards, the delta task at taskId over the given trajectory.
    void checkTrajectoryDelta(uint32_t taskId, const TrajectorySourceBase* traj);

    qclip::ZnaClip mZna;
    std::vector<uint8_t> mZncBytes, mZnbBytes, mZndBytes;
    AlignedBlock mZncClip, mZnbClip, mZncRigBlock, mZncMapBlock, mZnbRigBlock, mZnbMapBlock, mZnaClip, mZnaMapBlock,
        mZndClip, mZndMapBlock;
};

// Runs each format's task at three times and computes the same pose by calling the clip directly
// with the same rig and map. The two must agree to the bit, so what is tested is the task's
// passing on of its parameters and not the accuracy of the formats.
TEST_F(ClipTasksTest, SampleTasksGiveTheClipsPosesThroughTheDispatcher)
{
    // zna and znd take no rig: their map is parameter 2 and their pose 3.
    struct Case {
        const char* what;
        uint32_t taskId;
        AnimSourceBase* clip;
        uint32_t format;
        // Null when the task takes no rig. The loop then leaves the parameter out, which moves the
        // map and the pose forward by one, and passes a null rig to the direct call too.
        const AlignedBlock* rig;
        const AlignedBlock* map;
        int32_t mapId;
        uint32_t rigChannels;
    } cases[] = {
        {"znd", CoreTaskIDs::TaskSampleTransformsFromAnimSourceZND, zndClip(), 1, nullptr, &mZndMapBlock, 82,
         kxtest::znd::kRigChannels},
        {"zna", CoreTaskIDs::TaskSampleTransformsFromAnimSourceZNA, znaClip(), 2, nullptr, &mZnaMapBlock, 81, 4},
        {"znb", CoreTaskIDs::TaskSampleTransformsFromAnimSourceZNB, znbClip(), 3, &mZnbRigBlock, &mZnbMapBlock, 80, 4},
        {"znc", CoreTaskIDs::TaskSampleTransformsFromAnimSourceZNC, zncClip(), 4, &mZncRigBlock, &mZncMapBlock, 78, 4},
    };
    for (const Case& c : cases) {
        // For the clips keyed at 30 frames a second these are the first key, a point halfway
        // between keys (0.35 * 30 = 10.5) and frame 27, where the two sections of the znc clip
        // meet.
        for (float time : {0.0f, 0.35f, 0.9f}) {
            std::vector<TaskParameter> params = {in(playback(time, 0)), in(sourceAttrib(c.clip, c.format))};
            if (c.rig)
                params.push_back(in(rigAttrib(*c.rig)));
            params.push_back(in(mapAttrib(c.mapId, c.rigChannels)));
            // The output goes in last for either parameter layout, so params.back() finds the pose
            // with or without a rig.
            params.push_back(out(ATTRIB_SEMANTIC_TRANSFORM_BUFFER));
            // A count of 1 means the task ran; a refused task gives 0, as the cases after the loop
            // expect.
            ASSERT_EQ(runById(c.taskId, params), 1u) << c.what;
            const QVP::DataBuffer* got = pose(params.back());
            ASSERT_NE(got, nullptr) << c.what;
            EXPECT_EQ(got->getLength(), c.rigChannels) << c.what;
            kxtest::PoseBuffer want(c.rigChannels);
            EXPECT_TRUE(c.clip->animComputeAtTime(
                time, c.rig ? reinterpret_cast<const AnimRigDef*>(c.rig->data()) : nullptr,
                reinterpret_cast<const RigToAnimMap*>(c.map->data()), 0, nullptr, want.buffer, nullptr));
            // Starts at 1, so channel 0 is left out of the comparison.
            for (uint32_t j = 1; j < c.rigChannels; ++j) {
                // Twelve bytes are the three coordinates x, y and z, so nothing that may follow
                // them in a Vector3 is compared. A quaternion is compared over all four of its
                // floats.
                EXPECT_EQ(std::memcmp(static_cast<const Vector3*>(got->getElementData(0)) + j, &want.pos(j), 12), 0)
                    << c.what << " channel " << j << " at " << time;
                EXPECT_EQ(std::memcmp(static_cast<const Quat*>(got->getElementData(1)) + j, &want.quat(j), 16), 0)
                    << c.what << " channel " << j << " at " << time;
            }
            // The used channel flags must agree as well: equal values alone would not show that
            // the task marked the same channels as filled.
            EXPECT_EQ(got->isFull(), want.buffer->isFull()) << c.what;
        }
    }
    // A zna clip through the znd task is refused as well.
    std::vector<TaskParameter> znaAsZnd = {in(playback(0.1f, 0)), in(sourceAttrib(znaClip(), 1)), in(mapAttrib(81, 4)),
                                           out(ATTRIB_SEMANTIC_TRANSFORM_BUFFER)};
    EXPECT_EQ(runById(CoreTaskIDs::TaskSampleTransformsFromAnimSourceZND, znaAsZnd), 0u);
    // A refused task must leave its output empty, so that nobody reads a half-written pose. The
    // pose is parameter 3 here and 4 in the znc case below, which has a rig.
    EXPECT_EQ(znaAsZnd[3].m_attribDataHandle.m_attribData, nullptr);
    // A znb clip handed to the znc task is refused: its bytes would be read
    // through the wrong layout.
    std::vector<TaskParameter> wrong = {in(playback(0.1f, 0)), in(sourceAttrib(znbClip(), 4)),
                                        in(rigAttrib(mZncRigBlock)), in(mapAttrib(78, 4)),
                                        out(ATTRIB_SEMANTIC_TRANSFORM_BUFFER)};
    EXPECT_EQ(runById(CoreTaskIDs::TaskSampleTransformsFromAnimSourceZNC, wrong), 0u);
    EXPECT_EQ(wrong[4].m_attribDataHandle.m_attribData, nullptr);
}

// Samples the trajectory directly to get its two ends and the poses at each step's times, builds
// the expected delta from those samples and compares it with what the task delivers. The
// trajectory must last 1 s, because its end is read at time 1.0.
void ClipTasksTest::checkTrajectoryDelta(uint32_t taskId, const TrajectorySourceBase* traj)
{
    ASSERT_NE(traj, nullptr);
    auto at = [&](float t) {
        TrajectoryTransform x;
        EXPECT_TRUE(traj->computeTrajectoryTransformAtTime(t, x.m_orientation, x.m_position));
        return x;
    };
    const TrajectoryTransform start = at(0.0f), end = at(1.0f);
    // One record of the start and end transforms serves all the runs. The task needs both ends to
    // carry a step across the loop point.
    AttribData* info = place<AttribDataTrajectorySamplingInfo>(96, [&](QVP::Memory::Resource& r) {
        return AttribDataTrajectorySamplingInfo::init(r, start.m_position, end.m_position, start.m_orientation,
                                                      end.m_orientation, 0);
    });
    AttribData* source = place<AttribDataTrajectorySource>(
        64, [&](QVP::Memory::Resource& r) { return AttribDataTrajectorySource::init(r, traj); });
    // For unit quaternions the conjugate is the inverse.
    auto conj = [](const Quat& q) { return Quat(-q.x, -q.y, -q.z, q.w); };
    // Takes the previous time before the current one, the reverse of playback, which is why the
    // two are swapped in the call. The output is parameter 0 here, not the last one as in the
    // sample tasks.
    auto run = [&](AttribData* src, float prev, float cur, bool backwards, bool looped, bool abs) {
        std::vector<TaskParameter> p = {out(ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM),
                                        in(src),
                                        in(info),
                                        in(flag(backwards)),
                                        in(playback(cur, prev, abs)),
                                        in(flag(looped))};
        EXPECT_EQ(runById(taskId, p), 1u);
        return result<AttribDataTrajectoryDeltaTransform>(p[0]);
    };

    // A missing source is not a refusal: the task still counts as run and delivers an identity
    // rotation marked as filtered out.
    AttribDataTrajectoryDeltaTransform* none = run(nullptr, 0.2f, 0.3f, false, false, false);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->m_filteredOut);
    EXPECT_EQ(none->m_deltaAtt.w, 1.0f);
    // The step from 0.2 to 0.6 covers real motion, yet a position set absolutely is a jump and
    // must give no delta. Unlike the case without a source, the result is not filtered out.
    AttribDataTrajectoryDeltaTransform* abs = run(source, 0.2f, 0.6f, false, false, true);
    EXPECT_FALSE(abs->m_filteredOut);
    EXPECT_EQ(abs->m_deltaPos.x, 0.0f);
    EXPECT_EQ(abs->m_deltaAtt.w, 1.0f);

    struct Case {
        const char* what;
        float prev, cur;
        bool backwards;
    } cases[] = {{"forwards from 0.9 to 0.1", 0.9f, 0.1f, false}, {"backwards from 0.1 to 0.9", 0.1f, 0.9f, true}};
    for (const Case& c : cases) {
        AttribDataTrajectoryDeltaTransform* d = run(source, c.prev, c.cur, c.backwards, true, false);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->m_filteredOut) << c.what;
        const TrajectoryTransform P = at(c.prev), C = at(c.cur);
        // E is the end where the step leaves the trajectory and S the one where it comes in again.
        // Forwards from 0.9 to 0.1 that is 0.9 to 1.0 and then 0.0 to 0.1; backwards from 0.1 to
        // 0.9 it is 0.1 to 0.0 and then 1.0 to 0.9.
        const TrajectoryTransform& E = c.backwards ? start : end;
        const TrajectoryTransform& S = c.backwards ? end : start;
        // The rotation from S to the current time stands on the left of the one from the previous
        // time to E. Quaternion products do not commute, so the order matters.
        const Quat want = (conj(S.m_orientation) * C.m_orientation) * (conj(P.m_orientation) * E.m_orientation);
        // The first leg, from the previous position to the end it leaves by, expressed in the
        // frame of the previous orientation.
        const Vector3 a =
            quatInverseRotate(P.m_orientation, Vector3(E.m_position.x - P.m_position.x, E.m_position.y - P.m_position.y,
                                                       E.m_position.z - P.m_position.z));
        // The second leg, from the end it comes in by to the current position, expressed in the
        // frame of that end. The expected position is the plain sum of both legs.
        const Vector3 b =
            quatInverseRotate(S.m_orientation, Vector3(C.m_position.x - S.m_position.x, C.m_position.y - S.m_position.y,
                                                       C.m_position.z - S.m_position.z));
        EXPECT_LE(kxtest::quatDistance(d->m_deltaAtt, want), 1e-6f) << c.what;
        EXPECT_LE(kxtest::posDistance(d->m_deltaPos, Vector3(a.x + b.x, a.y + b.y, a.z + b.z)), 1e-6f) << c.what;
        // The trajectory moves forward in x over time: forwards through the
        // loop point is 0.1 + 0.1 of motion, backwards the opposite.
        EXPECT_GT(c.backwards ? -d->m_deltaPos.x : d->m_deltaPos.x, 0.15f) << c.what;
    }
}

TEST_F(ClipTasksTest, TrajectoryDeltaAcrossTheLoopPoint)
{
    // Every format's delta task over its own trajectory of the same 1 s
    // root motion.
    const struct {
        const char* what;
        uint32_t taskId;
        const AnimSourceBase* clip;
    } formats[] = {{"znd", CoreTaskIDs::TaskUpdateDeltaTrajectoryFromTrajectorySourceZND, zndClip()},
                   {"zna", CoreTaskIDs::TaskUpdateDeltaTrajectoryFromTrajectorySourceZNA, znaClip()},
                   {"znb", CoreTaskIDs::TaskUpdateDeltaTrajectoryFromTrajectorySourceZNB, znbClip()},
                   {"znc", CoreTaskIDs::TaskUpdateDeltaTrajectoryFromTrajectorySourceZNC, zncClip()}};
    // The clips were located in SetUp, which has to come first for their trajectory data to be
    // reachable. A fatal failure in the helper returns only from the helper, so the remaining
    // formats are still checked.
    for (const auto& format : formats) {
        // Adds the format's name to failures reported from inside the shared helper, whose own
        // lines are the same for all four.
        SCOPED_TRACE(format.what);
        checkTrajectoryDelta(format.taskId, format.clip->animGetTrajectorySourceData());
    }
}

TEST_F(ClipTasksTest, TheCoreTableFilesEveryClipAndBlendTaskUnderItsName)
{
    const CoreTaskEntry* entries = nullptr;
    const uint32_t n = getClipAndBlendCoreTasks(&entries);
    // The exact count catches an entry that was dropped or added, which the loop over the entries
    // cannot notice by itself.
    EXPECT_EQ(n, 31u);
    for (uint32_t i = 0; i < n; ++i) {
        const std::string name = CoreTaskIDs::getCoreTaskName(entries[i].id);
        // Searching backwards from position 0 can only match at the very start, so each of these
        // is a test for a prefix. The first two stop at ZN and so accept each of the four formats.
        const bool known = name.rfind("TaskSampleTransformsFromAnimSourceZN", 0) == 0 ||
                           name.rfind("TaskUpdateDeltaTrajectoryFromTrajectorySourceZN", 0) == 0 ||
                           name.rfind("TaskBlend2", 0) == 0 || name.rfind("TaskFeatherBlend2", 0) == 0 ||
                           name.rfind("TaskClosestAnim", 0) == 0;
        EXPECT_TRUE(known) << entries[i].id << " " << name;
        // The name held by the dispatcher must be the one that belongs to the id, which ties the
        // registered tasks to the id list.
        EXPECT_EQ(mDispatcher->getTaskName(entries[i].id), name);
    }
    // These use literal numbers on purpose. The loop takes both id and name from the code under
    // test, so ids that all shifted together would still pass there but fail here.
    EXPECT_STREQ(CoreTaskIDs::getCoreTaskName(4), "TaskSampleTransformsFromAnimSourceZNB");
    EXPECT_STREQ(CoreTaskIDs::getCoreTaskName(9), "TaskUpdateDeltaTrajectoryFromTrajectorySourceZNC");
    EXPECT_STREQ(CoreTaskIDs::getCoreTaskName(20), "TaskBlend2OptPassThroughTransformBuffs");
    EXPECT_STREQ(CoreTaskIDs::getCoreTaskName(43), "TaskFeatherBlend2TrajectoryDeltaTransformsInterpAttSlerpPos");
    EXPECT_STREQ(CoreTaskIDs::getCoreTaskName(66), "TaskClosestAnimTrajectoryDelta");
}

} // namespace

} // namespace clip_tasks_test
