// Scene frames: documents read into transforms and bones, typed searches,
// linking through handles, recursive flags and the fixed-point forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "gfx/api/CWorld.h"
#include "gfx/api/gfxScnFrame.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/CHierarchyRoot.h"
#include "SceneDoc.h"
#include "VynScope.h"

namespace {
namespace frame_test {

using namespace qor;
using namespace qor::gfx;
using TFix = gfxScnFrame::TFix;

TEST(FixedPoint, ConversionsTruncateAndSaturate)
{
    const struct {
        float in;
        int raw;
    } toFixed[] = {
        {1.5f, 49152},
        {-0.00001f, 0}, // toward zero
        {-1.5f, -49152},
        {-0.99999f, -32767},
        {70000.f, 2147483647},
        {-70000.f, std::numeric_limits<int>::min()},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 2147483647},
    };
    for (const auto& c : toFixed) EXPECT_EQ(TFix::FromFloat(c.in).mRaw, c.raw) << c.in;

    const struct {
        int raw;
        float out;
    } toFloat[] = {
        {32768, 1.0f}, {-32768, -1.0f}, {1, 1.f / 32768}, {2147483647, 65536.f}, {-16384, -0.5f},
    };
    for (const auto& c : toFloat) EXPECT_EQ(TFix::FromRaw(c.raw).ToFloat(), c.out) << c.raw;
}

namespace {

struct FrameTest : qortest::CVynTest {
    // The fixture owns its world by value and holds a reference of its own:
    // the frames hold the world too, and the last of them to go must not
    // see the count reach zero and delete a world it did not allocate.
    FrameTest() { mWorld.AddRef(); }
    void TearDown() override
    {
        mHandles.clear();
        EXPECT_EQ(mWorld.GetLiveFrameCount(), 0u);
        qortest::CVynTest::TearDown();
    }
    CScnGrp* Build(const char* text)
    {
        mDocs.emplace_back(std::make_unique<qortest::CSceneDoc>(text));
        CScnGrp* g = mWorld.CreateGroup(THStr("g"), mDocs.back()->Root(), nullptr, false);
        if (g) mHandles.emplace_back(g);
        return g;
    }
    CWorld mWorld;
    std::vector<std::unique_ptr<qortest::CSceneDoc>> mDocs;
    std::vector<gfxScnFrame> mHandles;
};

const char* const kGroup = R"({
  .Scene {
    .Properties { .Position [ 1 0 0 ] }
    .Childs {
      .d1 { .Type 'Primitive' .Properties { .Position [ 0 2 0 ] .Rotation [ 0 0 0 2 ] .Scale [ 2 2 2 ] }
            .Childs { .b1 { .Type 'Dummy' .Properties { .Position [ 0 0 3 ] } } } }
      .bone { .Properties { .Scale 5 } .Childs { .inner { .Type 'Primitive' } } }
      .sub { .Type 'Group' .Childs { .d2 { .Type 'Primitive' } } }
    }
  }
})";

} // namespace

TEST_F(FrameTest, DocumentBuildsFramesBonesAndTransforms)
{
    CScnGrp* g = Build(kGroup);
    ASSERT_NE(g, nullptr);
    gfxScnFrame grp(g);
    EXPECT_EQ(g->GetNode()->GetName(), THStr("Root"));
    EXPECT_EQ(grp.GetName(), THStr("g"));

    gfxScnFrame d1 = grp.FindChild(THStr("d1"), false);
    ASSERT_EQ(d1.GetType(), eFrameType_Dummy);
    GVec3<float> p{}, s{};
    d1.GetPos(p);
    EXPECT_EQ(p, (GVec3<float>{1, 2, 0}));
    d1.GetScale(s);
    EXPECT_EQ(s, (GVec3<float>{2, 2, 2}));
    numeric::TQuaternion<float> q{};
    d1.GetLocalRot(q);
    EXPECT_EQ(q, kIdentityQuat); // (0,0,0,2) normalised

    // "Dummy" is no kind: a bone below the dummy.
    gfxScnFrame b1 = d1.FindChild(eFrameType_Frame);
    EXPECT_EQ(b1.GetName(), THStr("b1"));
    EXPECT_EQ(d1.FindChild(eFrameType_Frame).Get(), b1.Get()); // same plain frame while held
    b1.GetPos(p);
    EXPECT_EQ(p, (GVec3<float>{1, 2, 3}));

    // A scale written as one number reads as zero.
    gfxScnFrame bone = grp.FindChild(THStr("bone"), false);
    EXPECT_EQ(bone.GetType(), eFrameType_Frame);
    bone.GetScale(s);
    EXPECT_EQ(s, (GVec3<float>{0, 0, 0}));
    EXPECT_EQ(bone.FindChild(THStr("inner"), false).GetType(), eFrameType_Dummy);

    // The nested group hangs in the outer tree; its dummy is found only recursively.
    gfxScnFrame sub = grp.FindChild(eFrameType_Group);
    EXPECT_EQ(sub.GetName(), THStr("sub"));
    EXPECT_FALSE(grp.FindChild(THStr("d2"), false).IsOk());
    EXPECT_TRUE(grp.FindChild(THStr("d2"), true).IsOk());
    EXPECT_EQ(grp.FindChild(eFrameType_Group).Get(), sub.Get()); // never the frame itself
}

TEST_F(FrameTest, FlagsRecursiveAndLayers)
{
    CScnGrp* g = Build(kGroup);
    ASSERT_NE(g, nullptr);
    g->SetFlagsRec(0, 0x8, 1u << eFrameType_Dummy);
    gfxScnFrame grp(g);
    gfxScnFrame d2 = grp.FindChild(THStr("d2"), true);
    EXPECT_EQ(d2.Get()->GetFlags(), 0x8u); // nested hierarchies included
    EXPECT_EQ(g->GetFlags(), 0x101u);      // other kinds untouched
    g->SetFlagsRec(kFrameLayerMask, 5u << kFrameLayerShift, 1u << eFrameType_Dummy);
    EXPECT_EQ(d2.Get()->GetFlags(), 0x50000008u);
}

TEST_F(FrameTest, LinkMovesAFrameHeldOnlyByItsOldParent)
{
    CScnGrp* g = Build(kGroup);
    ASSERT_NE(g, nullptr);
    gfxScnFrame grp(g);
    CScnFrame* d1 = grp.FindChild(THStr("d1"), false).Get();
    ASSERT_EQ(d1->GetRefCount(), 1);                   // the link alone
    gfxScnFrame sub = grp.FindChild(eFrameType_Group); // a group's node is "Root", not its name
    ASSERT_TRUE(sub.IsOk());
    GVec3<float> local{}, after{};
    gfxScnFrame(d1).GetLocalPos(local);
    EXPECT_TRUE(sub.Link(gfxScnFrame(d1)));
    EXPECT_EQ(d1->GetRefCount(), 1);
    EXPECT_EQ(d1->GetNode()->GetParent(), sub.Get()->GetNode());
    gfxScnFrame(d1).GetLocalPos(after);
    EXPECT_EQ(local, after);
    // Refused: a frame below itself or below its own descendant.
    EXPECT_FALSE(gfxScnFrame(d1).Link(grp));
    EXPECT_FALSE(sub.Link(sub));
    EXPECT_EQ(sub.Get()->GetNode()->GetParent(), g->GetNode());
}

TEST_F(FrameTest, ScaleStaysOutOfTheTransform)
{
    CScnGrp* g = Build(kGroup);
    ASSERT_NE(g, nullptr);
    gfxScnFrame d1 = gfxScnFrame(g).FindChild(THStr("d1"), false);
    GMat3x4<float> before{}, after{};
    d1.GetTransform(before);
    d1.SetScale(GVec3<float>{9, 9, 9});
    d1.GetTransform(after);
    EXPECT_EQ(before, after);

    // A fixed-point setter of 32768 stores exactly 1.0.
    d1.SetLocalPos(GVec3<TFix>{TFix::FromRaw(32768), TFix::FromRaw(0), TFix::FromRaw(-16384)});
    GVec3<float> p{};
    d1.GetLocalPos(p);
    EXPECT_EQ(p, (GVec3<float>{1, 0, -0.5f}));
    GVec3<TFix> fp{};
    d1.GetPos(fp);
    EXPECT_EQ(fp.x.mRaw, 2 * 32768); // group at x = 1
}

TEST_F(FrameTest, ResetFromAWholeGroupDocument)
{
    CScnGrp* g = Build(kGroup);
    ASSERT_NE(g, nullptr);
    gfxScnFrame grp(g);
    gfxScnFrame d1 = grp.FindChild(THStr("d1"), false);
    d1.SetLocalPos(GVec3<float>{50, 50, 50});
    gfxScnFrame b1 = d1.FindChild(THStr("b1"), false);
    b1.SetLocalPos(GVec3<float>{7, 7, 7});
    gfxScnFrame bone = grp.FindChild(THStr("bone"), false);
    bone.SetLocalPos(GVec3<float>{4, 4, 4});

    // The frame's own entry comes from top-level "Properties"; its children
    // from its entry under "Scene"/"Childs" (the node named "Root" has none,
    // so nothing below it is reset).
    qortest::CSceneDoc doc(R"({ .Properties { .Position [ 3 3 3 ] }
      .Scene { .Childs { .Root { .Childs { .d1 { .Properties { .Position [ 0 1 0 ] }
                                                 .Childs { .b1 { } .zz { } } } } } } } })");
    g->ResetFromRes(doc.Root());
    GVec3<float> p{};
    grp.GetLocalPos(p);
    EXPECT_EQ(p, (GVec3<float>{3, 3, 3}));
    d1.GetLocalPos(p);
    EXPECT_EQ(p, (GVec3<float>{0, 1, 0}));
    b1.GetLocalPos(p);
    EXPECT_EQ(p, (GVec3<float>{0, 0, 0})); // listed without Properties: identity
    bone.GetLocalPos(p);
    EXPECT_EQ(p, (GVec3<float>{4, 4, 4})); // not listed: kept
}

TEST_F(FrameTest, EmptyHandlesDoNothing)
{
    gfxScnFrame none;
    EXPECT_EQ(none.GetType(), eFrameType_Frame);
    EXPECT_TRUE(none.GetName().IsEmpty());
    GVec3<float> p{9, 9, 9};
    none.GetPos(p);
    EXPECT_EQ(p, (GVec3<float>{9, 9, 9}));
    EXPECT_FALSE(none.Link(none));
    EXPECT_FALSE(none.FindChild(eFrameType_Dummy).IsOk());
}

} // namespace frame_test
} // namespace
