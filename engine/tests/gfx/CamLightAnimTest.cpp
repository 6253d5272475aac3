// Cameras and lights driven by animation: their animatable values played
// by the keyframe module's player into the table their AddAnimProps laid out
// (as a property animation lays it out: a per-frame header, then the
// frame's entries), the camera's root controller, and the camera handle's
// animation slots.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../anm/player_fixture.h"
#include "anm/api/anmPlayer.h"
#include "anm/util/CPropRegistry.h"
#include "anm/codecs/AnimCodecLayer.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnCam.h"
#include "gfx/api/gfxScnLight.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "gfx/spatial/CSpatialNode.h"
#include "SceneDoc.h"
#include "VynScope.h"
#include "vyn/ptable/CPropRange.h"

namespace {
namespace cam_light_anim_test {

using namespace qor;
using namespace qor::gfx;
using playertest::Info;
using playertest::LoadAnim;
using playertest::RefOf;

using V3 = GVec3<float>;

// The player's clock runs in whole milliseconds: a sample position lands a
// little before its key.
constexpr float kPlayed = 5e-3f;

const char* kRink = R"({ .Scene { .Childs {
    .cam { .Type 'Camera' .Properties { .fov 1.2 .near 1 .far 100 } }
    .other { .Type 'Camera' .Properties { .fov 1.0 .near 1 .far 50 } }
    .lamp { .Type 'Light' .Properties { .Direction [ 0 0 -1 ] } } } } })";

struct CamLightAnimTest : qortest::CVynTest {
    void SetUp() override
    {
        qortest::CVynTest::SetUp();
        ASSERT_NE(mAnm.Make(nullptr, anm::AnimCodecLayer()), nullptr);
        mDoc = std::make_unique<qortest::CSceneDoc>(kRink);
        mGroup = gfxScnGrp(mWorld->CreateGroup(THStr("rink"), mDoc->Root(), nullptr, false));
        ASSERT_TRUE(mGroup.IsOk());
    }
    void TearDown() override
    {
        mGroup.Reset();
        mScene.Reset();
        EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u);
        mWorldHandle.Reset();
        mDoc.reset();
        mAnm.End();
        qortest::CVynTest::TearDown();
    }
    anm::CModuleParts* Parts() const { return mAnm.mParts.get(); }
    anmtest::TTestModule mAnm;
    template <class T> T* Find(const char* name)
    {
        CScnFrame* f = mGroup.Get()->FindChild(THStr(name), true);
        return static_cast<T*>(f);
    }

    CWorld* mWorld = vyn::mem::New<CWorld>();
    gfxWorld mWorldHandle{mWorld};
    gfxScene mScene;
    gfxScnGrp mGroup;
    std::unique_ptr<qortest::CSceneDoc> mDoc;
};

// An animation of one node under "Root" with one float channel per name,
// sample k of channel c being values[c][k].
codectest::CDoc FloatAnim(const char* node, const std::vector<std::pair<const char*, std::vector<float>>>& channels)
{
    anmtest::HNode::TOffsets offsets;
    std::vector<std::pair<std::string, codectest::CDoc>> blocks;
    for (const auto& [name, values] : channels) {
        offsets.emplace_back(name, anmtest::U(0));
        blocks.emplace_back(name, codectest::RawBlock<float>("RawFloatSample", values, {0}));
    }
    const anmtest::HNode head{"Root", {}, {anmtest::HNode{node, offsets}}};
    return codectest::AnimDoc(anmtest::Props(10, static_cast<std::uint32_t>(channels[0].second.size())),
                              anmtest::HeadArray({head}), codectest::D(std::move(blocks)), codectest::D({}));
}

TEST_F(CamLightAnimTest, CameraFovAndAspectComeFromThePlayer)
{
    CScnCam* cam = Find<CScnCam>("cam");
    ASSERT_NE(cam, nullptr);
    ASSERT_FALSE(cam->IsVertical());
    const float displayAspect = cam->GetAspect();

    CPropTable table;
    ASSERT_NE(table.Add(THStr("cam"), 2u), CPropTable::INVALID_PROPERTY);
    CPropRange range(table, 1);
    cam->AddAnimProps(range);
    ASSERT_EQ(table.GetSize(), 3u);
    EXPECT_EQ(table.GetName(1), THStr("fov"));
    EXPECT_EQ(table.GetName(2), THStr("aspectratio"));
    EXPECT_FLOAT_EQ(*std::as_const(table).GetValueAs<float>(1), 1.2f);
    EXPECT_FLOAT_EQ(*std::as_const(table).GetValueAs<float>(2), displayAspect);
    table.ClearAllModified();

    codectest::CTestAnim anim;
    ASSERT_TRUE(LoadAnim(FloatAnim("cam", {{"fov", {0.6f, 0.9f, 1.2f, 1.5f}}, {"aspectratio", {1.5f, 1.5f, 2.f, 2.f}}}),
                         anim, Parts(), anmtest::FileOf("zoom")));
    anmPlayer player(RefOf(anim), Info(), table);
    ASSERT_FALSE(player.IsEmpty());

    // Vertical-FOV animation (the default): fov over aspect ratio, vertical.
    player.SetToSample(1.f);
    cam->OnAnimUpdate(range);
    EXPECT_TRUE(cam->IsVertical());
    EXPECT_NEAR(cam->GetFOV(true), 0.9f / 1.5f, kPlayed);
    EXPECT_FLOAT_EQ(cam->GetAspect(), displayAspect); // the display's, not the animated one
    EXPECT_FLOAT_EQ(cam->GetNear(), 1.f);
    EXPECT_FLOAT_EQ(cam->GetFar(), 100.f);

    // Nothing new played: a later change by hand stays.
    cam->SetFOV(1.f, false);
    cam->OnAnimUpdate(range);
    EXPECT_FALSE(cam->IsVertical());
    EXPECT_FLOAT_EQ(cam->GetFOV(false), 1.f);

    // Horizontal animation: the played angle as it is.
    gfxScnCam(cam).SetVerticalFovAnimation(false);
    player.SetToSample(2.f);
    cam->OnAnimUpdate(range);
    EXPECT_FALSE(cam->IsVertical());
    EXPECT_NEAR(cam->GetFOV(false), 1.2f, kPlayed);
    const float played = cam->GetFOV(false);

    // A range that holds no pair of floats changes nothing.
    CPropTable other;
    (void)other.Add(THStr("fov"), V3{1, 2, 3});
    CPropRange wrong(other, 0);
    wrong.SetModified();
    cam->OnAnimUpdate(wrong);
    EXPECT_EQ(cam->GetFOV(false), played);
}

TEST_F(CamLightAnimTest, LightDirectionFollowsOnlyMarkedWrites)
{
    mScene = mWorldHandle.CreateScene(THStr("Default"));
    ASSERT_TRUE(mScene.IsOk());
    mScene.AddGroup(mGroup);
    CScnLight* lamp = Find<CScnLight>("lamp");
    ASSERT_NE(lamp, nullptr);
    CSpatialMgr* mgr = mScene.Get()->GetSpatialMgr();
    ASSERT_TRUE(mgr->Update());

    CPropTable table;
    ASSERT_NE(table.Add(THStr("lamp"), 1u), CPropTable::INVALID_PROPERTY);
    CPropRange range(table, 1);
    lamp->AddAnimProps(range);
    ASSERT_EQ(table.GetSize(), 2u);
    EXPECT_EQ(table.GetName(1), THStr("Direction"));
    EXPECT_EQ(*std::as_const(table).GetValueAs<V3>(1), (V3{0, 0, -1}));
    table.ClearAllModified();

    // Which names an animation may drive is the animation control's to
    // declare; "Fov" and "AspectRatio" come built in, the light's direction
    // is declared here in its stead.
    ASSERT_TRUE(mAnm.mModule->mPropRegistry->Add(THStr("Direction"), PropTypeOf<V3>()));
    codectest::CTestAnim anim;
    const std::vector<V3> dirs = {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}};
    const anmtest::HNode head{"Root", {}, {anmtest::HNode{"lamp", {{"Direction", anmtest::U(0)}}}}};
    ASSERT_TRUE(
        LoadAnim(codectest::AnimDoc(anmtest::Props(10, 3), anmtest::HeadArray({head}),
                                    codectest::D({{"Direction", codectest::RawBlock<V3>("RawFloatSample", dirs, {0})}}),
                                    codectest::D({})),
                 anim, Parts(), anmtest::FileOf("sweep")));
    anmPlayer player(RefOf(anim), Info(), table);
    ASSERT_FALSE(player.IsEmpty());

    player.SetToSample(1.f);
    ASSERT_NE(table.GetFlags(1), 0);
    lamp->OnAnimUpdate(range);
    EXPECT_NEAR(lamp->GetDirection().y, -1.f, kPlayed);
    EXPECT_NEAR(lamp->GetDirection().z, 0.f, kPlayed);
    EXPECT_EQ(table.GetFlags(1), 0);
    EXPECT_TRUE(lamp->GetSpatialNode()->IsQueued());
    ASSERT_TRUE(mgr->Update());

    // Unmarked: the value in the table is not taken again.
    lamp->SetDirection({0, 1, 0});
    ASSERT_TRUE(mgr->Update());
    lamp->OnAnimUpdate(range);
    EXPECT_EQ(lamp->GetDirection(), (V3{0, 1, 0}));
    EXPECT_FALSE(lamp->GetSpatialNode()->IsQueued());
    EXPECT_TRUE(mScene.RemoveGroup(mGroup));
}

// A root controller that records what the camera tells it.
class CTestRoot : public IRootController {
public:
    void RegisterFrame(CScnFrame* frame) override
    {
        mFrame = frame;
        ++mRegisterCalls;
    }
    void Update(int ms) override { mUpdates.push_back(ms); }
    dtl::TTypeId GetType() const override { return dtl::TypeId<CTestRoot>(); }
    CScnFrame* GetFrame() override { return mFrame; }

    CScnFrame* mFrame = nullptr;
    int mRegisterCalls = 0;
    std::vector<int> mUpdates;
};

TEST_F(CamLightAnimTest, RootControllerMovesBetweenCameras)
{
    CScnCam* cam = Find<CScnCam>("cam");
    CScnCam* other = Find<CScnCam>("other");
    ASSERT_TRUE(cam && other);
    CTestRoot* root = vyn::mem::New<CTestRoot>();
    const dtl::CRefPtr<CTestRoot> outside(root);

    gfxScnCam handle(cam);
    handle.SetRootController(root);
    EXPECT_EQ(handle.GetRootController(), root);
    EXPECT_EQ(root->mFrame, cam);
    EXPECT_EQ(root->GetRefCount(), 2);
    cam->Update(16, 99);
    EXPECT_EQ(root->mUpdates, std::vector<int>{16});
    handle.SetRootController(root); // the same: nothing
    EXPECT_EQ(root->mRegisterCalls, 1);

    // Taken by another camera: the first lets go of its reference.
    other->SetRootController(root);
    EXPECT_EQ(root->mFrame, other);
    EXPECT_EQ(cam->GetRootController(), nullptr);
    EXPECT_EQ(other->GetRootController(), root);
    EXPECT_EQ(root->GetRefCount(), 2);

    // A controller bound to a frame that is no camera is kept unregistered.
    CTestRoot* foreign = vyn::mem::New<CTestRoot>();
    const dtl::CRefPtr<CTestRoot> holdForeign(foreign);
    foreign->mFrame = mGroup.Get();
    cam->SetRootController(foreign);
    EXPECT_EQ(foreign->mFrame, mGroup.Get());
    EXPECT_EQ(foreign->mRegisterCalls, 0);
    EXPECT_EQ(cam->GetRootController(), foreign);

    // Replaced: the old one is unregistered only when bound here.
    other->SetRootController(nullptr);
    EXPECT_EQ(root->mFrame, nullptr);
    EXPECT_EQ(root->GetRefCount(), 1);
    cam->SetRootController(nullptr);
    EXPECT_EQ(foreign->mFrame, mGroup.Get());
    EXPECT_EQ(foreign->GetRefCount(), 1);

    // A camera that goes lets go of its controller.
    other->SetRootController(root);
    handle.Reset();
    mGroup.Reset();
    EXPECT_EQ(root->mFrame, nullptr);
    EXPECT_EQ(root->GetRefCount(), 1);

    gfxScnCam empty;
    empty.SetRootController(root);
    EXPECT_EQ(empty.GetRootController(), nullptr);
}

// A controller that logs when it is detached (with what its camera's slot
// holds by then) and when it is freed.
class CLoggedRoot : public CTestRoot {
public:
    CLoggedRoot(std::vector<std::string>* log, std::string name) : mLog(log), mName(std::move(name)) {}
    ~CLoggedRoot() override { mLog->push_back(mName + " freed"); }
    void RegisterFrame(CScnFrame* frame) override
    {
        if (!frame && mFrame) {
            const IRootController* held = static_cast<CScnCam*>(mFrame)->GetRootController();
            mLog->push_back(mName + " detached, slot " +
                            (held == nullptr ? "empty"
                             : held == this  ? "self"
                                             : "another"));
        }
        CTestRoot::RegisterFrame(frame);
    }
    std::vector<std::string>* mLog;
    std::string mName;
};

// The cameras hold the only references here: a release out of order would
// free a controller that is still being used.
TEST_F(CamLightAnimTest, CamerasLetGoOfTheirControllersOnlyAfterDetachingThem)
{
    CScnCam* cam = Find<CScnCam>("cam");
    CScnCam* other = Find<CScnCam>("other");
    ASSERT_TRUE(cam && other);
    std::vector<std::string> log;
    auto* first = vyn::mem::New<CLoggedRoot>(&log, "first");
    other->SetRootController(first);
    cam->SetRootController(first);
    EXPECT_EQ(cam->GetRootController(), first);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(log, std::vector<std::string>{});

    // Replaced: the new one is in place when the old one is told.
    cam->SetRootController(vyn::mem::New<CLoggedRoot>(&log, "second"));
    cam->SetRootController(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"first detached, slot another", "first freed",
                                             "second detached, slot empty", "second freed"}));
}

TEST_F(CamLightAnimTest, CameraHandleAnimationSlots)
{
    gfxScnCam cam(Find<CScnCam>("cam"));
    gfxScnCam other(Find<CScnCam>("other"));
    gfxAnimation prop = cam.GetPropAnim();
    ASSERT_TRUE(prop.IsOk());
    EXPECT_EQ(cam.GetPropAnim().Get(), prop.Get()); // made once
    EXPECT_EQ(static_cast<CHierarchyNode*>(prop.Get()->GetRoot()), cam.Get()->GetNode());
    gfxAnimation hier = cam.GetHierarchyAnim();
    ASSERT_TRUE(hier.IsOk());
    EXPECT_NE(hier.Get(), prop.Get());

    // Moved to the other camera's slot and rebound to its root.
    other.SetPropAnim(prop);
    EXPECT_EQ(cam.Get()->GetPropAnimPtr(), nullptr);
    EXPECT_EQ(other.Get()->GetPropAnimPtr(), prop.Get());
    EXPECT_EQ(static_cast<CHierarchyNode*>(prop.Get()->GetRoot()), other.Get()->GetNode());
    // Not held in that slot by a camera: not taken, and the slot empties.
    other.SetHierarchyAnim(prop);
    EXPECT_EQ(other.Get()->GetHierarchyAnimPtr(), nullptr);
    other.SetPropAnim(gfxAnimation());
    EXPECT_EQ(other.Get()->GetPropAnimPtr(), nullptr);
    EXPECT_EQ(prop.Get()->GetRoot(), nullptr); // ended

    gfxScnCam empty;
    EXPECT_FALSE(empty.GetPropAnim().IsOk());
    EXPECT_FALSE(empty.GetHierarchyAnim().IsOk());
    empty.SetPropAnim(hier);
}

TEST_F(CamLightAnimTest, GroupsFindAndReleaseCamerasAndLights)
{
    qortest::CSceneDoc doc(R"({ .Scene { .Childs {
        .cam { .Type 'Camera' .Properties { .fov 1.0 .near 1 .far 50 } }
        .inner { .Type 'Group' .Childs {
            .deep { .Type 'Camera' .Properties { .fov 1.0 .near 1 .far 50 } }
            .deeplamp { .Type 'Light' } } } } } })");
    gfxScnGrp g(mWorld->CreateGroup(THStr("g"), doc.Root(), nullptr, false));
    ASSERT_TRUE(g.IsOk());
    EXPECT_TRUE(g.FindCamera(THStr("cam"), false).IsOk());
    EXPECT_FALSE(g.FindLight(THStr("cam"), true).IsOk()); // of another kind
    EXPECT_FALSE(g.FindCamera(THStr("deep"), false).IsOk());
    EXPECT_TRUE(g.FindCamera(THStr("deep"), true).IsOk());
    EXPECT_TRUE(g.FindLight(THStr("deeplamp"), true).IsOk());

    // By name: cameras are looked for in nested hierarchies, lights are not.
    EXPECT_FALSE(g.ReleaseLight(THStr("deeplamp")).IsOk());
    gfxScnCam deep = g.ReleaseCamera(THStr("deep"));
    ASSERT_TRUE(deep.IsOk());
    EXPECT_FALSE(g.FindCamera(THStr("deep"), true).IsOk());
    EXPECT_EQ(deep.Get()->GetNode()->GetParent(), nullptr);
    EXPECT_TRUE(g.AddCamera(deep));
    EXPECT_EQ(g.FindCamera(THStr("deep"), false).Get(), deep.Get());
    g.ReleaseCamera(deep);
    EXPECT_FALSE(g.FindCamera(THStr("deep"), true).IsOk());

    gfxScnLight made = g.CreateLight(THStr("spot"), res::CResRef(), false);
    ASSERT_TRUE(made.IsOk());
    EXPECT_EQ(g.FindLight(THStr("spot"), false).Get(), made.Get());
    EXPECT_EQ(mWorldHandle.CreateLight(THStr("lone"), res::CResRef()).Get()->GetFlags(), 0x101u);
    gfxScnCam byName = g.CreateCamera(THStr("extra"), res::CResRef(), false);
    ASSERT_TRUE(byName.IsOk());
    EXPECT_EQ(byName.GetFOV(false), 0.f);
    // Made by name alone, its root carries the name, so the group finds it.
    EXPECT_EQ(g.FindCamera(THStr("extra"), false).Get(), byName.Get());

    gfxScnGrp empty;
    EXPECT_FALSE(empty.AddCamera(deep));
    EXPECT_FALSE(empty.FindLight(THStr("spot"), true).IsOk());
}

} // namespace cam_light_anim_test
} // namespace
