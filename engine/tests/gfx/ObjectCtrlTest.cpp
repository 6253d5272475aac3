// Scene objects' hooks: controllers and property animations that move
// between objects, the animatable properties an object offers (played by the
// keyframe animation module into its materials), the controllers' place in
// the updates, physics bindings, user data and the object's document node.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../anm/player_fixture.h"
#include "anm/api/anmPlayer.h"
#include "anm/codecs/AnimCodecLayer.h"
#include "anm/api/anmPropRegistry.h"
#include "anm/util/CPropRegistry.h"
#include "anm/util/anmTableHeaders.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/animation/CAnimLayerList.h"
#include "gfx/api/animation/CPropAnim.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/api/CHierarchyRoot.h"
#include "vyn/ptable/CPropRange.h"
#include "ObjectFixture.h"

namespace {
namespace object_ctrl_test {

using namespace qor;
using namespace qor::gfx;
using HStr = THStr;

// A controller that records its calls.
struct TCalls {
    std::vector<std::string> mLog;
};

class CTestAnimCtrl : public IAnimController {
public:
    explicit CTestAnimCtrl(TCalls* calls) : mCalls(calls) {}
    dtl::TTypeId GetType() const override { return dtl::TypeId<CTestAnimCtrl>(); }
    void Update(int ms) override { mCalls->mLog.push_back("anim " + std::to_string(ms)); }
    void UpdateForRender(int ms) override { mCalls->mLog.push_back("anim render " + std::to_string(ms)); }
    void RegisterObj(CScnObj* object) override { mObj = object; }
    CScnObj* GetObj() const override { return mObj; }
    void GetRootDisplacement(GMat3x4<float>&) const override {}
    TCalls* mCalls;
    CScnObj* mObj = nullptr;
};

class CTestRootCtrl : public IRootController {
public:
    explicit CTestRootCtrl(TCalls* calls) : mCalls(calls) {}
    void RegisterFrame(CScnFrame* frame) override { mFrame = frame; }
    CScnFrame* GetFrame() override { return mFrame; }
    dtl::TTypeId GetType() const override { return dtl::TypeId<CTestRootCtrl>(); }
    void Update(int ms) override { mCalls->mLog.push_back("root " + std::to_string(ms)); }
    TCalls* mCalls;
    CScnFrame* mFrame = nullptr;
};

// What the holder's slot holds, seen from the controller in it.
std::string SlotState(const void* held, const void* self)
{
    return held == nullptr ? "empty" : held == self ? "self" : "another";
}

// Controllers that log when they are detached (with what their object's slot
// holds by then) and when they are freed.
class CLoggedAnimCtrl : public CTestAnimCtrl {
public:
    CLoggedAnimCtrl(TCalls* calls, std::string name) : CTestAnimCtrl(calls), mName(std::move(name)) {}
    ~CLoggedAnimCtrl() override { mCalls->mLog.push_back(mName + " freed"); }
    void RegisterObj(CScnObj* object) override
    {
        if (!object && mObj)
            mCalls->mLog.push_back(mName + " detached, slot " + SlotState(mObj->GetAnimController(), this));
        CTestAnimCtrl::RegisterObj(object);
    }
    std::string mName;
};

class CLoggedRootCtrl : public CTestRootCtrl {
public:
    CLoggedRootCtrl(TCalls* calls, std::string name) : CTestRootCtrl(calls), mName(std::move(name)) {}
    ~CLoggedRootCtrl() override { mCalls->mLog.push_back(mName + " freed"); }
    void RegisterFrame(CScnFrame* frame) override
    {
        if (!frame && mFrame)
            mCalls->mLog.push_back(mName + " detached, slot " +
                                   SlotState(static_cast<CScnObj*>(mFrame)->GetRootController(), this));
        CTestRootCtrl::RegisterFrame(frame);
    }
    std::string mName;
};

class CTestUserData : public gfxUserData {
public:
    explicit CTestUserData(int* released) : mReleased(released) {}
    void Release() override { ++*mReleased; }
    int* mReleased;
};

class ObjectCtrl : public qortest::CObjectTest {
protected:
    void SetUp() override
    {
        qortest::CObjectTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The raw codecs come with the codec layer, which the module takes
        // when it is made.
        ASSERT_NE(mAnm.Make(&mResManager, anm::AnimCodecLayer()), nullptr);
        ASSERT_TRUE(anmPropRegistry(Parts()).Add(HStr("Gloss"), PropTypeOf<float>()));
    }
};

TEST_F(ObjectCtrl, ControllersBelongToOneObjectAtATime)
{
    TCalls calls;
    gfxScnObj a = Object("{ .Type 'Object' .Properties { .Position [ 5 0 0 ] } }");
    gfxScnObj b = Object("{ .Type 'Object' }");
    ASSERT_TRUE(a.IsOk() && b.IsOk());
    dtl::CRefPtr<IAnimController> anim(dtl::NewRefCounted<CTestAnimCtrl>(&calls));
    a.SetAnimController(anim.get());
    EXPECT_EQ(anim->GetObj(), a.Get());
    b.SetAnimController(anim.get());
    EXPECT_EQ(a.GetAnimController(), nullptr);
    EXPECT_EQ(b.GetAnimController(), anim.get());
    EXPECT_EQ(anim->GetObj(), b.Get());
    EXPECT_EQ(anim->GetRefCount(), 2);

    // The default controller replaces another kind only when forced.
    EXPECT_EQ(b.Get()->CreateDefaultAnimController(false), anim.get());
    IAnimController* layers = b.Get()->CreateDefaultAnimController(true);
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(layers->GetType(), dtl::TypeId<CAnimLayerList>());
    EXPECT_EQ(anim->GetObj(), nullptr);
    EXPECT_EQ(anim->GetRefCount(), 1);
    EXPECT_EQ(b.Get()->CreateDefaultAnimController(true), layers);

    // A root controller carries the placement of the object it leaves.
    dtl::CRefPtr<IRootController> root(dtl::NewRefCounted<CTestRootCtrl>(&calls));
    a.SetRootController(root.get());
    b.SetRootController(root.get());
    EXPECT_EQ(a.GetRootController(), nullptr);
    EXPECT_EQ(root->GetFrame(), b.Get());
    EXPECT_EQ(b.Get()->GetNode()->GetGlobal().mPos, (GVec3<float>{5, 0, 0}));

    // One registered with a frame that is not an object is refused.
    gfxScnCam cam = gfxWorld(mWorld).CreateCamera(HStr("cam"));
    dtl::CRefPtr<IRootController> camera(dtl::NewRefCounted<CTestRootCtrl>(&calls));
    camera->RegisterFrame(cam.Get());
    a.SetRootController(camera.get());
    EXPECT_EQ(a.GetRootController(), nullptr);
    EXPECT_EQ(camera->GetRefCount(), 1);
}

// The object's slots hold the only reference in these cases, so a release
// out of order would free a controller that is still being used.
TEST_F(ObjectCtrl, SlotsLetGoOfTheirControllersOnlyAfterDetachingThem)
{
    TCalls calls;
    gfxScnObj a = Object("{ .Type 'Object' }");
    gfxScnObj b = Object("{ .Type 'Object' }");
    ASSERT_TRUE(a.IsOk() && b.IsOk());
    using TLog = std::vector<std::string>;

    auto* anim = dtl::NewRefCounted<CLoggedAnimCtrl>(&calls, "anim");
    auto* root = dtl::NewRefCounted<CLoggedRootCtrl>(&calls, "root");
    a.SetAnimController(anim);
    a.SetRootController(root);
    // Set again: kept, with the one reference.
    a.SetAnimController(anim);
    a.SetRootController(root);
    EXPECT_EQ(anim->GetRefCount(), 1);
    EXPECT_EQ(root->GetRefCount(), 1);

    // Taken over from an object that held the only reference: kept alive.
    b.SetAnimController(anim);
    b.SetRootController(root);
    EXPECT_EQ(b.GetAnimController(), anim);
    EXPECT_EQ(b.GetRootController(), root);
    EXPECT_EQ(anim->GetRefCount(), 1);
    EXPECT_EQ(root->GetRefCount(), 1);
    EXPECT_EQ(calls.mLog, TLog{});

    // Replaced: out of the slot, detached, then freed.
    b.SetAnimController(dtl::NewRefCounted<CLoggedAnimCtrl>(&calls, "anim2"));
    b.SetRootController(dtl::NewRefCounted<CLoggedRootCtrl>(&calls, "root2"));
    EXPECT_EQ(calls.mLog, (TLog{"anim detached, slot empty", "anim freed", "root detached, slot empty", "root freed"}));

    // The default controller forced in, and the object's end, the same.
    calls.mLog.clear();
    ASSERT_NE(b.Get()->CreateDefaultAnimController(true), nullptr);
    b.Reset();
    EXPECT_EQ(calls.mLog,
              (TLog{"anim2 detached, slot empty", "anim2 freed", "root2 detached, slot empty", "root2 freed"}));

    // A property animation set again stays in its slot, bound.
    CScnAnim* prop = a.Get()->CreatePropAnim();
    ASSERT_NE(prop, nullptr);
    a.Get()->SetPropAnim(prop);
    EXPECT_EQ(a.Get()->GetPropAnimPtr(), prop);
    EXPECT_EQ(prop->GetRefCount(), 1);
    EXPECT_NE(prop->GetRoot(), nullptr);
}

TEST_F(ObjectCtrl, UpdatesRunTheHooksInOrder)
{
    TCalls calls;
    gfxScnObj obj = Object("{ .Type 'Object' }");
    ASSERT_TRUE(obj.IsOk());
    obj.SetAnimController(dtl::NewRefCounted<CTestAnimCtrl>(&calls));
    obj.SetRootController(dtl::NewRefCounted<CTestRootCtrl>(&calls));
    obj.Get()->Update(0, 5); // no step: nothing
    obj.Get()->Update(10, 5);
    obj.Get()->UpdateForRender(16, 4);
    obj.Get()->UpdateForRender(0, 8); // the lead alone moves no controller
    EXPECT_EQ(calls.mLog, (std::vector<std::string>{"anim 10", "root 10", "anim render 16", "root 16"}));

    // Physics bindings and the object keep each other until destroyed.
    gfxPhysics physics = obj.GetPhysics();
    ASSERT_TRUE(physics.IsOk());
    EXPECT_TRUE(obj.HasPhysics());
    EXPECT_EQ(physics.Get()->GetOwner(), obj.Get());
    obj.DestroyPhysics();
    EXPECT_FALSE(obj.HasPhysics());
    physics.Reset();

    // Bindings left in place do not keep their object alive: dropping the
    // last handle on an object frees it, and a handle on its bindings that
    // outlives it finds no owner.
    {
        const std::uint32_t live = mWorld->GetLiveFrameCount();
        gfxScnObj held = Object("{ .Type 'Object' }");
        ASSERT_TRUE(held.IsOk());
        EXPECT_EQ(mWorld->GetLiveFrameCount(), live + 1);
        gfxPhysics kept = held.GetPhysics();
        ASSERT_TRUE(kept.IsOk());
        EXPECT_EQ(kept.Get()->GetOwner(), held.Get());
        held.Reset();
        EXPECT_EQ(mWorld->GetLiveFrameCount(), live) << "the object and its bindings held each other";
        EXPECT_EQ(kept.Get()->GetOwner(), nullptr);
    }

    // User data is released when replaced and when the object ends.
    int released = 0;
    CTestUserData first(&released), second(&released);
    obj.SetUserData(&first);
    obj.SetUserData(&first);
    EXPECT_EQ(released, 0);
    obj.SetUserData(&second);
    EXPECT_EQ(released, 1);
    obj.Reset();
    EXPECT_EQ(released, 2);
}

TEST_F(ObjectCtrl, PropertyAnimationsMoveWithTheirObject)
{
    gfxScnObj a = Object("{ .Type 'Object' }");
    gfxScnObj b = Object("{ .Type 'Object' }");
    ASSERT_TRUE(a.IsOk() && b.IsOk());
    gfxAnimation anim = a.GetPropAnim();
    ASSERT_TRUE(anim.IsOk());
    EXPECT_EQ(static_cast<CHierarchyNode*>(anim.Get()->GetRoot()), a.Get()->GetNode());
    b.SetPropAnim(anim);
    EXPECT_EQ(a.Get()->GetPropAnimPtr(), nullptr);
    EXPECT_EQ(b.Get()->GetPropAnimPtr(), anim.Get());
    EXPECT_EQ(static_cast<CHierarchyNode*>(anim.Get()->GetRoot()), b.Get()->GetNode());

    // One that no object holds only releases the current one.
    gfxAnimation loose(vyn::mem::New<CPropAnim>());
    EXPECT_TRUE(loose.Get()->Init(static_cast<CHierarchyRoot*>(a.Get()->GetNode())));
    b.SetPropAnim(loose);
    EXPECT_EQ(b.Get()->GetPropAnimPtr(), nullptr);
    EXPECT_EQ(anim.Get()->GetRoot(), nullptr); // stopped
}

TEST_F(ObjectCtrl, AnimatedPropertiesReachTheMaterialsThroughTheAnimationModule)
{
    gfxScnObj obj = Object("{ .Type 'Object' .Visuals { .body " + Ref(mQuad) + " .plate " + Ref(mWide) + " } }");
    ASSERT_TRUE(obj.IsOk());
    // The object's part of a table: under a header for its node.
    CPropTable table;
    table.Add(HStr("obj"), 0u);
    CPropRange range(table, 1);
    obj.Get()->AddAnimProps(range);
    // Per visual a group (its id) holding its material's group and the
    // material's float and colour parameters.
    ASSERT_EQ(range.GetSize(), 8u);
    EXPECT_EQ(table.GetDef(1).GetName(), HStr("body"));
    EXPECT_EQ(table.GetValueAs<anmPropsGroup>(1)->mCount, 3u);
    EXPECT_EQ(table.GetDef(2).GetName(), HStr("Skin"));
    EXPECT_EQ(table.GetValueAs<anmPropsGroup>(2)->mCount, 2u);
    EXPECT_EQ(table.GetDef(3).GetName(), HStr("Gloss"));
    EXPECT_EQ(table.GetDef(5).GetName(), HStr("plate"));
    *table.GetValueAs<unsigned>(0) = range.GetSize();
    const CMaterial* material = obj.GetVisual(0).Get()->GetMaterial(0);
    EXPECT_FALSE(material->IsShared()); // animation writes into its own instance

    // An animation of the body's gloss, played into the table.
    using namespace codectest;
    CTestAnim gloss;
    const anmtest::CTree offsets = anmtest::D({{"Skin", anmtest::D({{"Gloss", U(0)}})}});
    ASSERT_TRUE(LoadDoc(AnimDoc(Props(10, 3), HeadArray({HNode("obj", {{"body", offsets}})}),
                                D({{"Gloss", RawBlock<float>("RawFloatSample", {0.1f, 0.2f, 0.3f}, {0})}}), D({})),
                        gloss, Parts(), FileOf("gloss")));
    anmPlayer player(res::CResRef(&gloss), playertest::Info(), table);
    ASSERT_FALSE(player.IsEmpty());
    player.SetToSample(2.0f);
    const std::uint32_t slot = material->Find(CPropDef(HStr("Gloss"), PropTypeOf<float>()));
    ASSERT_NE(slot, CPropTableConst::INVALID_PROPERTY);
    EXPECT_FLOAT_EQ(*material->GetParam<float>(slot), 0.3f);
    // The plate's gloss is not animated.
    const CMaterial* plate = obj.GetVisual(1).Get()->GetMaterial(0);
    EXPECT_FLOAT_EQ(*plate->GetParam<float>(slot), 0.5f);

    // The object brings the instances up to date after the step.
    const std::uint32_t id = material->GetInstance()->GetID();
    CPropRange mine(table, 1);
    obj.Get()->OnAnimUpdate(mine);
    EXPECT_NE(material->GetInstance()->GetID(), id);
}

TEST_F(ObjectCtrl, TheObjectFindsItsNodeInAGroupDocument)
{
    gfxScnObj obj = Object("{ .Type 'Object' }");
    ASSERT_TRUE(obj.IsOk());
    const res::CResLock plain = Doc("{ .Type 'Object' }");
    EXPECT_EQ(obj.Get()->FindNodeAnim(plain).GetNode(), plain.GetNode());
    const res::CResLock named = Doc("{ .Scene { .Childs { .other { } .obj { .Flag 1 } } } }");
    EXPECT_EQ(obj.Get()->FindNodeAnim(named).GetNode(), named(HStr("Scene"))(HStr("Childs"))(HStr("obj")).GetNode());
    const res::CResLock unnamed = Doc("{ .Scene { .Childs { .other { } } } }");
    EXPECT_EQ(obj.Get()->FindNodeAnim(unnamed).GetNode(), unnamed(HStr("Scene")).GetNode());
    EXPECT_TRUE(obj.Get()->FindNodeAnim(Doc("{ .Scene { } }")).IsEmpty());
}

} // namespace object_ctrl_test
} // namespace
