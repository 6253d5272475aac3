// The debug skeleton: what it draws per show type and up convention, bones of
// zero length and along the parent's X axis, the object left untouched, and
// the handle's references.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/TransformMath.h"
#include "gfx/api/gfxScnObj.h"
#include "gut/anm/dbg/DebugSkeleton.h"
#include "numeric/vecmath.h"
#include "recording_draw.h"

namespace qor {
namespace {

using V3 = GVec3<float>;
using V4 = GVec4<float>;
using Q = numeric::TQuaternion<float>;
using dbgtest::CRecordingDraw;

// The translation goes into the fourth value of each row, which is column 3 for Column below. The
// rotation part is the identity, so every bone made with it keeps its parent's axes.
GMat3x4<float> At(const V3& p) { return GMat3x4<float>{{1, 0, 0, p.x, 0, 1, 0, p.y, 0, 0, 1, p.z}}; }

void ExpectNear(const V3& a, const V3& b, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// Columns 0 to 2 are a frame's axes and column 3 is its origin, the same layout that At writes.
V3 Column(const GMat3x4<float>& m, unsigned c) { return V3(m(0, c), m(1, c), m(2, c)); }

// Render takes no draw object: what a skeleton draws reaches the test's CRecordingDraw through the
// debug-draw registration, which one test takes away with RemoveGuiDebug.
class DebugSkeleton : public enginetest::CEngineFixture {
protected:
    void SetUp() override
    {
        CEngineFixture::SetUp();
        // A skip in the base SetUp returns from that function only, so without this check the
        // lines below would still run and use the engine.
        if (IsSkipped()) return;
        ASSERT_TRUE(Start(""));
        ASSERT_NE(mEngine.GetWorld().Get(), nullptr);
    }
    void TearDown() override
    {
        // The handle lets go of its object before the base teardown, so the fixture holds no scene
        // object past that step.
        mObj = gfxScnObj();
        CEngineFixture::TearDown();
    }
    // An object at the origin with the bones given as (parent index, local
    // position) pairs; index 0 is the object itself, bone i is index i + 1.
    gfx::CScnObj* Object(const std::vector<std::pair<int, V3>>& bones)
    {
        gfx::CScnObj* obj = mEngine.GetWorld().Get()->CreateObject(gfx::THStr("skel"), gfx::THStr("skel"),
                                                                   res::CResLock(), nullptr, true);
        // The fixture keeps the newest object only. A second call replaces the handle, so a test
        // that still needs the earlier object must hold its own reference to it.
        mObj = gfxScnObj(obj);
        std::vector<gfx::CScnFrame*> frames{obj};
        for (size_t i = 0; i < bones.size(); ++i) {
            const std::string name = "bone" + std::to_string(i);
            // When bone i is added the list holds i + 1 frames, so its parent index may be at most
            // i: parents have to come before their children. In kChain the second and third bones
            // both name index 1, which is the first bone.
            frames.push_back(frames[bones[i].first]->AddChild(gfx::THStr(name.c_str()), At(bones[i].second)));
        }
        return obj;
    }
    gfxScnObj mObj;
};

// Bones: a -> +1 Y, b -> +1 Y under a, c at the joint of a (zero length).
const std::vector<std::pair<int, V3>> kChain = {{0, V3(0, 1, 0)}, {1, V3(0, 1, 0)}, {1, V3(0, 0, 0)}};

TEST_F(DebugSkeleton, LinesPerConvention)
{
    struct TCase {
        const char* mName;
        // Kept as a plain int so that a case can pass 7, a value other than the two show types the
        // tests name; it is cast where it is set.
        int mShowType;
        CDebugSkeleton::EUpConvention mConvention;
        std::vector<std::pair<V3, V3>> mLines; // child joint, parent joint
    };
    const TCase cases[] = {
        {"no turn",
         0,
         CDebugSkeleton::eUpZ,
         {{V3(0, 1, 0), V3(0, 0, 0)}, {V3(0, 2, 0), V3(0, 1, 0)}, {V3(0, 1, 0), V3(0, 1, 0)}}},
        {"any show type but 1 draws lines",
         7,
         CDebugSkeleton::eUpZ,
         {{V3(0, 1, 0), V3(0, 0, 0)}, {V3(0, 2, 0), V3(0, 1, 0)}, {V3(0, 1, 0), V3(0, 1, 0)}}},
        {"Y up is turned onto Z",
         0,
         CDebugSkeleton::eUpY,
         {{V3(0, 0, 1), V3(0, 0, 0)}, {V3(0, 0, 2), V3(0, 0, 1)}, {V3(0, 0, 1), V3(0, 0, 1)}}},
        {"a quarter turn about Y leaves Y bones",
         0,
         CDebugSkeleton::eUpFrontZ,
         {{V3(0, 1, 0), V3(0, 0, 0)}, {V3(0, 2, 0), V3(0, 1, 0)}, {V3(0, 1, 0), V3(0, 1, 0)}}},
    };
    // All cases draw this one object. The expected positions come from adding up the chain: joints
    // at (0,1,0), (0,2,0) and again (0,1,0), in the order the bones were added. With eUpY each
    // (0,y,0) becomes (0,0,y).
    gfx::CScnObj* obj = Object(kChain);
    CRecordingDraw draw;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        // A fresh skeleton per case, so that no show type or convention carries over from the case
        // before.
        gutDebugSkeleton skeleton(obj);
        skeleton.SetShowType(static_cast<CDebugSkeleton::EShowType>(c.mShowType));
        skeleton.SetUpConvention(c.mConvention);
        skeleton.SetColor(V4(1, 0.5f, 0, 1));
        draw.Clear();
        skeleton.Render();
        // This has to be an ASSERT: the loop below indexes the recorded lines by the expected
        // count. The zero-length bone counts too, as a line whose two ends are the same point.
        ASSERT_EQ(draw.mLines.size(), c.mLines.size()) << "one line per bone; the root draws none";
        for (size_t i = 0; i < c.mLines.size(); ++i) {
            ExpectNear(draw.mLines[i].mFrom, c.mLines[i].first, "child joint " + std::to_string(i));
            ExpectNear(draw.mLines[i].mTo, c.mLines[i].second, "parent joint " + std::to_string(i));
            EXPECT_EQ(draw.mLines[i].mColor, V4(1, 0.5f, 0, 1));
        }
        EXPECT_TRUE(draw.mBoxes.empty());
        EXPECT_TRUE(draw.mSpheres.empty());
    }
}

TEST_F(DebugSkeleton, BonesAsBoxesAlongTheBone)
{
    struct TCase {
        const char* mName;
        V3 mBone;       // the one bone's local position under the object
        float mHalf;    // half the box's length
        bool mIdentity; // no alignment turn: the parent's (identity) axes
    };
    // The half length is half the distance between the joints: (1,1,1) has length sqrt(3), so
    // about 0.866. A box is symmetric about its centre, so a bone along -X is covered without any
    // turn. The last case still has its small length, 0.00025 and not 0, which the 1e-6 tolerance
    // below can tell apart.
    const TCase cases[] = {
        {"a bone along Y is turned onto it", V3(0, 2, 0), 1.0f, false},
        {"a slanted bone", V3(1, 1, 1), std::sqrt(3.0f) * 0.5f, false},
        {"parallel to X: no turn", V3(3, 0, 0), 1.5f, true},
        {"anti-parallel to X: no turn", V3(-3, 0, 0), 1.5f, true},
        {"zero length: no turn", V3(0, 0, 0), 0.0f, true},
        {"shorter than the threshold: no turn", V3(0, 0.0005f, 0), 0.00025f, true},
    };
    CRecordingDraw draw;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        gutDebugSkeleton skeleton(Object({{0, c.mBone}}));
        skeleton.SetShowType(CDebugSkeleton::eShowBones);
        draw.Clear();
        skeleton.Render();
        ASSERT_EQ(draw.mBoxes.size(), 1u);
        ASSERT_EQ(draw.mSpheres.size(), 1u);
        const auto& box = draw.mBoxes[0];
        EXPECT_NEAR(box.mHalf.x, c.mHalf, 1e-6f);
        EXPECT_EQ(box.mHalf.y, 0.01f);
        EXPECT_EQ(box.mHalf.z, 0.01f);
        EXPECT_EQ(box.mLine, V4(0, 0, 1, 1));
        EXPECT_EQ(box.mFill, CDebugSkeleton::sDefaultColor) << "filled with the skeleton's colour";
        // The parent joint is at the origin with identity axes, so the middle of the bone is
        // simply half its local position.
        ExpectNear(Column(box.mFrame, 3), numeric::Scale(c.mBone, 0.5f), "centred on the bone");
        if (c.mIdentity) {
            ExpectNear(Column(box.mFrame, 0), V3(1, 0, 0), "X kept");
            ExpectNear(Column(box.mFrame, 1), V3(0, 1, 0), "Y kept");
        } else {
            // Only the X axis is fixed by the bone. The roll around it is left open, so Y is
            // merely checked to be perpendicular to X.
            ExpectNear(Column(box.mFrame, 0), numeric::Normalize(c.mBone), "X along the bone");
            EXPECT_NEAR(numeric::Dot(Column(box.mFrame, 1), Column(box.mFrame, 0)), 0.0f, 1e-5f);
        }
        const auto& sphere = draw.mSpheres[0];
        ExpectNear(sphere.mCentre, c.mBone, "at the child joint");
        EXPECT_EQ(sphere.mRadius, 0.01f);
        EXPECT_EQ(sphere.mU, 4);
        EXPECT_EQ(sphere.mV, 4);
        EXPECT_EQ(sphere.mLine, V4(0, 1, 0, 1));
        EXPECT_EQ(sphere.mFill, V4(0, 0, 0, 0)) << "not filled";
    }
}

TEST_F(DebugSkeleton, DrawingNeverChangesTheObject)
{
    gfx::CScnObj* obj = Object(kChain);
    gfx::CHierarchyNode* root = obj->GetNode();
    // The squares add up to 0.01 + 0.04 + 0.09 + 0.86 = 1, a unit rotation. With values like
    // these, turning the root for drawing and turning it back could leave rounding errors, which
    // the exact comparisons below would show.
    root->SetLocal(V3(5, 6, 7), Q(0.1f, 0.2f, 0.3f, 0.927362f));
    const Q local = root->GetLocalRot();
    const V3 pos = root->GetLocalPos();
    // The child's global position is compared as well, because it would reveal a convention turn
    // left behind in the hierarchy even if the root's local values were right.
    const gfx::TAffinef boneBefore = root->GetFirstChild()->GetGlobal();
    gutDebugSkeleton skeleton(obj);
    CRecordingDraw draw;
    for (int convention = 0; convention < CDebugSkeleton::eUpConventionCount; ++convention) {
        skeleton.SetUpConvention(static_cast<CDebugSkeleton::EUpConvention>(convention));
        for (int show = 0; show < 2; ++show) {
            skeleton.SetShowType(static_cast<CDebugSkeleton::EShowType>(show));
            skeleton.Render();
            EXPECT_EQ(root->GetLocalRot(), local) << "convention " << convention << ", bit for bit";
            EXPECT_EQ(root->GetLocalPos(), pos);
        }
    }
    const gfx::TAffinef boneAfter = root->GetFirstChild()->GetGlobal();
    EXPECT_EQ(boneAfter.mPos, boneBefore.mPos);
    // The turn is about the object's own axes: a turned object's skeleton is
    // the untouched one turned about the object's origin.
    draw.Clear();
    // The loops end with the box show type, so lines have to be chosen again before mLines can be
    // checked.
    skeleton.SetShowType(CDebugSkeleton::eShowLines);
    skeleton.SetUpConvention(CDebugSkeleton::eUpY);
    skeleton.Render();
    ASSERT_FALSE(draw.mLines.empty());
    const gfx::TAffinef g = root->GetGlobal();
    // The convention turn is applied first and the object's own rotation after it. For eUpY the
    // inner product takes (0,1,0) to (0,0,1), so the joint lies one unit from the object's origin
    // along the object's own Z axis.
    const V3 expected = numeric::Add(
        g.mPos, gfx::MulVec(g.mRot, gfx::MulVec(gfx::QuatToMatrix(CDebugSkeleton::sConventionRot[1]), V3(0, 1, 0))));
    ExpectNear(draw.mLines[0].mFrom, expected, "the first bone's joint, turned");
    ExpectNear(draw.mLines[0].mTo, g.mPos, "the root stays");
}

TEST_F(DebugSkeleton, WithoutObjectOrDrawObjectNothingIsDrawn)
{
    CRecordingDraw draw;
    // Two different states: this handle has a skeleton without an object, while the
    // default-constructed one below has no skeleton at all.
    gutDebugSkeleton none(nullptr);
    none.Render();
    gutDebugSkeleton empty;
    empty.Render();
    EXPECT_TRUE(draw.mLines.empty());
    gutDebugSkeleton skeleton(Object(kChain));
    vyn::dbg::RemoveGuiDebug(&draw);
    skeleton.Render(); // no debug-draw object: skipped, no crash
    // The recorder goes back into the registration it had before the removal; nothing is rendered
    // after this, so the check below still speaks for the skipped Render.
    vyn::dbg::AddGuiDebug(&draw);
    EXPECT_TRUE(draw.mLines.empty());
}

TEST(DebugSkeletonHandle, EmptyHandleAndReferences)
{
    gutDebugSkeleton empty;
    // Without a skeleton the getters answer fixed defaults: blue, scale 0, no object and line
    // drawing.
    EXPECT_EQ(empty.GetColor(), V4(0, 0, 1, 1));
    EXPECT_EQ(empty.GetScale(), 0.0f);
    EXPECT_EQ(empty.GetScnObj(), nullptr);
    empty.SetScale(3.0f);
    empty.SetShowType(CDebugSkeleton::eShowBones);
    EXPECT_EQ(empty.GetShowType(), CDebugSkeleton::eShowLines) << "setters do nothing";
    EXPECT_FALSE(empty.IsOk());
    EXPECT_FALSE(empty.GetRenderCallback().empty());
    EXPECT_TRUE(empty.IsOk()) << "asking for the callback makes a skeleton";

    gutDebugSkeleton a(nullptr);
    a.SetScale(2.5f);
    // A raw pointer that adds no reference; it stays valid as long as the handle a lives.
    CDebugSkeleton* s = a.Get();
    EXPECT_EQ(s->GetRefCount(), 1);
    {
        gutDebugSkeleton b(a);
        EXPECT_EQ(s->GetRefCount(), 2);
        gutDebugSkeleton c;
        // The count goes from 2 to 3, one each for a, b and c. When the block ends b and c give
        // theirs back and 1 is left.
        c = b;
        EXPECT_EQ(c.GetScale(), 2.5f) << "shared";
        EXPECT_EQ(s->GetRefCount(), 3);
    }
    EXPECT_EQ(s->GetRefCount(), 1);
    gutDebugSkeleton& self = a;
    // The handle holds the only reference here, so an assignment that released before it acquired
    // would take the count from 1 to 0 and lose the skeleton.
    a = self;
    ASSERT_TRUE(a.IsOk()) << "self-assignment keeps the skeleton";
    EXPECT_EQ(a.GetScale(), 2.5f);
    EXPECT_EQ(s->GetRefCount(), 1);
}

TEST_F(DebugSkeleton, RetargetingMovesTheObjectReference)
{
    gfx::CScnObj* first = Object(kChain);
    // Needed because the next call of Object replaces the fixture's handle, which would otherwise
    // be the test's only hold on the first object.
    gfxScnObj keepFirst(first);
    gfx::CScnObj* second = Object({{0, V3(1, 0, 0)}});
    // Taken as a baseline, since keepFirst and other holders are in the count too; the test looks
    // only at the change of one.
    const int before = first->GetRefCount();
    gutDebugSkeleton skeleton;
    skeleton.RegisterObj(first);
    EXPECT_TRUE(skeleton.IsOk()) << "an empty handle makes a skeleton";
    EXPECT_EQ(first->GetRefCount(), before + 1);
    skeleton.RegisterObj(second);
    EXPECT_EQ(first->GetRefCount(), before) << "the previous object is released";
    EXPECT_EQ(skeleton.GetScnObj(), second);
    skeleton.RegisterObj(nullptr);
    EXPECT_EQ(skeleton.GetScnObj(), nullptr);
}

TEST_F(DebugSkeleton, TheRegisteredCallbackKeepsTheSkeletonAlive)
{
    CRecordingDraw draw;
    gfx::CScnObj* obj = Object(kChain);
    CDebugSkeleton* first = nullptr;
    {
        gutDebugSkeleton skeleton(obj);
        first = skeleton.Get();
        skeleton.RegisterRenderCallback(mEngine);
        skeleton.RegisterRenderCallback(mEngine); // once
        EXPECT_TRUE(skeleton.IsRenderCallbackRegistered());
        // One reference for the handle and one for the callback. A second registration that was
        // really added would show here, and would double the lines drawn below.
        EXPECT_EQ(skeleton.Get()->GetRefCount(), 2);
    }
    // The last handle is gone; the frame still draws through the callback.
    mEngine.Render(16, mScheduler);
    EXPECT_EQ(draw.mLines.size(), 3u);

    gutDebugSkeleton again(obj);
    again.RegisterRenderCallback(mEngine);
    again.UnRegisterRenderCallback();
    EXPECT_FALSE(again.IsRenderCallbackRegistered());
    EXPECT_EQ(again.Get()->GetRefCount(), 1);
    draw.Clear();
    mEngine.Render(16, mScheduler);
    EXPECT_EQ(draw.mLines.size(), 3u) << "only the first skeleton's callback is left";
    // The raw pointer is still good because the registered callback owns the remaining reference.
    gutDebugSkeleton last = gutDebugSkeleton::FromSkeleton(first);
    EXPECT_EQ(first->GetRefCount(), 2);
    last.UnRegisterRenderCallback();
    // What is left is the handle last; the skeleton goes with it when the test ends.
    EXPECT_EQ(first->GetRefCount(), 1);
}

} // namespace
} // namespace qor
