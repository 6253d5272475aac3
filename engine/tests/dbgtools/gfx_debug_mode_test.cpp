// The graphics debug module on the engine service of the application tests'
// fixture: entering and leaving, the drawing of a frame, picking by taps and
// the selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CVisual.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxScnObj.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "gut/app/modules/GfxDebugMode.h"
#include "gut/app/modules/GfxDebugModeBindings.h"
#include "vyn/bindings/bindings.h"
#include "vyn/io/FileId.h"
#include "vyn/ptable/CPropTable.h"
#include "anm/CAnimRes.h"
#include "gfx/api/animation/CRootAnimable.h"
#include "gut/anm/CRootInterpolator.h"
#include "gut/camera/ICameraCtrl.h"
#include "recording_draw.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/Expose.h"

namespace qor {
namespace {

using V3 = GVec3<float>;
using vyn::input::TKeyboardEvent;
using vyn::input::TMouseEvent;

// A ball of the given radius around the object's origin: what a ray meets.
class CBallVisual : public gfx::CVisual {
public:
    explicit CBallVisual(float radius) : CVisual(nullptr), mRadius(radius) { AddRef(); }
    const HStr& GetType() const override { return mType; }
    galMesh GetGeometry() override { return galMesh(); }
    galMesh GetGeometry() const override { return galMesh(); }
    gfx::TAABB GetBBox() const override
    {
        return gfx::TAABB(V3(-mRadius, -mRadius, -mRadius), V3(mRadius, mRadius, mRadius));
    }
    gfx::TBoundingSphere<float> GetBSphere() const override { return {V3(0, 0, 0), mRadius}; }
    bool TestNearestRayCollision(const V3& o, const V3& d, float& dist) const override
    {
        const float b = o.x * d.x + o.y * d.y + o.z * d.z;
        const float c = o.x * o.x + o.y * o.y + o.z * o.z - mRadius * mRadius;
        const float disc = b * b - c;
        if (disc < 0.0f) return false;
        const float t = -b - std::sqrt(disc);
        if (t < 0.0f || t >= dist) return false;
        dist = t;
        return true;
    }

private:
    HStr mType{"ball"};
    float mRadius;
};

TKeyboardEvent Key(unsigned int code, bool down, std::uint32_t flags)
{
    TKeyboardEvent e;
    e.mEvent = down ? vyn::input::eKeyPressed : vyn::input::eKeyReleased;
    e.mKey = static_cast<vyn::input::EKeyCode>(code);
    e.mFlags = flags;
    return e;
}

// As the platform sends the end of a touch: the button that came free, and
// nothing held after it.
TMouseEvent Tap(int x, int y, std::uint32_t action = vyn::input::eMouseRelease, std::uint32_t button = 1)
{
    TMouseEvent e;
    e.mAction = action;
    e.mX = x;
    e.mY = y;
    e.mButton = button;
    e.mButtons = action == vyn::input::eMouseRelease ? 0u : button;
    return e;
}

class GfxDebugModule : public enginetest::CEngineFixture {
protected:
    void SetUp() override
    {
        CEngineFixture::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(Start(""));
        ASSERT_TRUE(mEngine.GetScene().IsOk());
        ASSERT_TRUE(mEngine.GetCamera().IsOk());
        mModule = std::make_unique<CGfxDebugMode>(&mEngine);
    }
    void TearDown() override
    {
        mModule.reset();
        CEngineFixture::TearDown();
    }

    gfxScnGrp Group(const char* name) { return mEngine.GetScene().CreateGroup(gfx::THStr(name), res::CResRef(), true); }
    // A ball object of the group at `pos`.
    gfxScnObj Ball(gfxScnGrp& group, const char* name, const V3& pos, float radius)
    {
        gfxScnObj obj = group.CreateDbgObject(gfx::THStr(name), res::CResRef());
        EXPECT_TRUE(obj.IsOk()) << name;
        if (!obj.IsOk()) return obj;
        mVisuals.push_back(std::make_unique<CBallVisual>(radius));
        EXPECT_TRUE(obj.Get()->AddVisual(gfx::THStr("ball"), dtl::CRefPtr<gfx::CVisual>(mVisuals.back().get())));
        obj.GetFrame().SetLocalPos(pos);
        return obj;
    }
    void UpdateScene()
    {
        mEngine.GetScene().UpdateMili(0);
        ASSERT_TRUE(mEngine.GetScene().Get()->GetSpatialMgr()->Update());
    }
    // The ray through the display's centre pixel, where the taps go.
    void CentreRay(V3& origin, V3& dir)
    {
        mEngine.GetCamera().CreateRayParams(GVec2<unsigned>(kTapX, kTapY), origin, dir);
    }
    V3 CameraPos()
    {
        V3 p(0, 0, 0);
        mEngine.GetCamera().GetFrame().GetLocalPos(p);
        return p;
    }
    static constexpr int kTapX = CGfxDebugMode::kDebugWidth / 2;
    static constexpr int kTapY = CGfxDebugMode::kDebugHeight / 2;

    std::vector<std::unique_ptr<CBallVisual>> mVisuals; // outlive the engine's objects
    std::unique_ptr<CGfxDebugMode> mModule;
};

TEST_F(GfxDebugModule, EnteringTwiceLeavesOneSetAndLeavingUndoesEverything)
{
    mEngine.SetResolution(480, 320, true);
    const size_t stacked = mEngine.GetResolutions().size();
    // The callback list's length is the index a search for what is not there gives.
    struct TNever {
        void F(unsigned int) {}
    } never;
    auto callbacks = [&] { return mEngine.FindOnPreRenderCallback(CEngine::TCallback(&never, &TNever::F)); };
    const int render = callbacks();
    mModule->OnEnter();
    mModule->OnEnter();
    EXPECT_EQ(mModule->GetEngine(), &mEngine);
    EXPECT_EQ(mEngine.GetResolution().mWidth, 1024);
    EXPECT_EQ(mEngine.GetResolution().mHeight, 768);
    EXPECT_EQ(mEngine.GetResolutions().size(), stacked + 1) << "one push however often it enters";
    EXPECT_EQ(mEngine.FindOnPreRenderCallback(CEngine::TCallback(mModule.get(), &CGfxDebugMode::Render)), render);
    EXPECT_EQ(callbacks(), render + 1);
    for (int i = 0; i < CGfxDebugMode::eControllerCount; ++i) EXPECT_NE(mModule->GetController(i), nullptr) << i;
    EXPECT_EQ(mModule->GetActiveController(), CGfxDebugMode::eFreeController);
    EXPECT_FALSE(mModule->IsGroupPicking());

    mModule->OnLeave();
    mModule->OnLeave();
    EXPECT_EQ(mModule->GetEngine(), nullptr);
    EXPECT_EQ(mEngine.GetResolution().mWidth, 480);
    EXPECT_EQ(mEngine.GetResolutions().size(), stacked) << "one pop, never one too many";
    EXPECT_EQ(callbacks(), render);
    for (int i = 0; i < CGfxDebugMode::eControllerCount; ++i) EXPECT_EQ(mModule->GetController(i), nullptr) << i;
    // Left, it takes nothing.
    EXPECT_FALSE(mModule->OnMouseEvent(Tap(kTapX, kTapY)));
    EXPECT_FALSE(mModule->OnKeyboardEvent(Key(CGfxDebugMode::kKeyFreeController, false, 1)));

    // Without an engine it stays inert.
    CGfxDebugMode inert(nullptr);
    inert.OnEnter();
    EXPECT_EQ(inert.GetEngine(), nullptr);
    EXPECT_EQ(inert.GetController(CGfxDebugMode::eFreeController), nullptr);
}

TEST_F(GfxDebugModule, AFrameDrawsAxesGridAndTheSelectionBox)
{
    dbgtest::CRecordingDraw draw;
    gfxScnGrp group = Group("g");
    gfxScnObj ball = Ball(group, "ball", V3(3, 0, 0), 1.0f);
    gfxScnObj bare = group.CreateDbgObject(gfx::THStr("bare"), res::CResRef()); // no volume of its own
    UpdateScene();
    mModule->OnEnter();

    struct TCase {
        const char* mName;
        gfxScnFrame mSelect;
        bool mBox;
    };
    const TCase cases[] = {
        {"nothing selected", gfxScnFrame(), false},
        {"an object", ball.GetFrame(), true},
        {"the group: its objects' volumes", group.GetFrame(), true},
        {"the camera: no volume", gfxScnFrame(mEngine.GetCamera().Get()), false},
    };
    for (const TCase& c : cases) {
        mModule->SelectObject(c.mSelect, false);
        draw.Clear();
        mModule->Render(16);
        EXPECT_EQ(draw.mOther, 2) << c.mName << ": the axes and the grid";
        ASSERT_EQ(draw.mAabbs.size(), c.mBox ? 1u : 0u) << c.mName;
        if (!c.mBox) continue;
        const auto& box = draw.mAabbs[0];
        EXPECT_EQ(box.mLine, GVec4<float>(1, 1, 0, 1)) << c.mName << ": yellow";
        EXPECT_EQ(box.mFill, GVec4<float>(0, 0, 0, 0)) << c.mName;
        EXPECT_NEAR(box.mMin.x, 2.0f, 1e-4f) << c.mName;
        EXPECT_NEAR(box.mMax.x, 4.0f, 1e-4f) << c.mName;
        EXPECT_NEAR(box.mMin.y, -1.0f, 1e-4f) << c.mName;
        EXPECT_NEAR(box.mMax.z, 1.0f, 1e-4f) << c.mName;
    }

    // An object outside the spatial manager has no volume: no box at all,
    // not one from the empty volume's corners.
    ASSERT_TRUE(bare.IsOk());
    mModule->SelectObject(bare.GetFrame(), false);
    draw.Clear();
    mModule->Render(16);
    EXPECT_TRUE(draw.mAabbs.empty());

    // Another camera made current: the controllers, the picking and the
    // drawing pause until the module's camera is current again.
    gfxScnCam other(vyn::mem::New<gfx::CScnCam>());
    ASSERT_TRUE(other.IsOk());
    mModule->SelectObject(ball.GetFrame(), false);
    mEngine.SetCamera(other);
    draw.Clear();
    mModule->Render(16);
    EXPECT_EQ(draw.mOther, 0);
    EXPECT_TRUE(draw.mAabbs.empty());
    EXPECT_FALSE(mModule->OnMouseEvent(Tap(kTapX, kTapY)));
    EXPECT_EQ(mModule->GetSelection().Get(), ball.Get()) << "a tap under another camera picks nothing";
    mModule->ActiveDefaultCamera();
    draw.Clear();
    mModule->Render(16);
    EXPECT_EQ(draw.mOther, 2);
    EXPECT_EQ(draw.mAabbs.size(), 1u);
}

TEST_F(GfxDebugModule, TapsPickTheNearestObjectOverAllGroups)
{
    mModule->OnEnter(); // the resolution the taps are measured in
    V3 o, d;
    CentreRay(o, d);
    auto along = [&](float t, float side = 0.0f) { return V3(o.x + d.x * t + side, o.y + d.y * t, o.z + d.z * t); };

    gfxScnGrp first = Group("first"), second = Group("second");
    gfxScnObj farA = Ball(first, "farA", along(20.0f), 1.0f);
    gfxScnObj nearB = Ball(second, "nearB", along(10.0f), 1.0f);
    gfxScnObj tieA = Ball(first, "tieA", along(30.0f, 50.0f), 1.0f);
    gfxScnObj tieB = Ball(second, "tieB", along(30.0f, 50.0f), 1.0f);
    UpdateScene();

    // The nearer object wins, whichever group holds it.
    EXPECT_TRUE(mModule->OnMouseEvent(Tap(kTapX, kTapY)));
    EXPECT_EQ(mModule->GetSelection().Get(), nearB.Get());

    // Group picking while key 19 is held: the root frame of the object's group.
    (void)mModule->OnKeyboardEvent(Key(CGfxDebugMode::kKeyGroupPicking, true, 0));
    EXPECT_TRUE(mModule->IsGroupPicking());
    EXPECT_TRUE(mModule->OnMouseEvent(Tap(kTapX, kTapY)));
    EXPECT_EQ(mModule->GetSelection().Get(), second.Get());
    (void)mModule->OnKeyboardEvent(Key(CGfxDebugMode::kKeyGroupPicking, false, 0));
    EXPECT_FALSE(mModule->IsGroupPicking());

    // Equal distances: the earlier group keeps it.
    nearB.GetFrame().SetLocalPos(along(40.0f, 100.0f));
    farA.GetFrame().SetLocalPos(along(40.0f, -100.0f));
    tieA.GetFrame().SetLocalPos(along(30.0f));
    tieB.GetFrame().SetLocalPos(along(30.0f));
    UpdateScene();
    EXPECT_TRUE(mModule->OnMouseEvent(Tap(kTapX, kTapY)));
    EXPECT_EQ(mModule->GetSelection().Get(), tieA.Get());

    // Only a release of the first button picks; bare ice clears.
    EXPECT_FALSE(mModule->OnMouseEvent(Tap(kTapX, kTapY, vyn::input::eMousePress)));
    EXPECT_FALSE(mModule->OnMouseEvent(Tap(kTapX, kTapY, vyn::input::eMouseRelease, 2)));
    EXPECT_EQ(mModule->GetSelection().Get(), tieA.Get());
    tieA.GetFrame().SetLocalPos(along(30.0f, 100.0f));
    tieB.GetFrame().SetLocalPos(along(30.0f, -100.0f));
    UpdateScene();
    EXPECT_TRUE(mModule->OnMouseEvent(Tap(kTapX, kTapY)));
    EXPECT_FALSE(mModule->GetSelection().IsOk());
}

TEST_F(GfxDebugModule, SelectionFramesWithTheCameraAndFollowsTheInspector)
{
    gfxScnGrp group = Group("g");
    gfxScnObj a = Ball(group, "a", V3(10, 0, 0), 2.0f);
    gfxScnObj b = Ball(group, "b", V3(-10, 0, 0), 1.0f);
    UpdateScene();
    mModule->OnEnter();

    V3 target;
    float distance = -1.0f;
    mModule->GetArcBallTargetDist(target, distance);
    // The whole scene when nothing is selected: x from -11 to 12, and the
    // largest half-width of the nine ranges is that of x.
    EXPECT_NEAR(target.x, 0.5f, 1e-4f);
    EXPECT_NEAR(distance, 11.5f, 1e-3f);

    // Framing: the camera moves to look at the selection, then the free
    // camera carries on from there.
    const V3 before = CameraPos();
    mModule->SelectObject(a.GetFrame(), true);
    EXPECT_NE(CameraPos(), before);
    EXPECT_EQ(mModule->GetActiveController(), CGfxDebugMode::eFreeController);
    mModule->GetArcBallTargetDist(target, distance);
    // The ball's box (half-width 2) is widest along the diagonal directions.
    EXPECT_NEAR(target.x, 10.0f, 1e-4f);
    EXPECT_NEAR(distance, 2.0f * std::sqrt(2.0f), 1e-3f);
    // The expose registry holds the selection as a frame.
    EXPECT_EQ(vynExpose::GetSelectedObj().GetBindedConstPtr(), static_cast<const void*>(a.Get()));
    // The same selection again does not move the camera.
    mEngine.GetCamera().GetFrame().SetLocalPos(V3(0, 0, 50));
    mModule->SelectObject(a.GetFrame(), true);
    EXPECT_EQ(CameraPos(), V3(0, 0, 50));

    // Chosen in the inspector: selected at the next update, camera kept.
    struct TCase {
        const char* mName;
        dtl::TTypeId mType;
        gfx::CScnFrame* mFrame;
        gfx::CScnFrame* mExpect;
    };
    const TCase cases[] = {
        {"an object as a frame", dtl::TypeId<gfx::CScnFrame>(), b.Get(), b.Get()},
        {"a group", dtl::TypeId<gfx::CScnGrp>(), group.Get(), group.Get()},
        {"an object", dtl::TypeId<gfx::CScnObj>(), a.Get(), a.Get()},
        {"a camera frame: ignored", dtl::TypeId<gfx::CScnFrame>(), mEngine.GetCamera().Get(), a.Get()},
    };
    for (const TCase& c : cases) {
        vynBindedObj bound;
        bound._init(c.mType, nullptr, c.mFrame, c.mFrame);
        vynExpose::SetSelectedObj(bound);
        mModule->Update(TStepRecord{});
        EXPECT_EQ(mModule->GetSelection().Get(), c.mExpect) << c.mName;
        EXPECT_EQ(CameraPos(), V3(0, 0, 50)) << c.mName;
    }
}

TEST_F(GfxDebugModule, ContentNotYetPlacedIsFramedOnceItHasAVolume)
{
    gfxScnGrp group = Group("g");
    mModule->OnEnter();
    // Made this frame: the scene has not placed it, so it has no volume yet.
    gfxScnObj a = Ball(group, "a", V3(10, 0, 0), 2.0f);
    mEngine.GetCamera().GetFrame().SetLocalPos(V3(0, 0, 50));
    mModule->SelectObject(a.GetFrame(), true);
    EXPECT_EQ(CameraPos(), V3(0, 0, 50)) << "nothing to aim at yet";
    mModule->Render(0);
    EXPECT_EQ(CameraPos(), V3(0, 0, 50));
    UpdateScene();
    mModule->Render(0);
    const V3 framed = CameraPos();
    EXPECT_NE(framed, V3(0, 0, 50));
    // Once only: the user's camera is left alone afterwards.
    mEngine.GetCamera().GetFrame().SetLocalPos(V3(0, 0, 60));
    mModule->Render(0);
    EXPECT_EQ(CameraPos(), V3(0, 0, 60));
    // Another selection before the volume came drops the pending framing.
    gfxScnObj b = Ball(group, "b", V3(-10, 0, 0), 1.0f);
    mModule->SelectObject(b.GetFrame(), true);
    mModule->SelectObject(gfxScnFrame(), false);
    UpdateScene();
    mModule->SelectObject(b.GetFrame(), false);
    mModule->Render(0);
    EXPECT_EQ(CameraPos(), V3(0, 0, 60));
}

// An object with nothing to draw (a dummy made from a rig) never gets a
// volume: it is framed at once by its own nodes, each widened by half a
// unit, and still draws no box. An object hung below it is not its extent.
TEST_F(GfxDebugModule, AnObjectWithNothingToDrawIsFramedByItsNodes)
{
    dbgtest::CRecordingDraw draw;
    gfxScnGrp group = Group("g");
    mModule->OnEnter();
    const struct {
        const char* mName;
        std::vector<V3> mBones; // chained, each relative to the one before
        V3 mCentre;
        float mHalf;
    } cases[] = {
        {"a lone node", {}, V3(20, 0, 0), 0.5f},
        {"a limb up", {V3(0, 0, 1), V3(0, 0, 2)}, V3(20, 0, 1.5f), 2.0f},
        {"a limb aside", {V3(-4, 0, 0)}, V3(18, 0, 0), 2.5f},
    };
    for (const auto& c : cases) {
        gfxScnObj bare = group.CreateDbgObject(gfx::THStr(c.mName), res::CResRef());
        ASSERT_TRUE(bare.IsOk()) << c.mName;
        bare.GetFrame().SetLocalPos(V3(20, 0, 0));
        gfx::CHierarchyNode* parent = bare.Get()->GetNode();
        for (const V3& b : c.mBones) {
            parent = gfx::CScnFrame::AddChild(gfx::THStr("bone"), gfx::TAffinef{gfx::IdentityAffine().mRot, b},
                                              gfx::TVec3f{1, 1, 1}, parent);
            ASSERT_NE(parent, nullptr) << c.mName;
        }
        // Another object below the last node lies far off: not part of the frame.
        gfxScnObj hung = group.CreateDbgObject(gfx::THStr("hung"), res::CResRef());
        ASSERT_TRUE(hung.IsOk());
        ASSERT_TRUE(bare.GetFrame().Link(hung.GetFrame()));
        hung.GetFrame().SetLocalPos(V3(0, 300, 0));

        mEngine.GetCamera().GetFrame().SetLocalPos(V3(0, 0, 50));
        mModule->SelectObject(bare.GetFrame(), true);
        const V3 at = CameraPos();
        ASSERT_NE(at, V3(0, 0, 50)) << c.mName << ": framed without waiting for the scene";
        // The orbit camera framed it around the nodes' centre.
        V3 target(0, 0, 0);
        float half = 0.0f;
        mModule->GetArcBallTargetDist(target, half);
        EXPECT_NEAR(target.x, c.mCentre.x, 1e-4f) << c.mName;
        EXPECT_NEAR(target.y, c.mCentre.y, 1e-4f) << c.mName;
        EXPECT_NEAR(target.z, c.mCentre.z, 1e-4f) << c.mName;
        EXPECT_GE(half, c.mHalf - 1e-4f) << c.mName;
        draw.Clear();
        mModule->Render(16);
        EXPECT_TRUE(draw.mAabbs.empty()) << c.mName << ": still no box";
        mModule->SelectObject(gfxScnFrame(), false);
    }
}

TEST_F(GfxDebugModule, KeysSwitchControllerAndSkeletons)
{
    gfxScnGrp group = Group("g");
    gfxScnObj a = Ball(group, "a", V3(0, 0, 0), 1.0f);
    UpdateScene();
    mModule->OnEnter();
    mModule->ActiveArcBallController();
    EXPECT_EQ(mModule->GetActiveController(), CGfxDebugMode::eArcBallController);
    // Keys act on release with the debug bit only.
    (void)mModule->OnKeyboardEvent(Key(CGfxDebugMode::kKeyFreeController, false, 0));
    EXPECT_EQ(mModule->GetActiveController(), CGfxDebugMode::eArcBallController);
    (void)mModule->OnKeyboardEvent(Key(CGfxDebugMode::kKeyFreeController, false, 1));
    EXPECT_EQ(mModule->GetActiveController(), CGfxDebugMode::eFreeController);

    // Skeleton key: nothing without an object selected; then boxes, lines, none, boxes.
    (void)mModule->OnKeyboardEvent(Key(CGfxDebugMode::kKeySkeleton, false, 1));
    EXPECT_TRUE(mModule->GetSkeletons().empty());
    mModule->SelectObject(a.GetFrame(), false);
    const int expect[] = {CDebugSkeleton::eShowBones, CDebugSkeleton::eShowLines, -1, CDebugSkeleton::eShowBones};
    for (int e : expect) {
        (void)mModule->OnKeyboardEvent(Key(CGfxDebugMode::kKeySkeleton, false, 1));
        const unsigned i = mModule->FindSkeleton(a.Get());
        if (e < 0) {
            EXPECT_EQ(i, mModule->GetSkeletons().size());
        } else {
            ASSERT_LT(i, mModule->GetSkeletons().size());
            EXPECT_EQ(mModule->GetSkeletons()[i].GetShowType(), e);
        }
    }
    // The skeleton list outlives leaving; a skeleton whose object the scene
    // let go of is dropped at the next update.
    mModule->OnLeave();
    EXPECT_EQ(mModule->GetSkeletons().size(), 1u);
    mModule->OnEnter();
    vynExpose::SetSelectedObj(vynBindedObj()); // the registry's selection holds its object too
    const gfx::CScnObj* raw = a.Get();
    group.ReleaseObject(a);
    a = gfxScnObj();
    ASSERT_EQ(raw->GetRefCount(), 1);
    mModule->Update(TStepRecord{});
    EXPECT_TRUE(mModule->GetSkeletons().empty());
}

TEST_F(GfxDebugModule, SkeletonConventionsAndClearingTheScene)
{
    gfxScnGrp first = Group("first"), second = Group("second");
    gfxScnObj a = Ball(first, "a", V3(0, 0, 0), 1.0f);
    gfxScnObj b = Ball(second, "b", V3(5, 0, 0), 1.0f);
    UpdateScene();
    mModule->OnEnter();

    // Without a skeleton nothing changes; then from Z-up: Z-forward, Y-up,
    // Z-forward.
    mModule->SelectObject(a.GetFrame(), false);
    mModule->ToogleSkeletonConvention();
    EXPECT_TRUE(mModule->GetSkeletons().empty());
    mModule->ToogleSkeletonShow();
    ASSERT_EQ(mModule->GetSkeletons().size(), 1u);
    const int expect[] = {CDebugSkeleton::eUpFrontZ, CDebugSkeleton::eUpY, CDebugSkeleton::eUpFrontZ};
    for (int e : expect) {
        mModule->ToogleSkeletonConvention();
        EXPECT_EQ(mModule->GetSkeletons()[0].GetUpConvention(), e);
    }
    mModule->SetSkeletonConvention(CDebugSkeleton::eUpZ);
    EXPECT_EQ(mModule->GetSkeletons()[0].GetUpConvention(), CDebugSkeleton::eUpZ);
    // Another object selected: a's skeleton is not its.
    mModule->SelectObject(b.GetFrame(), false);
    mModule->SetSkeletonConvention(CDebugSkeleton::eUpY);
    mModule->ToogleSkeletonConvention();
    EXPECT_EQ(mModule->GetSkeletons()[0].GetUpConvention(), CDebugSkeleton::eUpZ);

    mModule->ClearState();
    EXPECT_FALSE(mModule->GetSelection().IsOk());
    EXPECT_EQ(mEngine.GetScene().GetGroupCount(), 2u);
    mModule->SelectObject(b.GetFrame(), false);
    mModule->ClearScene();
    EXPECT_FALSE(mModule->GetSelection().IsOk());
    EXPECT_EQ(mEngine.GetScene().GetGroupCount(), 0u);
    // The skeleton of an object the scene let go of goes at the next update.
    first = gfxScnGrp();
    vynExpose::SetSelectedObj(vynBindedObj());
    a = gfxScnObj();
    mModule->Update(TStepRecord{});
    EXPECT_TRUE(mModule->GetSkeletons().empty());
}

// The names of a table's entries, in order.
std::vector<std::string> Names(const CPropTable& table)
{
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < table.GetSize(); ++i) names.push_back(table.GetName(i).c_str());
    return names;
}

TEST_F(GfxDebugModule, TheInspectorReachesTheModuleWhileItIsEntered)
{
    gfxScnGrp group = Group("g");
    gfxScnObj a = Ball(group, "a", V3(0, 0, 0), 1.0f);
    UpdateScene();
    gfx::CScnCam* camera = mEngine.GetCamera().Get();
    const unsigned attached = vynExpose::GetAttachedCount();
    CPropTable out;
    EXPECT_TRUE(vyn::GetActions(dtl::TypeId<gfx::CScnCam>(), out, camera));
    EXPECT_EQ(out.GetSize(), 0u) << "nothing before entering";

    mModule->OnEnter();
    mModule->OnEnter();
    EXPECT_EQ(vynExpose::GetAttachedCount(), attached + 1) << "exposed once however often it enters";
    // The module's own actions in order, each with its file parameters by
    // position.
    EXPECT_TRUE(vyn::GetActions(dtl::TypeId<CGfxDebugMode>(), out, mModule.get()));
    const std::vector<std::string> names = Names(out);
    using TFiles = std::vector<std::string>;
    const struct {
        const char* action;
        TFiles files;
    } actions[] = {
        {"Clear scene", {}},
        {"Clear state", {}},
        {"Create group", {"Group file"}},
        {"Create anim", {"Anim file"}},
        {"Create state machine", {"State machine file"}},
        {"Create animated group", {"Group file", "Anim file"}},
        {"Create group with state machine", {"Group file", "State machine file"}},
        {"Set anim to selection", {"Anim file"}},
        {"Toogle skeleton convention", {}},
        {"Toogle root controller", {}},
        {"Toogle skeleton show", {}},
        {"Clear selection", {}},
        {"Select arcball camera controller", {}},
        {"Select free camera controller", {}},
        {"Select gfx debug mode camera", {}},
    };
    ASSERT_EQ(names.size(), std::size(actions) + 1);
    EXPECT_EQ(names[0], "Category");
    for (std::uint32_t i = 0; i < std::size(actions); ++i) {
        EXPECT_EQ(names[i + 1], actions[i].action);
        const CPropTable* files = out.GetValueAs<CPropTable>(i + 1);
        ASSERT_NE(files, nullptr) << actions[i].action;
        EXPECT_EQ(Names(*files), actions[i].files) << actions[i].action;
        for (std::uint32_t f = 0; f < files->GetSize(); ++f)
            EXPECT_NE(files->GetValueAs<vyn::io::CFileId>(f), nullptr) << actions[i].action;
    }

    // Cameras, objects and groups, also as frames: the module's action, once.
    const struct {
        dtl::TTypeId type;
        const void* object;
        const char* action;
    } cases[] = {
        {dtl::TypeId<gfx::CScnCam>(), camera, "Set active"},
        {dtl::TypeId<gfx::CScnFrame>(), camera, "Set active"},
        {dtl::TypeId<gfx::CScnObj>(), a.Get(), "Select on debug mode"},
        {dtl::TypeId<gfx::CScnFrame>(), group.Get(), "Select on debug mode"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(vyn::GetActions(c.type, out, c.object));
        const std::vector<std::string> offered = Names(out); // other binders add theirs
        EXPECT_EQ(std::count(offered.begin(), offered.end(), c.action), 1) << c.action;
    }
    EXPECT_TRUE(vyn::GetActions(dtl::TypeId<gfx::CScnObj>(), out, nullptr));
    EXPECT_EQ(out.GetSize(), 0u);

    // Selecting from the inspector frames the object; the module's actions
    // match their names in any letter case.
    const CPropTable none;
    EXPECT_TRUE(vyn::DoAction(dtl::TypeId<gfx::CScnObj>(), none, a.Get(), vyn::TBindName("Select on debug mode")));
    EXPECT_EQ(mModule->GetSelection().Get(), a.GetFrame().Get());
    EXPECT_TRUE(vyn::DoAction(dtl::TypeId<CGfxDebugMode>(), none, mModule.get(), vyn::TBindName("CLEAR SELECTION")));
    EXPECT_FALSE(mModule->GetSelection().IsOk());
    // A file action without its file loads nothing.
    EXPECT_TRUE(TGfxDebugModeBindings::DoAction(dtl::TypeId<CGfxDebugMode>(), none, mModule.get(),
                                                vyn::TBindName("Create state machine")));
    EXPECT_EQ(mEngine.GetScene().GetGroupCount(), 1u);
    EXPECT_FALSE(
        TGfxDebugModeBindings::DoAction(dtl::TypeId<CGfxDebugMode>(), none, mModule.get(), vyn::TBindName("Explode")));
    EXPECT_FALSE(
        TGfxDebugModeBindings::DoAction(dtl::TypeId<gfx::CScnObj>(), none, a.Get(), vyn::TBindName("Clear scene")));

    mModule->OnLeave();
    EXPECT_EQ(vynExpose::GetAttachedCount(), attached);
    EXPECT_TRUE(vyn::GetActions(dtl::TypeId<gfx::CScnFrame>(), out, camera));
    const std::vector<std::string> left = Names(out);
    EXPECT_EQ(std::count(left.begin(), left.end(), "Set active"), 0) << "no \"Set active\" after leaving";
    EXPECT_TRUE(vyn::GetActions(dtl::TypeId<CGfxDebugMode>(), out, mModule.get()));
    EXPECT_EQ(out.GetSize(), 0u);
}

// A keyframe animation of properties only: what carries the character flag.
class CFlagAnim : public anm::CAnimRes {
public:
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

// Documents written as text for the content operations.
class GfxDebugContent : public GfxDebugModule {
protected:
    res::CResRef Doc(const std::string& text)
    {
        mDocs.push_back(std::make_unique<enginetest::CConfigDoc>(text));
        EXPECT_TRUE(mDocs.back()->mParsed) << text;
        return res::CResRef(&mDocs.back()->mDoc);
    }
    gfxScnGrp Dummies() { return mEngine.GetScene().FindGroup(gfx::THStr("DummyGroup")); }
    std::string SelectedName()
    {
        const gfxScnFrame& s = mModule->GetSelection();
        return s.IsOk() ? s.Get()->GetName().c_str() : "";
    }
    std::vector<std::unique_ptr<enginetest::CConfigDoc>> mDocs;
};

TEST_F(GfxDebugContent, LoadsThatFailChangeNothing)
{
    gfxScnGrp group = Group("g");
    gfxScnObj a = Ball(group, "a", V3(0, 0, 0), 1.0f);
    UpdateScene();
    mModule->OnEnter();
    // Missing files, and names that leave the game's data, which are never opened.
    const char* names[] = {"absent.grp", "../outside.grp", "maps/../../outside.anm", "/etc/passwd", ""};
    for (bool selected : {true, false}) {
        mModule->SelectObject(selected ? a.GetFrame() : gfxScnFrame(), false);
        for (const char* name : names) {
            const vyn::io::CFileId file(name);
            EXPECT_FALSE(mModule->CreateGrp(file).IsOk()) << name;
            EXPECT_FALSE(mModule->CreateAnim(file)) << name;
            EXPECT_FALSE(mModule->SetAnimationToSelection(file)) << name;
            EXPECT_FALSE(mModule->CreateStateMachine(file)) << name; // no state-machine service either
            EXPECT_FALSE(mModule->CreateGrpWithAnim(file, file)) << name;
            EXPECT_EQ(mModule->GetSelection().Get(), selected ? a.GetFrame().Get() : nullptr) << name;
        }
        EXPECT_EQ(mEngine.GetScene().GetGroupCount(), 1u) << "no empty group, no dummy group";
        EXPECT_EQ(mModule->GetDummyCounter(), 0);
        EXPECT_TRUE(mModule->GetSkeletons().empty());
    }
    EXPECT_FALSE(mModule->CreateAnim(res::CResRef()));
}

TEST_F(GfxDebugContent, AGroupSelectsItsFirstObjectOrItsRoot)
{
    mModule->OnEnter();
    const struct {
        const char* name;
        const char* doc;
        const char* selected;
    } cases[] = {
        {"nested.grp",
         "{ .Scene { .Childs { .d { .Type 'Dummy' .Childs { .first { .Type 'Object' } } } .second { .Type 'Object' } "
         "} } }",
         "first"},
        {"bare.grp", "{ .Scene { .Childs { .d { .Type 'Dummy' } } } }", "bare.grp"},
    };
    for (const auto& c : cases) {
        mModule->ClearState();
        const gfxScnGrp group = mModule->CreateGrp(CGfxDebugMode::HStrNS(c.name), Doc(c.doc));
        ASSERT_TRUE(group.IsOk()) << c.doc;
        EXPECT_EQ(mEngine.GetScene().FindGroup(gfx::THStr(c.name)).Get(), group.Get());
        EXPECT_STRCASEEQ(SelectedName().c_str(), c.selected);
    }
}

TEST_F(GfxDebugContent, DummyObjectsAreNumberedOnceAndLiveInOneGroup)
{
    mModule->OnEnter();
    const res::CResRef animation = Doc("{ .Properties { .Version 7 } }");
    EXPECT_EQ(mModule->GetNewDummyName(), CGfxDebugMode::HStrNS("DummyObj0"));
    const char* expect[] = {"DummyObj1", "DummyObj2", "DummyObj3"};
    for (int i = 0; i < 3; ++i) {
        if (i == 2) mModule->ClearScene(); // the next load makes the group again
        mModule->ClearState();
        ASSERT_TRUE(mModule->CreateAnim(animation)) << i;
        EXPECT_STRCASEEQ(SelectedName().c_str(), expect[i]);
        const gfxScnGrp dummies = Dummies();
        ASSERT_TRUE(dummies.IsOk());
        EXPECT_EQ(mModule->GetSelection().Get()->GetParent(), dummies.Get()) << i;
        // Shown as boxes.
        const unsigned k = mModule->FindSkeleton(static_cast<gfx::CScnObj*>(mModule->GetSelection().Get()));
        ASSERT_LT(k, mModule->GetSkeletons().size());
        EXPECT_EQ(mModule->GetSkeletons()[k].GetShowType(), CDebugSkeleton::eShowBones);
    }
    EXPECT_EQ(mEngine.GetScene().GetGroupCount(), 1u);
    // With a selection no dummy is made.
    ASSERT_TRUE(mModule->CreateAnim(animation));
    EXPECT_EQ(mModule->GetDummyCounter(), 4);
}

TEST_F(GfxDebugContent, TheCharacterFlagComesOnlyFromKeyframeAnimations)
{
    // A document that merely looks like one carries no flag.
    const res::CResRef lookalike = Doc("{ .Properties { .Version 7 .Character 1 } }");
    EXPECT_FALSE(CGfxDebugMode::IsCharacterAnimation(lookalike));
    EXPECT_FALSE(CGfxDebugMode::IsCharacterAnimation(res::CResRef()));
    CFlagAnim character, plain;
    ASSERT_TRUE(character.UpdateProperties(res::CResLock(Doc("{ .Version 7 .Character 1 }"))));
    ASSERT_TRUE(plain.UpdateProperties(res::CResLock(Doc("{ .Version 7 }"))));
    EXPECT_TRUE(CGfxDebugMode::IsCharacterAnimation(res::CResRef(&character)));
    EXPECT_FALSE(CGfxDebugMode::IsCharacterAnimation(res::CResRef(&plain)));

    // A character animation goes to objects only: on a group it is refused.
    gfxScnGrp group = Group("g");
    gfxScnObj a = Ball(group, "a", V3(0, 0, 0), 1.0f);
    mModule->OnEnter();
    mModule->SelectObject(group.GetFrame(), false);
    EXPECT_FALSE(mModule->CreateAnim(res::CResRef(&character)));
    EXPECT_TRUE(mModule->CreateAnim(res::CResRef(&plain)));
    EXPECT_TRUE(mModule->CreateAnim(lookalike));
    mModule->SelectObject(a.GetFrame(), false);
    EXPECT_TRUE(mModule->CreateAnim(res::CResRef(&character)));
    mModule->SelectObject(mEngine.GetCamera().GetFrame(), false);
    EXPECT_FALSE(mModule->CreateAnim(res::CResRef(&plain)));
    EXPECT_EQ(mModule->GetDummyCounter(), 0);
}

TEST_F(GfxDebugContent, VolumesAndTheRootControllerToggle)
{
    gfxScnGrp group = Group("g");
    gfxScnObj a = Ball(group, "a", V3(0, 0, 0), 1.0f);
    Ball(group, "b", V3(5, 0, 0), 1.0f);
    UpdateScene();
    mModule->OnEnter();
    using TVol = phy::col::FixedVol<float>;
    TVol volume = TVol::Empty();
    EXPECT_FALSE(mModule->GetBV(gfxScnObj(), volume));
    EXPECT_FALSE(mModule->GetBV(gfxScnGrp(), volume));
    ASSERT_TRUE(mModule->GetBV(group, volume));
    EXPECT_FLOAT_EQ(volume[0].mMin, -1.0f);
    EXPECT_FLOAT_EQ(volume[0].mMax, 6.0f);
    ASSERT_TRUE(mModule->GetBV(a, volume));
    EXPECT_FLOAT_EQ(volume[0].mMax, 1.0f);

    V3 lo, hi;
    mModule->GetSelectionMinMax(lo, hi);
    EXPECT_EQ(lo, V3(1, 1, 1)) << "nothing selected: the empty volume";
    EXPECT_EQ(hi, V3(0, 0, 0));
    mModule->SelectObject(group.GetFrame(), false);
    mModule->GetSelectionMinMax(lo, hi);
    EXPECT_EQ(lo, V3(-1, -1, -1));
    EXPECT_EQ(hi, V3(6, 1, 1));

    // Only an object's root controller swaps: animable, interpolator, animable.
    mModule->ToogleRootController();
    EXPECT_EQ(a.GetRootController(), nullptr);
    mModule->SelectObject(a.GetFrame(), false);
    const dtl::TTypeId kinds[] = {gfx::CRootAnimable::GetClassType(), CRootInterpolator::GetClassType(),
                                  gfx::CRootAnimable::GetClassType()};
    for (dtl::TTypeId kind : kinds) {
        (void)mModule->OnKeyboardEvent(Key(CGfxDebugMode::kKeyRootController, false, 1));
        ASSERT_NE(a.GetRootController(), nullptr);
        EXPECT_EQ(a.GetRootController()->GetType(), kind);
    }
}

} // namespace
} // namespace qor
