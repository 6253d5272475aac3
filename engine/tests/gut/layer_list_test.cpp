// Layer lists: layer fades, updates cut at synchronisation points, root
// motion and its synchronisation, and the layers' slots.
#include <gtest/gtest.h>

#include <climits>

#include "gut_fixture.h"

#include "gfx/api/animation/CAnimLayerList.h"
#include "gfx/api/gfxAnimLayerList.h"
#include "res/CResRef.h"

namespace {

using namespace guttest;
using qor::gfx::CAnimLayer;
using qor::gfx::CAnimLayerList;

class LayerList : public CGutTest {
protected:
    void SetUp() override
    {
        CGutTest::SetUp();
        mList = qor::vyn::mem::New<CAnimLayerList>();
        mList->AddRef();
        mHero.obj->SetAnimController(mList);
    }
    void TearDown() override
    {
        mHero.obj->SetAnimController(nullptr);
        mList->Release();
        CGutTest::TearDown();
    }
    Hero mHero;
    CAnimLayerList* mList = nullptr;
};

TEST_F(LayerList, FadesRiseAndFallOverTheAnimation)
{
    CTestAnim& a = Load(BoneDoc(10), "a"); // 1000 ms
    CAnimLayer* layer = mList->CreateLayer(THStr("arms"), 1.0f);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->SetAnimation(RefOf(a), Once(), 300, 300), 1);
    struct {
        int step;
        float weight;
    } schedule[] = {{0, 0.0f}, {150, 0.5f}, {150, 1.0f}, {400, 1.0f}, {150, 0.5f}};
    qor::anm::TTransform root = qor::anm::TTransform::Identity();
    for (const auto& s : schedule) {
        layer->UpdateTime(s.step, root);
        EXPECT_NEAR(layer->GetWeight(), s.weight, 1e-4f) << "after " << s.step;
    }
    EXPECT_FALSE(layer->IsFinished());
    // The step that reaches the end cancels the animations: finished.
    layer->UpdateTime(150, root);
    EXPECT_TRUE(layer->IsFinished());
    EXPECT_TRUE(layer->IsEmpty());

    // Fades are cut to the length; 0 starts at full weight; fractions clamp.
    struct {
        int in, out;
        float fin, fout;
        bool frac;
        int inEnd, outDelay;
        float start;
    } cases[] = {
        {5000, 0, 0, 0, false, 1000, 1000, 0.0f},
        {0, 200, 0, 0, false, 0, 800, 1.0f},
        {0, 0, 1.5f, -0.2f, true, 1000, 1000, 0.0f},
        {0, 0, 0.25f, 0.5f, true, 250, 500, 0.0f},
    };
    for (const auto& c : cases) {
        if (c.frac)
            (void)layer->SetAnimation(RefOf(a), Once(), c.fin, c.fout);
        else
            (void)layer->SetAnimation(RefOf(a), Once(), c.in, c.out);
        EXPECT_EQ(layer->GetFadeIn().mEndTime, c.inEnd);
        EXPECT_EQ(layer->GetFadeOut().mDelay, c.outDelay);
        EXPECT_FLOAT_EQ(layer->GetFadeIn().mStartWeight, c.start);
    }
    // A fade-out from the middle falls from where the weight stands.
    (void)layer->SetAnimation(RefOf(a), Once(), 0, 0);
    layer->UpdateTime(100, root);
    layer->SetFadeOut(200);
    layer->UpdateTime(100, root);
    EXPECT_NEAR(layer->GetWeight(), 0.5f, 1e-4f);
}

TEST_F(LayerList, UpdatesStopAtEverySynchronisationPoint)
{
    CTestAnim& walk = Load(BoneDoc(), "walk");
    EXPECT_EQ(mList->GetSynchroTime(), INT_MAX);
    mList->Update(30); // nothing plays: no motion
    qor::GMat3x4<float> d;
    mList->GetRootDisplacement(d);
    EXPECT_EQ(d, qor::gfx::ToMat3x4(qor::gfx::IdentityAffine()));

    ASSERT_EQ(mList->GetBase()->SetAnimation(RefOf(walk), Info()), 1);
    mList->Update(1);
    // A layer whose fade-in ends 40 ms ahead: an update of 100 runs 40,
    // then 60.
    CAnimLayer* layer = mList->CreateLayer(THStr("arms"), 0.0f);
    ASSERT_EQ(layer->SetAnimation(RefOf(walk), Info(), 40, 0), 1);
    mList->Update(0);
    EXPECT_EQ(mList->GetSynchroTime(), 40);
    const TVec3f before = mList->GetRootReference().mPos;
    mList->Update(100);
    mList->GetRootDisplacement(d);
    const TVec3f after = mList->GetRootReference().mPos;
    // The displacement is the last piece only: 60 of the 100 ms.
    const float whole = after.x - before.x;
    EXPECT_GT(whole, 0.0f);
    EXPECT_NEAR(d.m[3], 0.6f * whole, 1e-3f);
}

TEST_F(LayerList, PointsAtOrBehindTheCurrentTimeCostNoTime)
{
    // Before the first step the waiting animation's point is 0 ms ahead;
    // a transition point that a one-shot animation already passed lies
    // behind. Neither may make the update loop or run longer than asked.
    CTestAnim& walk = Load(BoneDoc(), "walk");
    CTestAnim& run = Load(BoneDoc(5, 100.0f), "run");
    ASSERT_EQ(mList->GetBase()->SetAnimation(RefOf(walk), Once()), 1);
    EXPECT_EQ(mList->GetSynchroTime(), 0);
    mList->Update(300);
    ASSERT_EQ(mList->GetBase()->AddTransition(RefOf(run), Once(), At(0.1f)), 2);
    EXPECT_LT(mList->GetSynchroTime(), 0);
    mList->Update(50);
    // The new animation counts from its point, 250 ms ago, plus the 50.
    const qor::anm::CAnimState* state = mList->GetBase()->GetQueue()->GetState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->mClock.mTime, 300);
    EXPECT_FALSE(mList->GetBase()->IsFinished());
}

TEST_F(LayerList, SkeletalRootFollowsTheRootMotionAndAdoptsOutsideMoves)
{
    CTestAnim& walk = Load(BoneDoc(), "walk");
    ASSERT_EQ(mList->GetBase()->SetAnimation(RefOf(walk), Info()), 1);
    mList->Update(100);
    mList->Update(100);
    const TVec3f moved = mHero.root->GetLocalPos();
    EXPECT_GT(moved.x, 0.0f);
    ExpectVec(moved, mList->GetRootReference().mPos);

    // Placed from outside: the motion goes on from the new place.
    mHero.root->SetLocal(TVec3f{-50.0f, 0.0f, 0.0f}, qor::gfx::kIdentityQuat);
    mList->Update(100);
    EXPECT_FLOAT_EQ(mHero.root->GetLocalPos().x, -50.0f);
    mList->Update(100);
    EXPECT_LT(mHero.root->GetLocalPos().x, -40.0f);
    EXPECT_GT(mHero.root->GetLocalPos().x, -50.0f);
    // A bone follows the animation.
    EXPECT_GT(mHero.hips->GetLocalPos().y, 0.0f);
}

TEST_F(LayerList, LayersOwnTheirSlots)
{
    qor::gfxAnimLayerList handle(mList);
    ASSERT_TRUE(handle.IsOk());
    qor::gfxAnimLayer first = handle.CreateLayer(THStr("arms"), 0.5f);
    EXPECT_EQ(first.Get()->GetRefCount(), 2); // the list's and the handle's
    // Made again under the same name, the old layer is let go by the list.
    qor::gfxAnimLayer second = handle.CreateLayer(THStr("arms"), 1.0f);
    EXPECT_EQ(first.Get()->GetRefCount(), 1);
    EXPECT_EQ(handle.GetLayer(THStr("arms")).Get(), second.Get());
    EXPECT_EQ(mList->GetLayerCount(), 1u);
    handle.DestroyLayer(THStr("arms"));
    handle.DestroyLayer(THStr("none"));
    EXPECT_EQ(mList->GetLayerCount(), 0u);
    EXPECT_EQ(second.Get()->GetRefCount(), 1);
    // The default descriptor covers the whole hierarchy at the weight.
    const auto& desc = static_cast<CAnimLayer*>(first.Get())->GetDescriptor();
    ASSERT_EQ(desc.size(), 1u);
    EXPECT_FLOAT_EQ(desc.begin()->mWeight, 0.5f);
    EXPECT_TRUE(desc.begin()->mRecursive);
    // Only layer lists go into the handle.
    struct COther : qor::gfx::IAnimController {
        void RegisterObj(qor::gfx::CScnObj*) override {}
        void Update(int) override {}
        qor::dtl::TTypeId GetType() const override { return qor::dtl::TypeId<COther>(); }
        qor::gfx::CScnObj* GetObj() const override { return nullptr; }
        void GetRootDisplacement(qor::GMat3x4<float>&) const override {}
    };
    qor::dtl::CRefPtr<qor::gfx::IAnimController> other(qor::vyn::mem::New<COther>());
    EXPECT_FALSE(qor::gfxAnimLayerList(other.get()).IsOk());
    EXPECT_FALSE(qor::gfxAnimLayerList(other.get()).GetBaseAnim().IsOk());
}

} // namespace
