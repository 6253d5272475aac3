// The znb and znc sample and trajectory-delta tasks, run through the
// dispatcher's table: the same poses as the clips give, a clip of another
// format refused, and the delta without a source, set absolutely, and
// across the loop point forwards and backwards.
#include "KxClipFixtures.h"
#include "KxTaskFixture.h"
#include "KxZnbWriter.h"
#include "KxZncWriter.h"

#include "kxAnimSourceZNB.h"
#include "kxAnimSourceZNC.h"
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

namespace {

using namespace KX;
using kxtest::AlignedBlock;
using QVP::Quat;
using QVP::Vector3;

constexpr float kFps = 30.0f;

kxtest::ZncSpec zncSpec()
{
    kxtest::ZncSpec spec;
    spec.fps = kFps;
    spec.duration = 1.0f;
    spec.sections = {{0, 4}, {27, 2}}; // frames 0..36
    spec.channels = {{true, true}, {false, true}, {true, false}};
    spec.pos = kxtest::curvePos;
    spec.quat = kxtest::curveQuat;
    spec.trajectory = true;
    spec.trajectoryFrames = 31;
    spec.trajectoryPos = kxtest::trajectoryPos;
    spec.trajectoryQuat = kxtest::trajectoryQuat;
    return spec;
}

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
        mZncClip.assign(mZncBytes.data(), mZncBytes.size());
        ASSERT_TRUE(zncClip()->locate(uint32_t(mZncBytes.size())));

        mZnbBytes = kxtest::znb::writeZNB();
        mZnbClip.assign(mZnbBytes.data(), mZnbBytes.size());
        ASSERT_TRUE(reinterpret_cast<AnimSourceZNB*>(mZnbClip.data())->locate(uint32_t(mZnbBytes.size())));
        mZnbRigBlock = kxtest::znb::chainRig();
        mZnbMapBlock = kxtest::znb::znbMap();

        ASSERT_TRUE(Manager::registerObject(mZncRigBlock.data(), Manager::kAsset_Rig, 77));
        ASSERT_TRUE(Manager::registerObject(mZncMapBlock.data(), Manager::kAsset_RigToAnimMap, 78));
        ASSERT_TRUE(Manager::registerObject(mZnbRigBlock.data(), Manager::kAsset_Rig, 79));
        ASSERT_TRUE(Manager::registerObject(mZnbMapBlock.data(), Manager::kAsset_RigToAnimMap, 80));
    }

    AnimSourceZNC* zncClip() const { return reinterpret_cast<AnimSourceZNC*>(mZncClip.data()); }
    AnimSourceBase* znbClip() const { return reinterpret_cast<AnimSourceBase*>(mZnbClip.data()); }

    AttribData* rigAttrib(const AlignedBlock& rig)
    {
        return place<AttribDataRig>(64, [&](QVP::Memory::Resource& r) {
            return AttribDataRig::init(r, reinterpret_cast<const AnimRigDef*>(rig.data()));
        });
    }
    AttribData* mapAttrib(int32_t id, uint32_t rigChannels)
    {
        auto* a = place<AttribDataRigToAnimMap>(64, [&](QVP::Memory::Resource& r) {
            return AttribDataRigToAnimMap::init(r, id, rigChannels, QVP::Memory::Format(16, 16));
        });
        EXPECT_TRUE(a->fixupRigToAnimMap());
        return a;
    }
    AttribData* sourceAttrib(AnimSourceBase* clip, uint32_t format)
    {
        auto* a = place<AttribDataSourceAnim>(64, [&](QVP::Memory::Resource& r) {
            return AttribDataSourceAnim::init(r, format, 1);
        });
        a->setAnimation(clip);
        return a;
    }
    AttribData* playback(float current, float previous, bool abs = false)
    {
        return AttribDataPlaybackPos::create(temp(), current, previous, current, previous, abs, 0);
    }
    AttribData* flag(bool v) { return AttribDataBool::create(temp(), v, 0); }

    std::vector<uint8_t> mZncBytes, mZnbBytes;
    AlignedBlock mZncClip, mZnbClip, mZncRigBlock, mZncMapBlock, mZnbRigBlock, mZnbMapBlock;
};

TEST_F(ClipTasksTest, SampleTasksGiveTheClipsPosesThroughTheDispatcher)
{
    struct Case {
        const char* what;
        uint32_t taskId;
        AnimSourceBase* clip;
        uint32_t format;
        const AlignedBlock* rig;
        const AlignedBlock* map;
        int32_t mapId;
        uint32_t rigChannels;
    } cases[] = {
        {"znb", CoreTaskIDs::TaskSampleTransformsFromAnimSourceZNB, znbClip(), 3, &mZnbRigBlock, &mZnbMapBlock, 80, 4},
        {"znc", CoreTaskIDs::TaskSampleTransformsFromAnimSourceZNC, zncClip(), 4, &mZncRigBlock, &mZncMapBlock, 78, 4},
    };
    for (const Case& c : cases) {
        for (float time : {0.0f, 0.35f, 0.9f}) {
            std::vector<TaskParameter> params = {in(playback(time, 0)), in(sourceAttrib(c.clip, c.format)),
                                                 in(rigAttrib(*c.rig)), in(mapAttrib(c.mapId, c.rigChannels)),
                                                 out(ATTRIB_SEMANTIC_TRANSFORM_BUFFER)};
            ASSERT_EQ(runById(c.taskId, params), 1u) << c.what;
            const QVP::DataBuffer* got = pose(params[4]);
            ASSERT_NE(got, nullptr) << c.what;
            EXPECT_EQ(got->getLength(), c.rigChannels) << c.what;
            kxtest::PoseBuffer want(c.rigChannels);
            c.clip->animComputeAtTime(time, reinterpret_cast<const AnimRigDef*>(c.rig->data()),
                                      reinterpret_cast<const RigToAnimMap*>(c.map->data()), 0, nullptr, want.buffer,
                                      nullptr);
            for (uint32_t j = 1; j < c.rigChannels; ++j) {
                EXPECT_EQ(std::memcmp(static_cast<const Vector3*>(got->getElementData(0)) + j, &want.pos(j), 12), 0)
                    << c.what << " channel " << j << " at " << time;
                EXPECT_EQ(std::memcmp(static_cast<const Quat*>(got->getElementData(1)) + j, &want.quat(j), 16), 0)
                    << c.what << " channel " << j << " at " << time;
            }
            EXPECT_EQ(got->isFull(), want.buffer->isFull()) << c.what;
        }
    }
    // A znb clip handed to the znc task is refused: its bytes would be read
    // through the wrong layout.
    std::vector<TaskParameter> wrong = {in(playback(0.1f, 0)), in(sourceAttrib(znbClip(), 4)),
                                        in(rigAttrib(mZncRigBlock)), in(mapAttrib(78, 4)),
                                        out(ATTRIB_SEMANTIC_TRANSFORM_BUFFER)};
    EXPECT_EQ(runById(CoreTaskIDs::TaskSampleTransformsFromAnimSourceZNC, wrong), 0u);
    EXPECT_EQ(wrong[4].m_attribDataHandle.m_attribData, nullptr);
}

TEST_F(ClipTasksTest, TrajectoryDeltaAcrossTheLoopPoint)
{
    const TrajectorySourceBase* traj = zncClip()->animGetTrajectorySourceData();
    ASSERT_NE(traj, nullptr);
    auto at = [&](float t) {
        TrajectoryTransform x;
        EXPECT_TRUE(traj->computeTrajectoryTransformAtTime(t, x.m_orientation, x.m_position));
        return x;
    };
    const TrajectoryTransform start = at(0.0f), end = at(1.0f);
    AttribData* info = place<AttribDataTrajectorySamplingInfo>(96, [&](QVP::Memory::Resource& r) {
        return AttribDataTrajectorySamplingInfo::init(r, start.m_position, end.m_position, start.m_orientation,
                                                      end.m_orientation, 0);
    });
    AttribData* source = place<AttribDataTrajectorySource>(64, [&](QVP::Memory::Resource& r) {
        return AttribDataTrajectorySource::init(r, traj);
    });
    auto conj = [](const Quat& q) { return Quat(-q.x, -q.y, -q.z, q.w); };
    auto run = [&](AttribData* src, float prev, float cur, bool backwards, bool looped, bool abs) {
        std::vector<TaskParameter> p = {out(ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM), in(src),     in(info),
                                        in(flag(backwards)),                              in(playback(cur, prev, abs)),
                                        in(flag(looped))};
        EXPECT_EQ(runById(CoreTaskIDs::TaskUpdateDeltaTrajectoryFromTrajectorySourceZNC, p), 1u);
        return result<AttribDataTrajectoryDeltaTransform>(p[0]);
    };

    AttribDataTrajectoryDeltaTransform* none = run(nullptr, 0.2f, 0.3f, false, false, false);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->m_filteredOut);
    EXPECT_EQ(none->m_deltaAtt.w, 1.0f);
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
        const TrajectoryTransform& E = c.backwards ? start : end;
        const TrajectoryTransform& S = c.backwards ? end : start;
        const Quat want = (conj(S.m_orientation) * C.m_orientation) * (conj(P.m_orientation) * E.m_orientation);
        const Vector3 a = quatInverseRotate(P.m_orientation, Vector3(E.m_position.x - P.m_position.x,
                                                                      E.m_position.y - P.m_position.y,
                                                                      E.m_position.z - P.m_position.z));
        const Vector3 b = quatInverseRotate(S.m_orientation, Vector3(C.m_position.x - S.m_position.x,
                                                                      C.m_position.y - S.m_position.y,
                                                                      C.m_position.z - S.m_position.z));
        EXPECT_LE(kxtest::quatDistance(d->m_deltaAtt, want), 1e-6f) << c.what;
        EXPECT_LE(kxtest::posDistance(d->m_deltaPos, Vector3(a.x + b.x, a.y + b.y, a.z + b.z)), 1e-6f) << c.what;
        // The trajectory moves forward in x over time: forwards through the
        // loop point is 0.1 + 0.1 of motion, backwards the opposite.
        EXPECT_GT(c.backwards ? -d->m_deltaPos.x : d->m_deltaPos.x, 0.15f) << c.what;
    }
}

TEST_F(ClipTasksTest, TheCoreTableFilesEveryClipAndBlendTaskUnderItsName)
{
    const CoreTaskEntry* entries = nullptr;
    const uint32_t n = getClipAndBlendCoreTasks(&entries);
    EXPECT_EQ(n, 27u);
    for (uint32_t i = 0; i < n; ++i) {
        const std::string name = CoreTaskIDs::getCoreTaskName(entries[i].id);
        const bool known = name.rfind("TaskSampleTransformsFromAnimSourceZN", 0) == 0 ||
                           name.rfind("TaskUpdateDeltaTrajectoryFromTrajectorySourceZN", 0) == 0 ||
                           name.rfind("TaskBlend2", 0) == 0 || name.rfind("TaskFeatherBlend2", 0) == 0 ||
                           name.rfind("TaskClosestAnim", 0) == 0;
        EXPECT_TRUE(known) << entries[i].id << " " << name;
        EXPECT_EQ(mDispatcher->getTaskName(entries[i].id), name);
    }
    EXPECT_STREQ(CoreTaskIDs::getCoreTaskName(4), "TaskSampleTransformsFromAnimSourceZNB");
    EXPECT_STREQ(CoreTaskIDs::getCoreTaskName(9), "TaskUpdateDeltaTrajectoryFromTrajectorySourceZNC");
    EXPECT_STREQ(CoreTaskIDs::getCoreTaskName(20), "TaskBlend2OptPassThroughTransformBuffs");
    EXPECT_STREQ(CoreTaskIDs::getCoreTaskName(43), "TaskFeatherBlend2TrajectoryDeltaTransformsInterpAttSlerpPos");
    EXPECT_STREQ(CoreTaskIDs::getCoreTaskName(66), "TaskClosestAnimTrajectoryDelta");
}

} // namespace
