// Property animations: a camera's field of view played from an animation,
// the table built from the frames the animation has channels for, and its
// regeneration when the hierarchy's properties change.
#include <gtest/gtest.h>

#include "gut_fixture.h"
#include "scene_fixture.h"

#include "anm/util/anmTableHeaders.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/animation/CPropAnim.h"
#include "gfx/api/gfxScnCam.h"
#include "gfx/api/gfxScnGrp.h"

namespace {

using namespace guttest;

class PropAnim : public CGutTest {};

TEST_F(PropAnim, CameraFieldOfViewFollowsTheAnimation)
{
    const std::vector<float> fovs = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f};
    const HNode head{"Root", {}, {HNode{"cam2", {{"Fov", U(0)}}}, HNode{"other", {{"Fov", U(0)}}}}};
    CTestAnim& zoom = Load(
        AnimDoc(Props(10, 5), HeadArray({head}), D({{"Fov", RawBlock<float>("RawFloatSample", fovs, {0})}}), D({})),
        "zoom");
    CSceneHost host;
    host.AddFile("rink", "{ .Scene { .Childs { .cam2 { .Type 'Camera' .Properties { .fov 1 .near 1 .far 10 } } "
                         ".still { .Type 'Camera' .Properties { .fov 1 .near 1 .far 10 } } } } }");
    qor::gfxScnGrp group = host.mScene.CreateGroup(THStr("rink"), host.GetRes(CSceneHost::FileOf("rink")), true);
    ASSERT_TRUE(group.IsOk());
    qor::gfxScnCam cam = group.FindCamera(THStr("cam2"), false);
    ASSERT_TRUE(cam.IsOk());
    cam.Get()->SetVerticalFovAnimation(false);

    // Played on the group: only the frame with channels gets a group.
    qor::gfxAnimation anim = group.GetPropAnim();
    ASSERT_EQ(anim.SetAnimation(RefOf(zoom), Once()), 1);
    host.Render(16);
    host.Render(234); // 250 ms: sample 2 of the 4 steps over 500 ms
    const qor::CPropTable& table = anim.Get()->GetTable();
    ASSERT_GE(table.GetSize(), 3u);
    const qor::anmPropHeader* header = table.GetValueAs<qor::anmPropHeader>(0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->mCount, 2u); // Fov, AspectRatio
    EXPECT_EQ(table.GetSize(), 3u);
    EXPECT_NEAR(cam.Get()->GetFOV(false), 1.5f, 1e-3f);
    EXPECT_FLOAT_EQ(group.FindCamera(THStr("still"), false).Get()->GetFOV(false), 1.0f);

    // A change of the hierarchy's properties builds the table again.
    const std::uint32_t changes = table.GetImp()->mValueCounter;
    group.Get()->GetNode()->NotifyPropertyChanged();
    host.Render(16);
    EXPECT_NE(anim.Get()->GetTable().GetImp()->mValueCounter, changes);

    // Dropping the frame's group; then a transition switches at once.
    static_cast<qor::gfx::CPropAnim*>(anim.Get())->NotifyAnimable(cam.Get()->GetNode());
    EXPECT_EQ(anim.Get()->GetTable().GetSize(), 0u);
    qor::anmTransitionInfo cut = At(-1.0f, 0.5f);
    EXPECT_EQ(anim.AddTransition(RefOf(zoom), Once(), cut), 2);
    EXPECT_EQ(anim.Get()->GetQueue()->mTrans.mWaiting[0].mTransition.mFade, 0.0f);
    group.RemoveFromScene();
}

} // namespace
