// Scene objects from documents: visuals bound from files and inline
// descriptions, flags, refusals that leave nothing behind, the visual list's
// rules, skeletons from animation heads and the empty handle.
#include <gtest/gtest.h>

#include <cfloat>

#include "../anm/anim_fixture.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/visuals/CVisualFactory.h"
#include "gfx/visuals/CVisualStd.h"
#include "ObjectFixture.h"

namespace {
namespace object_test {

using namespace qor;
using namespace qor::gfx;
using HStr = THStr;

using ObjectTest = qortest::CObjectTest;

TEST_F(ObjectTest, DocumentsBindTheirVisualsInOrder)
{
    // This description carries no "Type" on purpose: the visual made from it has to come out as
    // visStd. It is reused below to give AddVisuals the same input as the build.
    const std::string inline_ =
        "{ .Mesh " + Ref(mWideMesh) + " .Materials { .M { .ShaderType " + Ref(mShader) + " } } }";
    gfxScnObj obj = Object("{ .Type 'Object' .Properties { .Position [ 1 2 3 ] } .Visuals { .body " + Ref(mQuad) +
                           " .plate " + inline_ + " .gone " + Ref(mFolder + "missing.vis") + " } }");
    ASSERT_TRUE(obj.IsOk());
    EXPECT_EQ(obj.Get()->GetType(), eFrameType_Object);
    EXPECT_EQ(obj.GetNumVisuals(), 2); // a visual that cannot be made is skipped
    EXPECT_EQ(obj.GetVisualId(0), HStr("body"));
    EXPECT_EQ(obj.GetVisualId(1), HStr("plate"));
    EXPECT_EQ(obj.GetVisual(1).Get()->GetType(), HStr("visStd")); // inline without "Type"
    EXPECT_EQ(obj.GetVisual(0).Get()->GetOwner(), obj.Get());
    EXPECT_EQ(obj.Get()->GetPolyCount(), 4u);
    // 0x109 is the default visible bit 0x1 plus 0x108, the two bits that a document cannot clear.
    EXPECT_EQ(obj.Get()->GetFlags(), 0x109u);
    // Union of the stored bounds.
    EXPECT_EQ(obj.GetAABB()->mMin, (GVec3<float>{-1, -2, -3}));
    EXPECT_EQ(obj.GetAABB()->mMax, (GVec3<float>{4, 2, 3}));
    EXPECT_EQ(obj.Get()->GetNode()->GetLocalPos(), (GVec3<float>{1, 2, 3}));

    // Visuals skipped at build come later through AddVisuals with the same result.
    const res::CResLock doc = Doc("{ .Type 'Object' .Visuals { .body " + Ref(mQuad) + " .plate " + inline_ + " } }");
    // The last argument makes the build leave the visuals out, so the object exists with an empty
    // list although its document describes two.
    gfxScnObj later(mWorld->CreateObject(HStr("later"), doc, nullptr, true));
    ASSERT_TRUE(later.IsOk());
    EXPECT_EQ(later.GetNumVisuals(), 0);
    // AddVisuals takes the dictionary of visuals itself, not the object's document, hence the
    // lookup of the "Visuals" entry.
    EXPECT_TRUE(later.Get()->AddVisuals(doc(HStr("Visuals"))));
    ASSERT_EQ(later.GetNumVisuals(), 2);
    EXPECT_EQ(later.GetVisualId(1), HStr("plate"));
    EXPECT_FALSE(later.Get()->AddVisuals(doc(HStr("Type")))); // not a dictionary
}

TEST_F(ObjectTest, AnObjectFromAGroupDocumentTakesItsEntry)
{
    // Each entry has its own x position, 1 for "first" and 2 for "w2", so the position of the root
    // tells which entry was taken.
    const res::CResLock doc = Doc("{ .Scene { .Childs { .first { .Type 'Object' .Properties { .Position [ 1 0 0 ] } } "
                                  ".w2 { .Type 'Object' .Properties { .Position [ 2 0 0 ] } } } } }");
    // Named like an entry: that entry, its root named alike.
    gfxScnObj named(mWorld->CreateObject(HStr("w2"), doc, nullptr, false));
    ASSERT_TRUE(named.IsOk());
    EXPECT_EQ(named.Get()->GetNode()->GetName(), HStr("w2"));
    EXPECT_EQ(named.Get()->GetNode()->GetLocalPos().x, 2.f);
    // Named like none: the first entry, the object keeping its own name.
    gfxScnObj other(mWorld->CreateObject(HStr("w"), doc, nullptr, false));
    ASSERT_TRUE(other.IsOk());
    EXPECT_EQ(other.GetName(), HStr("w"));
    EXPECT_EQ(other.Get()->GetNode()->GetName(), HStr("first"));
    EXPECT_EQ(other.Get()->GetNode()->GetLocalPos().x, 1.f);
}

TEST_F(ObjectTest, FlagsComeFromTheDocumentWithCullableAndEnabledForced)
{
    // A numeric "Flags" replaces the defaults, then 0x108 is set on top. With 0 the visible bit
    // 0x1 is lost and 0x108 remains; with 0x50000023 the low part becomes 0x23 | 0x108 = 0x12B and
    // the high bits pass through.
    const struct {
        const char* props;
        unsigned flags;
    } cases[] = {
        {"", 0x109u},
        {".Properties { .Flags 0 }", 0x108u},
        {".Properties { .Flags 0x50000023 }", 0x5000012Bu},
        {".Properties { .Flags 'Visible' }", 0x109u}, // not a number: defaults stay
    };
    for (const auto& c : cases) {
        gfxScnObj obj = Object(std::string("{ .Type 'Object' ") + c.props + " }");
        ASSERT_TRUE(obj.IsOk()) << c.props;
        EXPECT_EQ(obj.Get()->GetFlags(), c.flags) << c.props;
    }
}

TEST_F(ObjectTest, RefusedDocumentsLeaveNothingBehind)
{
    qortest::CNoticeRecorder notices;
    // In both texts something valid comes before the refused part: a sibling object with a bound
    // visual in the first, the parent's own visual in the second. The refusal therefore has
    // finished work to undo, which an entry that fails at once would not show.
    const std::string cases[] = {
        // "Visuals" that is not a dictionary.
        "{ .Scene { .Childs { .a { .Type 'Object' .Visuals { .q " + Ref(mQuad) +
            " } } .b { .Type 'Object' .Visuals 3 } } } }",
        // A child of the object refused.
        "{ .Scene { .Childs { .a { .Type 'Object' .Visuals { .q " + Ref(mQuad) +
            " } .Childs { .o { .Type 'Reflector' } } } } } }",
    };
    // The null result alone would not prove the clean-up. The live counts of the world's frames
    // and of the factory's visuals must also be back at zero, and they are read after every text
    // so that a leak is reported with its own document.
    for (const std::string& text : cases) {
        EXPECT_EQ(mWorld->CreateGroup(HStr("g"), Doc(text), nullptr, false), nullptr) << text;
        EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u) << text;
        EXPECT_EQ(CVisualFactory<CVisualStd>::Get().GetLiveCount(), 0u) << text;
    }
    // Without world the object is emptied and refused with a notice.
    CScnObj* lone = vyn::mem::New<CScnObj>();
    const gfxScnObj hold(lone);
    EXPECT_FALSE(lone->Init(HStr("x"), HStr("x"), res::CResLock(), nullptr, nullptr, false));
    // The message is compared as a whole, so any change to the notice's wording or spelling has to
    // be made here as well.
    EXPECT_EQ(notices.sMessage, "CScnObj::Init - CWorld can't be nulll here!!!");
}

TEST_F(ObjectTest, TheVisualListKeepsItsRules)
{
    gfxScnObj obj = Object("{ .Type 'Object' }");
    ASSERT_TRUE(obj.IsOk());
    // The handles a, b and c keep the visuals alive beyond their time in the list, which lets the
    // test ask for their owner after the object has dropped them.
    gfxVisual a(Visual(mQuad).get()), b(Visual(mWide).get()), c(Visual(mQuad).get());
    const HStr x("x"), y("y");
    EXPECT_FALSE(obj.AddVisual(x, gfxVisual()));
    EXPECT_TRUE(obj.AddVisual(x, a));
    EXPECT_TRUE(obj.AddVisual(y, b));
    EXPECT_TRUE(obj.AddVisual(x, c)); // ids need not be unique
    EXPECT_EQ(obj.FindVisual(x), 0);
    EXPECT_EQ(obj.FindVisual(HStr("z")), -1);

    // Sending the first of three to the back gives 2, 3, 1; the last stays.
    obj.SendVisualToBack(0);
    EXPECT_EQ(obj.GetVisual(0).Get(), b.Get());
    EXPECT_EQ(obj.GetVisual(1).Get(), c.Get());
    EXPECT_EQ(obj.GetVisual(2).Get(), a.Get());
    obj.SendVisualToBack(2);
    EXPECT_EQ(obj.GetVisual(2).Get(), a.Get());
    // An id that is not in the list is accepted quietly. The order is still b, c, a with the ids
    // y, x, x.
    obj.SendVisualToBack(HStr("nope"));

    // Refusals change nothing, not even the dirty mark.
    (void)obj.Get()->GetPasses();
    ASSERT_FALSE(obj.Get()->IsDirty());
    // With three entries the valid indices are 0 to 2, so -1 and 3 are the nearest ones outside on
    // either side.
    EXPECT_FALSE(obj.RemoveVisual(-1));
    EXPECT_FALSE(obj.RemoveVisual(3));
    EXPECT_FALSE(obj.RemoveVisual(HStr("z")));
    EXPECT_FALSE(obj.SetVisual(HStr("z"), a));
    EXPECT_FALSE(obj.SetVisual(0, gfxVisual()));
    EXPECT_FALSE(obj.Get()->IsDirty());
    EXPECT_EQ(obj.GetNumVisuals(), 3);

    // The id forms address the first entry with the id.
    EXPECT_TRUE(obj.SetVisual(x, a));
    EXPECT_EQ(obj.GetVisual(1).Get(), a.Get());
    EXPECT_TRUE(obj.Get()->IsDirty());
    EXPECT_TRUE(obj.RemoveVisual(x));
    EXPECT_EQ(obj.GetNumVisuals(), 2);
    EXPECT_EQ(obj.GetVisual(0).Get(), b.Get());
    EXPECT_EQ(obj.GetVisual(1).Get(), a.Get());
    // The wide visual b is still in the list, so the box still reaches x = 4.
    EXPECT_EQ(obj.GetAABB()->mMax, (GVec3<float>{4, 2, 3}));

    // A visual the object let go of no longer reaches it.
    EXPECT_EQ(c.Get()->GetOwner(), nullptr);
    // Marking a visual dirty is what would reach its owner, so this call exercises the cleared
    // link and not just the null that GetOwner reports.
    c.Get()->SetDirty();
    EXPECT_TRUE(obj.RemoveVisual(0));
    EXPECT_EQ(b.Get()->GetOwner(), nullptr);
    obj.Reset();
    EXPECT_EQ(a.Get()->GetOwner(), nullptr); // the ended object let go too
    // The object is gone by now. An owner pointer left in the visual would be followed here into a
    // dead object.
    a.Get()->SetDirty();
}

TEST_F(ObjectTest, ObjectsFromAnimationHeadsMirrorTheirNodes)
{
    using namespace anmtest;
    // One head has a single node, the other a chain of three, Root, a and b, because the root's
    // name is chosen differently in the two cases. Both animations are declared outside the inner
    // block and so outlive the objects made from them.
    CTestAnim one, chain;
    ASSERT_TRUE(LoadAnim(AnimDoc(Props(30, 2), HeadArray({HNode("Root")}), D({}), D({})), one, Parts(), FileOf("one")));
    ASSERT_TRUE(
        LoadAnim(AnimDoc(Props(30, 2), HeadArray({HNode("Root", {}, {HNode("a", {}, {HNode("b")})})}), D({}), D({})),
                 chain, Parts(), FileOf("chain")));
    {
        gfxScnObj single(mWorld->CreateDbgObject(HStr("dbg"), res::CResRef(&one)));
        ASSERT_TRUE(single.IsOk());
        // The only node takes the object's name and the animation's "Root" is dropped. With a
        // hierarchy, as in the rig below, the root keeps the name from the animation.
        EXPECT_EQ(single.Get()->GetNode()->GetName(), HStr("dbg"));
        EXPECT_EQ(single.Get()->GetNode()->GetFirstChild(), nullptr);
        EXPECT_EQ(single.GetNumVisuals(), 0);

        gfxScnObj rig(mWorld->CreateDbgObject(HStr("rig"), res::CResRef(&chain)));
        ASSERT_TRUE(rig.IsOk());
        const CHierarchyNode* root = rig.Get()->GetNode();
        EXPECT_EQ(root->GetName(), HStr("Root"));
        ASSERT_NE(root->GetFirstChild(), nullptr);
        EXPECT_EQ(root->GetFirstChild()->GetName(), HStr("a"));
        ASSERT_NE(root->GetFirstChild()->GetFirstChild(), nullptr);
        EXPECT_EQ(root->GetFirstChild()->GetFirstChild()->GetName(), HStr("b"));
        // Node b must hang below a and not beside it, so a has no sibling.
        EXPECT_EQ(root->GetFirstChild()->GetNextSibling(), nullptr);
    }
}

TEST_F(ObjectTest, TheHandleSetsFlagsAndAnswersEmpty)
{
    gfxScnObj obj = Object("{ .Type 'Object' .Childs { .inner { .Type 'Object' } .cam { .Type 'Camera' .Properties { "
                           ".fov 1 .near 1 .far 10 } } } }");
    ASSERT_TRUE(obj.IsOk());
    CScnFrame* inner = obj.Get()->FindChild(HStr("inner"), true);
    CScnFrame* cam = obj.Get()->FindChild(HStr("cam"), true);
    ASSERT_TRUE(inner && cam);
    // The layer shows up in the top bits: 0x50000000 is added and the low 0x109 stays as it was.
    obj.SetTransparentLayer(21, false);
    EXPECT_EQ(obj.Get()->GetFlags(), 0x50000109u);
    // The second argument carries the change down to the children. With true the inner object
    // becomes a caster too; SetVisible below passes false and leaves the inner object visible.
    obj.SetShadowCast(true, true);
    EXPECT_TRUE(obj.IsShadowCast());
    EXPECT_TRUE(inner->GetFlags() & kFrameShadowCaster);
    EXPECT_FALSE(cam->GetFlags() & kFrameShadowCaster); // objects only
    obj.SetVisible(false, false);
    EXPECT_FALSE(obj.IsVisible());
    EXPECT_TRUE(inner->GetFlags() & kFrameVisible);
    obj.SetStatic(true, false);
    EXPECT_TRUE(obj.IsStatic());
    obj.SetAlignBones(true, false);
    EXPECT_TRUE(obj.Get()->GetFlags() & kObjBonesFaceCamera);

    gfxScnObj none;
    // The outputs start at values that differ from the expected answers where a write is due. A
    // miss must raise dist from 0 to FLT_MAX, so that a caller looking for the smallest distance
    // can go on comparing, while GetBSphere must leave r at its 9.
    float dist = 0;
    GVec3<float> point{7, 7, 7};
    EXPECT_FALSE(none.TestNearestRayCollision({0, 0, 0}, {0, 0, 1}, dist, point));
    EXPECT_EQ(dist, FLT_MAX);
    EXPECT_EQ(none.GetContributionScaleFactor(), 1.0f);
    EXPECT_EQ(none.FindVisual(HStr("x")), -1);
    EXPECT_EQ(none.GetAABB(), nullptr);
    GVec3<float> c{9, 9, 9};
    float r = 9;
    EXPECT_FALSE(none.GetBSphere(c, r));
    EXPECT_EQ(r, 9);
    EXPECT_FALSE(none.AddVisual(HStr("x"), gfxVisual(Visual(mQuad).get())));
    EXPECT_FALSE(none.GetHierarchyAnim().IsOk());
}

} // namespace object_test
} // namespace
