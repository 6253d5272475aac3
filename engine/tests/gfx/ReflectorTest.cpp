// Reflectors: the mirror read from documents, the sphere it is filed under,
// lookup through the group and world handles, and refused documents.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gfx/api/CScene.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnReflector.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "gfx/spatial/CSpatialNode.h"
#include "NoticeRecorder.h"
#include "SceneDoc.h"
#include "VynScope.h"
#include "vyn/mem/memory.h"

namespace {
namespace reflector_test {

using namespace qor;
using namespace qor::gfx;

using V3 = GVec3<float>;
using V4 = GVec4<float>;

// Exact comparison, no tolerance. Since -0.f == 0.f holds, the sign of a zero plane distance does
// not matter here.
bool Same(const V4& a, const V4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// The rotation is a quarter turn about y (0.7071068 is both the sine and cosine of 45 degrees).
// The bitangent has length 2, so normalising it would show, and .goal is a named entry that is no
// reflector.
const char* kIce = R"({ .Scene { .Childs {
    .goal { .Type 'Primitive' }
    .ice { .Type 'Reflector' .Properties { .Position [ 10 0 0 ] .Rotation [ 0 0.7071068 0 0.7071068 ]
           .Normal [ 0 1 0 ] .Tangent [ 1 0 0 ] .Bitangent [ 0 0 2 ] .Center [ 0 2 0 ] .Width 6 .Height 8 } } } } })";

// mWorldHandle is built from mWorld, so mWorld has to stay declared before it: members are
// initialised in declaration order.
struct ReflectorTest : qortest::CVynTest {
    void SetUp() override
    {
        qortest::CVynTest::SetUp();
        mNotices = std::make_unique<qortest::CNoticeRecorder>();
    }
    void TearDown() override
    {
        // Group and scene handles go first, so that the live frame count is read while the world
        // is still held. A frame that outlives them fails the test here.
        mGroup.Reset();
        mScene.Reset();
        EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u);
        mWorldHandle.Reset();
        mNotices.reset();
        qortest::CVynTest::TearDown();
    }
    // Every document is kept in mDocs until the fixture goes, so the root handed out stays backed.
    // The unique_ptr keeps each document at its address when the vector grows.
    res::CResLock Doc(const std::string& text)
    {
        mDocs.emplace_back(std::make_unique<qortest::CSceneDoc>(text));
        return mDocs.back()->Root();
    }

    std::unique_ptr<qortest::CNoticeRecorder> mNotices;
    CWorld* mWorld = vyn::mem::New<CWorld>();
    gfxWorld mWorldHandle{mWorld};
    gfxScene mScene;
    gfxScnGrp mGroup;
    std::vector<std::unique_ptr<qortest::CSceneDoc>> mDocs;
};

TEST_F(ReflectorTest, DocumentGivesPlaneAndBasisAsAuthored)
{
    mGroup = gfxScnGrp(mWorld->CreateGroup(THStr("rink"), Doc(kIce), nullptr, false));
    ASSERT_TRUE(mGroup.IsOk());
    gfxScnReflector ice = mGroup.FindReflector(THStr("ice"), false);
    ASSERT_TRUE(ice.IsOk());
    EXPECT_EQ(ice.GetName(), THStr("ice"));
    EXPECT_EQ(ice.GetFrame().GetType(), eFrameType_Reflector);
    EXPECT_EQ(ice.Get()->GetFlags(), 0x109u);
    // The distance is minus the normal times the centre: -(0*0 + 1*2 + 0*0) = -2, the plane y = 2
    // before any frame movement.
    EXPECT_TRUE(Same(ice.GetPlane(), V4{0, 1, 0, -2}));
    EXPECT_EQ(ice.GetNormal(), (V3{0, 1, 0}));
    EXPECT_EQ(ice.GetTangent(), (V3{1, 0, 0}));
    EXPECT_EQ(ice.GetBitangent(), (V3{0, 0, 2})); // not normalised
    EXPECT_EQ(ice.GetCenter(), (V3{0, 2, 0}));    // not moved by the frame
    EXPECT_EQ(ice.Get()->GetWidth(), 6.f);
    EXPECT_EQ(ice.Get()->GetHeight(), 8.f);
    // Lookup needs both the name and the type to match, so an existing name of another type gives
    // an empty handle.
    EXPECT_FALSE(mGroup.FindReflector(THStr("goal"), false).IsOk()); // a dummy
    EXPECT_FALSE(mGroup.FindOccluder(THStr("ice"), false).IsOk());

    // The world picks the named entry of a whole group document, or the first.
    gfxScnReflector lone = mWorldHandle.CreateReflector(THStr("ice"), res::CResRef(Doc(kIce)));
    ASSERT_TRUE(lone.IsOk());
    EXPECT_TRUE(Same(lone.GetPlane(), V4{0, 1, 0, -2}));
    EXPECT_EQ(lone.Get()->GetNode()->GetName(), THStr("ice"));

    // An empty handle answers with zeros and an empty frame, so callers can read it without
    // checking first.
    gfxScnReflector empty;
    EXPECT_TRUE(Same(empty.GetPlane(), V4{0, 0, 0, 0}));
    EXPECT_EQ(empty.GetNormal(), (V3{0, 0, 0}));
    EXPECT_FALSE(empty.GetFrame().IsOk());
}

TEST_F(ReflectorTest, VolumeIsTheSphereAroundTheMovedCentre)
{
    mScene = mWorldHandle.CreateScene(THStr("Default"));
    ASSERT_TRUE(mScene.IsOk());
    mGroup = mScene.CreateGroup(THStr("rink"), res::CResRef(Doc(kIce)), true);
    ASSERT_TRUE(mGroup.IsOk());
    // Made without a document: the defaults, and a sphere of radius 0 at its
    // frame's position.
    CScnReflector* bare = mGroup.Get()->CreateReflector(THStr("bare"), res::CResLock(), false);
    ASSERT_NE(bare, nullptr);
    // With the default normal (0, 0, 1) and a centre at the origin, the distance comes out as
    // minus zero.
    EXPECT_TRUE(Same(bare->GetPlane(), V4{0, 0, 1, -0.f}));
    EXPECT_EQ(bare->GetNormal(), (V3{0, 0, 1}));
    EXPECT_EQ(bare->GetTangent(), (V3{0, 1, 0}));
    EXPECT_EQ(bare->GetBitangent(), (V3{1, 0, 0}));
    gfxScnFrame(bare).SetLocalPos(V3{1, 2, 3});
    // The volumes checked below are filled in by the index's refresh, so it has to run after the
    // frame was moved.
    ASSERT_TRUE(mScene.Get()->GetSpatialMgr()->Update());

    CSpatialNode* node = mGroup.Get()->FindReflector(THStr("ice"), false)->GetSpatialNode();
    ASSERT_NE(node, nullptr);
    // Centre (0, 2, 0) + position (10, 0, 0); the quarter turn is not applied.
    const float r = 5.f;
    // The radius is half the diagonal of the 6 by 8 rectangle: sqrt(3*3 + 4*4) = 5. Along x the
    // sphere therefore spans 5 to 15.
    EXPECT_FLOAT_EQ(node->mVol[0].mMin, 10.f - r);
    EXPECT_FLOAT_EQ(node->mVol[0].mMax, 10.f + r);
    EXPECT_FLOAT_EQ(node->mVol[1].mMin, 2.f - r);
    EXPECT_FLOAT_EQ(node->mVol[2].mMax, r);
    // The fourth axis is the unit diagonal of x and y: (10 + 2) * sqrt(0.5) is about 8.49, plus 5
    // gives 13.49. The axis has length 1, so the radius is not scaled.
    EXPECT_FLOAT_EQ(node->mVol[3].mMax, 12.f * std::sqrt(0.5f) + r);

    CSpatialNode* point = bare->GetSpatialNode();
    ASSERT_NE(point, nullptr);
    (void)point->SetDirty();
    ASSERT_TRUE(mScene.Get()->GetSpatialMgr()->Update());
    // With radius 0 the smallest and largest values coincide at the position (1, 2, 3).
    EXPECT_FLOAT_EQ(point->mVol[0].mMin, 1.f);
    EXPECT_FLOAT_EQ(point->mVol[0].mMax, 1.f);
    EXPECT_FLOAT_EQ(point->mVol[2].mMin, 3.f);
    EXPECT_TRUE(mScene.RemoveGroup(mGroup));
}

TEST_F(ReflectorTest, IncompleteDocumentsAreRefusedAndLeaveNothing)
{
    // The complete set is accepted first, so a refusal below comes from the one thing changed. It
    // has no .Position or .Rotation, so those may be left out.
    const char* full = ".Normal [ 0 1 0 ] .Tangent [ 1 0 0 ] .Bitangent [ 0 0 1 ] .Center [ 0 0 0 ] .Width 6 .Height 8";
    gfxScnReflector whole(mWorld->CreateReflector(
        THStr("r"), Doc(std::string("{ .Type 'Reflector' .Properties { ") + full + " } }"), nullptr, false));
    EXPECT_TRUE(whole.IsOk());
    // Let go before the loop, which expects no live frames after each refusal.
    whole.Reset();
    // In order: no normal, no height, a normal of two numbers, text as centre, text as width, and
    // no properties at all.
    const char* broken[] = {
        ".Tangent [ 1 0 0 ] .Bitangent [ 0 0 1 ] .Center [ 0 0 0 ] .Width 6 .Height 8",
        ".Normal [ 0 1 0 ] .Tangent [ 1 0 0 ] .Bitangent [ 0 0 1 ] .Center [ 0 0 0 ] .Width 6",
        ".Normal [ 0 1 ] .Tangent [ 1 0 0 ] .Bitangent [ 0 0 1 ] .Center [ 0 0 0 ] .Width 6 .Height 8",
        ".Normal [ 0 1 0 ] .Tangent [ 1 0 0 ] .Bitangent [ 0 0 1 ] .Center 'middle' .Width 6 .Height 8",
        ".Normal [ 0 1 0 ] .Tangent [ 1 0 0 ] .Bitangent [ 0 0 1 ] .Center [ 0 0 0 ] .Width 'wide' .Height 8",
        "",
    };
    for (const char* props : broken) {
        const auto notices = qortest::CNoticeRecorder::sCount;
        const std::string text = std::string("{ .Scene { .Childs { .ok { .Type 'Primitive' } .r { .Type 'Reflector' "
                                             ".Properties { ") +
                                 props + " } } } } }";
        // One bad reflector refuses the whole group, although .ok before it is valid.
        EXPECT_EQ(mWorld->CreateGroup(THStr("g"), Doc(text), nullptr, false), nullptr) << props;
        EXPECT_GT(qortest::CNoticeRecorder::sCount, notices) << props;
        // The frame of .ok must be gone too, not just the reflector's.
        EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u) << props;
    }
}

} // namespace reflector_test
} // namespace
