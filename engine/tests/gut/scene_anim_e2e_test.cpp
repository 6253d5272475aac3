// End to end: a skeletal scene object plays a base animation and a faded
// layer through its default controller, follows the root motion through a
// root animable, and a dispatcher registration fires once at its time.
#include <gtest/gtest.h>

#include <vector>

#include "gut_fixture.h"

#include "gfx/api/animation/CRootAnimable.h"
#include "gfx/api/gfxAnimLayerList.h"
#include "gut/anm/CAnimEventDispatcher.h"

namespace {

using namespace guttest;

struct CCount {
    void On(qor::gfxAnimation, const qor::TAnimEvent& e, const qor::dtl::any&) { mTimes.push_back(e.mEventTime); }
    std::vector<int> mTimes;
};

class SceneAnimEndToEnd : public CGutTest {};

TEST_F(SceneAnimEndToEnd, LayeredObjectFollowsItsRootMotion)
{
    CTestAnim& walk = Load(BoneDoc(), "walk");
    CTestAnim& wave = Load(BoneDoc(5, 100.0f), "wave");
    Hero hero;
    qor::gfxAnimLayerList layers(hero.obj->CreateDefaultAnimController(false));
    ASSERT_TRUE(layers.IsOk());
    qor::gfxAnimation base = layers.GetBaseAnim();
    const int instance = base.SetAnimation(RefOf(walk), Info());
    ASSERT_EQ(instance, 1);
    qor::gfxAnimLayer arms = layers.CreateLayer(THStr("arms"), 1.0f);
    ASSERT_EQ(arms.SetAnimation(RefOf(wave), Info(), 200, 0), 1);

    qor::gfxRootAnimable root(qor::gfxRootAnimable::CreateRootController());
    hero.obj->SetRootController(root.GetRootController());

    qor::CAnimEventDispatcher dispatcher;
    CCount count;
    ASSERT_NE(
        dispatcher.RegisterOnAnimTime(qor::dtl::bind_method<&CCount::On>(&count), base, instance, 250, qor::dtl::any()),
        0);

    float lastX = 0.0f;
    for (int frame = 0; frame < 12; ++frame) {
        hero.obj->Update(50, 0);
        dispatcher.Dispatch();
        const float x = hero.root->GetGlobal().mPos.x;
        EXPECT_GE(x, lastX) << "frame " << frame;
        lastX = x;
        if (frame == 1) {
            // 100 ms into the 200 ms fade-in: half-way between the two.
            const float w = arms.GetFadeWeight();
            EXPECT_NEAR(w, 0.5f, 1e-3f);
            const TVec3f hips = hero.hips->GetLocalPos();
            EXPECT_GT(hips.x, 30.0f);
            EXPECT_LT(hips.x, 70.0f);
        }
    }
    // More than a lap of 40 units along x.
    EXPECT_GE(lastX, 40.0f);
    // The layer is fully in: the bones carry its values.
    EXPECT_GT(hero.hips->GetLocalPos().x, 99.0f);
    EXPECT_EQ(count.mTimes, std::vector<int>{250});

    hero.obj->SetRootController(nullptr);
    hero.obj->SetAnimController(nullptr);
}

} // namespace
