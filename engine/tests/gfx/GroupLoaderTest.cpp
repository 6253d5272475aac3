// Stepwise group loading: every frame at once, then one object's visuals per
// queue step in document order; finishing completes the rest, cancelling
// leaves nothing behind.
#include <gtest/gtest.h>

#include "gfx/api/CGroupLoader.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/visuals/CVisualFactory.h"
#include "gfx/visuals/CVisualStd.h"
#include "vyn/time/CQueueTask.h"
#include "ObjectFixture.h"

namespace {
namespace group_loader_test {

using namespace qor;
using namespace qor::gfx;
using HStr = THStr;

class GroupLoader : public qortest::CObjectTest {
protected:
    void SetUp() override
    {
        qortest::CObjectTest::SetUp();
        mQueue = vynTaskQueue(dtl::NewRefCounted<vyn::CTaskQueue>(HStr("load"), vynTaskQueue::eSynchronous));
    }
    void TearDown() override
    {
        mQueue = vynTaskQueue();
        qortest::CObjectTest::TearDown();
    }
    vynTask::EState Step() { return mQueue.Get()->Update(nullptr, vyn::CTaskQueue::kNoDeadline, true); }
    // Visual counts of the objects named, in order.
    static std::vector<int> Loaded(CScnGrp* group, std::initializer_list<const char*> names)
    {
        std::vector<int> out;
        for (const char* n : names) {
            CScnFrame* f = group->FindChild(HStr(n), true);
            out.push_back(f && f->GetType() == eFrameType_Object ? static_cast<CScnObj*>(f)->GetNumVisuals() : -1);
        }
        return out;
    }
    // A: two visuals; B: one, with C (one) below a bone and a non-node
    // entry; a camera, a light, a nested group (described through "Scene")
    // holding N, and D without visuals last.
    std::string Level() const
    {
        const std::string q = Ref(mQuad);
        return "{ .Scene { .Childs {"
               " .cam { .Type 'Camera' .Properties { .fov 1 .near 1 .far 10 } }"
               " .A { .Type 'Object' .Visuals { .a1 " +
               q + " .a2 " + q +
               " } }"
               " .B { .Type 'Object' .Visuals { .b " +
               q +
               " } .Childs { .junk 3 .bone { .Childs {"
               "   .C { .Type 'Object' .Visuals { .c " +
               q +
               " } } } } } }"
               " .sun { .Type 'Light' }"
               " .sub { .Type 'Group' .Scene { .Childs { .N { .Type 'Object' .Visuals { .n " +
               q +
               " } } } } }"
               " .D { .Type 'Object' }"
               " } } }";
    }

    vynTaskQueue mQueue;
};

TEST_F(GroupLoader, EachStepLoadsOneObjectInDocumentOrder)
{
    CGroupLoader* loader = mWorld->CreateGroupLoader(HStr("level"), Doc(Level()), mQueue);
    ASSERT_NE(loader, nullptr);
    CScnGrp* group = loader->GetGroup();
    ASSERT_NE(group, nullptr);
    const auto names = {"A", "B", "C", "N", "D"};
    EXPECT_EQ(Loaded(group, names), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_NE(group->FindChild(HStr("cam"), true), nullptr); // every frame is there
    EXPECT_FALSE(mWorld->IsGroupLoaded(loader));

    const std::vector<std::vector<int>> after = {{2, 0, 0, 0, 0}, {2, 1, 0, 0, 0}, {2, 1, 1, 0, 0}, {2, 1, 1, 1, 0}};
    for (const auto& want : after) {
        EXPECT_EQ(Step(), vynTask::eRunning);
        EXPECT_EQ(Loaded(group, names), want);
        EXPECT_FALSE(mWorld->IsGroupLoaded(loader));
    }
    // D (no visuals) is the last step's object: the walk ends with it.
    const vynTask task = loader->GetTask();
    EXPECT_EQ(Step(), vynTask::eFinished);
    EXPECT_TRUE(mWorld->IsGroupLoaded(loader));
    EXPECT_EQ(task.GetState(), vynTask::eFinished);

    gfxScnGrp taken(mWorld->FinishGroupLoader(loader));
    EXPECT_EQ(taken.Get(), group);
    EXPECT_EQ(Loaded(group, names), (std::vector<int>{2, 1, 1, 1, 0}));
}

TEST_F(GroupLoader, FinishingLoadsTheRestAndDropsTheTask)
{
    CGroupLoader* loader = mWorld->CreateGroupLoader(HStr("level"), Doc(Level()), mQueue);
    ASSERT_NE(loader, nullptr);
    vynTask task = loader->GetTask();
    EXPECT_EQ(Step(), vynTask::eRunning);
    gfxScnGrp group(mWorld->FinishGroupLoader(loader));
    ASSERT_TRUE(group.IsOk());
    EXPECT_EQ(Loaded(group.Get(), {"A", "B", "C", "N", "D"}), (std::vector<int>{2, 1, 1, 1, 0}));
    EXPECT_EQ(task.GetState(), vynTask::eFinished);
    EXPECT_FALSE(task.GetTaskQueue().IsOk()); // the queue no longer holds it

    // Cameras and lights only: one step walks the whole tree.
    CGroupLoader* plain = mWorld->CreateGroupLoader(HStr("lights"),
                                                    Doc("{ .Scene { .Childs { .cam { .Type 'Camera' .Properties { .fov "
                                                        "1 .near 1 .far 9 } } .sun { .Type 'Light' } } } }"),
                                                    mQueue);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Step(), vynTask::eFinished);
    EXPECT_TRUE(mWorld->IsGroupLoaded(plain));
    gfxScnGrp lights(mWorld->FinishGroupLoader(plain));
    EXPECT_TRUE(lights.IsOk());
    EXPECT_FALSE(mWorld->IsGroupLoaded(nullptr));
    EXPECT_EQ(mWorld->FinishGroupLoader(nullptr), nullptr);
}

TEST_F(GroupLoader, CancellingLeavesNoGroupFrameOrTask)
{
    CGroupLoader* loader = mWorld->CreateGroupLoader(HStr("level"), Doc(Level()), mQueue);
    ASSERT_NE(loader, nullptr);
    vynTask task = loader->GetTask();
    EXPECT_EQ(Step(), vynTask::eRunning);
    EXPECT_GT(mWorld->GetLiveFrameCount(), 0u);
    mWorld->CancelGroupLoader(loader);
    EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u);
    EXPECT_EQ(CVisualFactory<CVisualStd>::Get().GetLiveCount(), 0u);
    EXPECT_EQ(task.GetState(), vynTask::eFinished);
    EXPECT_FALSE(task.GetTaskQueue().IsOk());
    mWorld->CancelGroupLoader(nullptr);

    // A document the world refuses: no group, and the first step ends.
    qortest::CNoticeRecorder notices;
    CGroupLoader* refused =
        mWorld->CreateGroupLoader(HStr("bad"), Doc("{ .Scene { .Childs { .o { .Type 'Reflector' } } } }"), mQueue);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->GetGroup(), nullptr);
    EXPECT_TRUE(mWorld->IsGroupLoaded(refused));
    EXPECT_EQ(Step(), vynTask::eFinished);
    EXPECT_EQ(mWorld->FinishGroupLoader(refused), nullptr);
    EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u);
}

} // namespace group_loader_test
} // namespace
