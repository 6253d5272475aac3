// Frame snapshots: a ring of the local transforms of a frame's subtree,
// re-collected when the tree changes, and restored exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "gfx/api/CFrameSnapshot.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/gfxScnFrame.h"
#include "gfx/api/CHierarchyRoot.h"
#include "SceneDoc.h"
#include "vyn/mem/memory.h"
#include "VynScope.h"

namespace {
namespace frame_snapshot_test {

using namespace qor;
using namespace qor::gfx;

namespace {

const char* const kCharacter = R"({
  .Scene {
    .Childs {
      .hip { .Childs { .knee { .Childs { .foot { } } } } }
      .marker { .Type 'Primitive' }
      .prop { .Type 'Group' .Childs { .inner { .Type 'Primitive' } } }
    }
  }
})";

struct FrameSnapshotTest : qortest::CVynTest {
    // The fixture owns its world by value and holds a reference of its own:
    // the frames hold the world too, and the last of them to go must not
    // see the count reach zero and delete a world it did not allocate.
    FrameSnapshotTest() { mWorld.AddRef(); }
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
    CHierarchyNode* Find(CScnGrp* g, const char* name)
    {
        return gfxScnFrame(g).FindChild(THStr(name), false).Get()
                   ? gfxScnFrame(g).FindChild(THStr(name), false).Get()->GetNode()
                   : nullptr;
    }
    CWorld mWorld;
    std::vector<std::unique_ptr<qortest::CSceneDoc>> mDocs;
    std::vector<gfxScnFrame> mHandles;
};

TQuatf Quat(float i) { return TQuatf{0.f, 0.f, std::sin(i), std::cos(i)}; }

} // namespace

TEST_F(FrameSnapshotTest, RingRecordsAndRestoresLocalTransformsExactly)
{
    CScnGrp* g = Build(kCharacter);
    ASSERT_NE(g, nullptr);
    CHierarchyNode* knee = Find(g, "knee");
    ASSERT_NE(knee, nullptr);

    CFrameSnapshot snap;
    snap.TakeSnapshot(); // unbound: nothing
    EXPECT_EQ(snap.GetStored(), 0u);
    ASSERT_TRUE(snap.Init(g, 3));
    // The root, hip, knee, foot and the marker; the nested group is skipped.
    EXPECT_EQ(snap.GetNodeCount(), 5u);
    EXPECT_EQ(snap.GetNewest(), 2u);

    for (int i = 1; i <= 5; ++i) {
        knee->SetLocal(TVec3f{float(i), 0.5f * i, -1.f / i}, Quat(0.1f * i));
        snap.TakeSnapshot();
    }
    EXPECT_EQ(snap.GetStored(), 3u);
    EXPECT_EQ(snap.GetNewest(), 1u);
    EXPECT_EQ(snap.GetRecord(1, 2)->mPos, (TVec3f{5.f, 2.5f, -1.f / 5}));

    // Restoring slot 0 (the fourth pose) gives back exactly what was there.
    knee->SetLocal(TVec3f{9, 9, 9}, Quat(1.f));
    ASSERT_TRUE(snap.Restore(0));
    EXPECT_EQ(knee->GetLocalPos(), (TVec3f{4.f, 2.f, -1.f / 4}));
    EXPECT_EQ(knee->GetLocalRot(), Quat(0.4f));
    EXPECT_FALSE(snap.Restore(3)); // no such slot

    // A frame linked under a bone changes the structure counter but not the
    // recorded nodes: the history survives.
    CScnGrp* other = Build("{ .Scene { } }");
    ASSERT_NE(other, nullptr);
    CHierarchyNode* hip = Find(g, "hip");
    const std::uint32_t seen = static_cast<CHierarchyRoot*>(g->GetNode())->GetStructureCounter();
    ASSERT_TRUE(hip->Link(other->GetNode()));
    EXPECT_NE(static_cast<CHierarchyRoot*>(g->GetNode())->GetStructureCounter(), seen);
    snap.TakeSnapshot();
    EXPECT_EQ(snap.GetNodeCount(), 5u);
    EXPECT_EQ(snap.GetStored(), 3u);
    EXPECT_EQ(snap.GetNewest(), 2u);
    other->GetNode()->UnLink();

    // A new bone changes the count: the history starts again at slot 0.
    auto* extra = vyn::mem::New<CHierarchyNode>(nullptr, THStr("toe"), nullptr);
    ASSERT_TRUE(knee->Link(extra));
    snap.TakeSnapshot();
    EXPECT_EQ(snap.GetNodeCount(), 6u);
    EXPECT_EQ(snap.GetStored(), 1u);
    EXPECT_EQ(snap.GetNewest(), 0u);
    extra->UnLink();
    vyn::mem::Delete(extra);
    // The tree changed shape since: no restore onto the wrong nodes.
    EXPECT_FALSE(snap.Restore(0));

    // Rebinding starts over; a null frame or no capacity unbinds.
    ASSERT_TRUE(snap.Init(g, 2));
    EXPECT_EQ(snap.GetStored(), 0u);
    EXPECT_FALSE(snap.Init(g, 0));
    EXPECT_EQ(snap.GetFrame(), nullptr);
    EXPECT_FALSE(snap.Init(nullptr, 4));
}

} // namespace frame_snapshot_test
} // namespace
