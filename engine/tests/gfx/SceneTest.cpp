// The world, scene groups and scenes: entity creation from documents, scene
// membership and spatial registration, the two update streams and release.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gfx/api/CScene.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScnAnim.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/animation/CAnimLayerList.h"
#include "vyn/mem/memory.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "NoticeRecorder.h"
#include "SceneDoc.h"
#include "VynScope.h"

namespace {
namespace scene_test {

using namespace qor;
using namespace qor::gfx;

namespace {

const char* const kLevel = R"({
  .Scene { .Childs {
    .a { .Type 'Primitive' .Childs { .n { .Type 'Group' .Childs { .x { .Type 'Primitive' } } } } }
    .bone { .Childs { .b { .Type 'Primitive' } } }
    .c { .type 'primitive' }
  } }
})";

// A frame counting its updates, linked into groups by the tests.
class CCountingFrame : public CScnFrame {
public:
    CCountingFrame() : CScnFrame(eFrameType_Object, 0x109) {}
    void Update(int step, int lead) override { mCalls.push_back({step, lead}); }
    std::vector<std::pair<int, int>> mCalls;
};

struct SceneTest : qortest::CVynTest {
    void SetUp() override
    {
        qortest::CVynTest::SetUp();
        mNotices = std::make_unique<qortest::CNoticeRecorder>();
    }
    void TearDown() override
    {
        EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u);
        EXPECT_EQ(mWorld->GetSceneCount(), 0u);
        mWorldHandle.Reset(); // the last reference: the world goes
        mNotices.reset();
        qortest::CVynTest::TearDown();
    }
    qor::res::CResLock Doc(const char* text)
    {
        mDocs.emplace_back(std::make_unique<qortest::CSceneDoc>(text));
        return mDocs.back()->Root();
    }
    unsigned Registered(CScene* scene)
    {
        dtl::vector<const ISpatialFrame*> out;
        EXPECT_TRUE(scene->GetSpatialMgr()->Query(nullptr, out));
        return out.size();
    }

    std::unique_ptr<qortest::CNoticeRecorder> mNotices;
    CWorld* mWorld = vyn::mem::New<CWorld>();
    gfxWorld mWorldHandle{mWorld};
    std::vector<std::unique_ptr<qortest::CSceneDoc>> mDocs;
};

} // namespace

TEST_F(SceneTest, EntityKindsComeFromTypeAndAnimatable)
{
    const struct {
        const char* node;
        int type; // -1: no kind (a bone); -2: refused
    } cases[] = {
        {"{ .Type 'Primitive' }", eFrameType_Dummy},
        {"{ .TYPE 'primitive' }", eFrameType_Dummy},
        {"{ .Type 'Dummy' }", -1},
        {"{ .Type 'Group' }", eFrameType_Group},
        {"{ .Type \"Primitive\" }", -1}, // a string is not an id
        {"{ .Properties { } }", -1},
        {"{ .Type 'Occluder' }", eFrameType_Occluder},
        {"{ .Type 'Reflector' }", -2},                                    // a mirror without its six keys
        {"{ .Type 'Occluder' .height 1 .silhouette [ [ 0 0 0 ] ] }", -2}, // one point is no outline
        {"{ .Animatable 1 .Type 'Primitive' }", eFrameType_Object},
        {"{ .Animatable 1 .Type 'Camera' }", eFrameType_Object},
        {"{ .Type 'Object' }", eFrameType_Object},
    };
    for (const auto& c : cases) {
        bool refused = false;
        gfxScnFrame f(mWorld->CreateEntity(THStr("e"), Doc(c.node), nullptr, false, &refused));
        if (c.type >= 0)
            EXPECT_EQ(f.GetType(), c.type) << c.node;
        else
            EXPECT_FALSE(f.IsOk()) << c.node;
        EXPECT_EQ(refused, c.type == -2) << c.node;
    }
}

TEST_F(SceneTest, RefusedDocumentLeavesNothingBehind)
{
    const auto notices = qortest::CNoticeRecorder::sCount;
    CScnGrp* g = mWorld->CreateGroup(THStr("bad"), Doc(R"({ .Scene { .Childs {
        .ok { .Type 'Primitive' .Childs { .deep { .Type 'Primitive' } } }
        .bad { .Type 'Primitive' .Childs { .cam { .Type 'Reflector' .Properties { .Width 2 } } } } } } })"),
                                     nullptr, false);
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u);
    EXPECT_GT(qortest::CNoticeRecorder::sCount, notices);
    EXPECT_NE(qortest::CNoticeRecorder::sMessages.front().find("cam"), std::string::npos);
}

// A subtree leaving a group in a scene takes its nested groups out of the
// update list in one go; the others keep their order.
TEST_F(SceneTest, ReleasedSubtreeLeavesTheUpdateListInOrder)
{
    gfxScene scene = mWorldHandle.CreateScene(THStr("Default"));
    ASSERT_TRUE(scene.IsOk());
    CScnGrp* g = mWorld->CreateGroup(THStr("nest"), Doc(R"({ .Scene { .Childs {
        .a { .Type 'Primitive' .Childs { .g0 { .Type 'Group' } .g1 { .Type 'Group' } } }
        .b { .Type 'Primitive' .Childs { .g2 { .Type 'Group' } .g3 { .Type 'Group' .Childs { .g5 { .Type 'Group' } } } } }
        .c { .Type 'Primitive' .Childs { .g4 { .Type 'Group' } } } } } })"),
                                     nullptr, false);
    ASSERT_NE(g, nullptr);
    gfxScnGrp grp(g);
    scene.AddGroup(grp);
    auto names = [g] {
        std::vector<THStr> out;
        for (const CScnFrame* f : g->GetUpdateList()) out.push_back(f->GetName());
        return out;
    };
    std::vector<THStr> expected = names();
    ASSERT_EQ(expected.size(), 6u);
    for (const char* gone : {"g2", "g3", "g5"}) {
        const auto at = std::find(expected.begin(), expected.end(), THStr(gone));
        ASSERT_NE(at, expected.end()) << gone;
        expected.erase(at);
    }
    g->ReleaseFrame(g->FindChild(THStr("b"), true));
    EXPECT_EQ(names(), expected);
    EXPECT_TRUE(scene.RemoveGroup(grp));
}

TEST_F(SceneTest, GroupInSceneRegistersItsSubtree)
{
    gfxScene scene = mWorldHandle.CreateScene(THStr("Default"));
    ASSERT_TRUE(scene.IsOk());
    CScnGrp* g = mWorld->CreateGroup(THStr("level"), Doc(kLevel), nullptr, false);
    ASSERT_NE(g, nullptr);
    gfxScnGrp grp(g);
    EXPECT_TRUE(g->GetUpdateList().empty()); // not in a scene yet
    scene.AddGroup(grp);
    // Group, a, n (nested group), x, b, c: bones are passed over.
    EXPECT_EQ(Registered(scene.Get()), 6u);
    ASSERT_EQ(g->GetUpdateList().size(), 1u); // the nested group only
    EXPECT_EQ(g->GetUpdateList()[0]->GetType(), eFrameType_Group);
    gfxScnDummy x = grp.FindDummy(THStr("x"), true);
    EXPECT_EQ(x.GetParentGroup().Get(), g);

    // A dummy created later registers as it arrives and leaves as it goes.
    gfxScnDummy d = grp.CreateDummy(THStr("late"), res::CResRef(), false);
    EXPECT_EQ(Registered(scene.Get()), 7u);
    grp.ReleaseDummy(d);
    EXPECT_EQ(Registered(scene.Get()), 6u);
    EXPECT_FALSE(d.GetParentGroup().IsOk());

    // Released by name: the handle keeps it alive after the unlink.
    gfxScnDummy c = grp.ReleaseDummy(THStr("c"));
    ASSERT_TRUE(c.IsOk());
    EXPECT_EQ(c.Get()->GetRefCount(), 1);
    EXPECT_EQ(c.Get()->GetSpatialNode(), nullptr);
    c.Reset();

    EXPECT_TRUE(scene.RemoveGroup(grp));
    EXPECT_EQ(Registered(scene.Get()), 0u);
    EXPECT_EQ(x.GetParentGroup().Get(), nullptr);
}

TEST_F(SceneTest, StreamsShareOneClock)
{
    gfxScene scene = mWorldHandle.CreateScene(THStr("s"));
    CScnGrp* g = mWorld->CreateGroup(THStr("g"), Doc("{ .Childs { } }"), nullptr, false);
    gfxScnGrp grp(g);
    auto* obj = vyn::mem::New<CCountingFrame>();
    ASSERT_TRUE(obj->Init(THStr("o"), vyn::mem::New<CHierarchyRoot>(obj, THStr("o"))));
    gfxScnFrame hold(obj);
    EXPECT_TRUE(grp.GetFrame().Link(hold));
    scene.AddGroup(grp);

    struct Listener {
        std::vector<int> steps;
        void On(gfxScene, int step) { steps.push_back(step); }
    } listener;
    scene.RegisterPostUpdate(CScene::TListener(&listener, &Listener::On));

    CScene* s = scene.Get();
    s->UpdateMili(50);
    s->UpdateForRender(16);
    s->UpdateForRender(17);
    s->UpdateForRender(20);
    s->UpdateMili(50);
    EXPECT_EQ(listener.steps, (std::vector<int>{50, 0, 0, 3, 47}));
    EXPECT_EQ(s->GetLogicLead(), 47);
    EXPECT_EQ(s->GetRenderLead(), 0);
    // Render updates reach Update(step, 0) through the base; logic ones carry the lead.
    ASSERT_EQ(obj->mCalls.size(), 5u);
    EXPECT_EQ(obj->mCalls[0], (std::pair<int, int>{50, 0}));
    EXPECT_EQ(obj->mCalls[4], (std::pair<int, int>{47, 3}));

    // An invisible group is skipped but stays registered.
    grp.SetVisible(false);
    s->UpdateMili(10);
    EXPECT_EQ(obj->mCalls.size(), 5u);
    EXPECT_EQ(Registered(s), 2u);
    scene.UnRegisterPostUpdate(CScene::TListener(&listener, &Listener::On));
    s->UpdateMili(10);
    EXPECT_EQ(listener.steps.size(), 6u);
    grp.SetVisible(true);
    grp.GetFrame().FindChild(THStr("o"), false).UnLink();
    hold.Reset();
}

// Roots of the world's frames live in a pool of their own, roots made by
// hand on the heap, both in one forest. Frames of every kind are made under
// random parents, linked, unlinked, built again (which leaves the old root in
// its tree without frame, for the tree to free), frameless nodes hung in
// their trees, all let go in random order; every root and node must go back
// to where it came from exactly once (the sanitizer
// build reports a root freed into the wrong allocator, twice, or used after).
TEST_F(SceneTest, RootsGoBackWhereTheyCameFrom)
{
    const std::size_t pooled = CHierarchyRoot::PooledCount();
    const std::size_t pooledNodes = CHierarchyNode::PooledCount();
    const res::CResLock group = Doc("{ .Childs { } }");
    std::mt19937 rng(11);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    for (int run = 0; run < 12; ++run) {
        struct THeld {
            gfxScnFrame frame;
            CScnObj* object; // when it is one
        };
        std::vector<THeld> held;
        std::size_t made = 0;
        for (int step = 0; step < 150; ++step) {
            CHierarchyNode* parent =
                !held.empty() && pick(2) ? held[pick(held.size())].frame.Get()->GetNode() : nullptr;
            const THStr name(("f" + std::to_string(made)).c_str());
            switch (held.empty() ? 0 : pick(8)) {
            case 0:
            case 1: {
                CScnFrame* f = nullptr;
                CScnObj* o = nullptr;
                switch (pick(5)) {
                case 0: f = o = mWorld->CreateObject(name, name, res::CResLock(), parent, true); break;
                case 1: f = mWorld->CreateGroup(name, group, parent, false); break;
                case 2: f = mWorld->CreateCamera(name, res::CResLock(), parent, false); break;
                case 3: f = mWorld->CreateLight(name, res::CResLock(), parent, false); break;
                default: {
                    auto* c = vyn::mem::New<CCountingFrame>();
                    CHierarchyRoot* root = vyn::mem::New<CHierarchyRoot>(c, name);
                    ASSERT_TRUE(c->Init(name, root));
                    if (parent) EXPECT_TRUE(parent->Link(root));
                    f = c;
                }
                }
                ASSERT_NE(f, nullptr);
                held.push_back({gfxScnFrame(f), o});
                ++made;
                break;
            }
            case 5: {
                // A frameless node (a bone) belongs to the tree it hangs in,
                // which frees it when it goes.
                const std::size_t before = CHierarchyNode::PooledCount();
                CHierarchyNode* node = CHierarchyNode::Make(nullptr, name);
                ASSERT_NE(node, nullptr);
                EXPECT_EQ(CHierarchyNode::PooledCount(), before + 1) << "made in the pool";
                if (!parent || !parent->Link(node)) CHierarchyNode::Destroy(node);
                break;
            }
            case 2: {
                // A cycle is refused; anything else links.
                (void)held[pick(held.size())].frame.Link(held[pick(held.size())].frame);
                break;
            }
            case 3: held[pick(held.size())].frame.UnLink(); break;
            case 4: {
                if (CScnObj* o = held[pick(held.size())].object)
                    EXPECT_TRUE(o->Init(name, name, res::CResLock(), parent, mWorld, true));
                break;
            }
            default: {
                const std::size_t i = pick(held.size());
                held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
            }
            }
        }
        while (!held.empty()) held.erase(held.begin() + static_cast<std::ptrdiff_t>(pick(held.size())));
        EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u) << "run " << run;
        EXPECT_EQ(CHierarchyRoot::PooledCount(), pooled) << "run " << run;
        EXPECT_EQ(CHierarchyNode::PooledCount(), pooledNodes) << "run " << run;
    }
}

TEST_F(SceneTest, GroupOrderAndMembership)
{
    gfxScene s1 = mWorldHandle.CreateScene(THStr("one"));
    gfxScene s2 = mWorldHandle.CreateScene(THStr("two"));
    gfxScnGrp a = s1.CreateGroup(THStr("a"), res::CResRef(), true);
    gfxScnGrp b = s1.CreateGroup(THStr("b"), res::CResRef(), true);
    gfxScnGrp c = s1.CreateGroup(THStr("c"), res::CResRef(), true);
    s1.AddGroup(a); // already here: stays first
    EXPECT_EQ(s1.GetGroup(0).Get(), a.Get());
    s1.SendToBack(a);
    EXPECT_EQ(s1.GetGroup(0).Get(), b.Get());
    EXPECT_EQ(s1.GetGroup(2).Get(), a.Get());
    EXPECT_FALSE(s1.GetGroup(3).IsOk());

    s2.AddGroup(b); // moves
    EXPECT_EQ(s1.GetGroupCount(), 2u);
    EXPECT_EQ(b.GetParentScene().Get(), s2.Get());
    EXPECT_EQ(s1.FindGroup(THStr("c")).Get(), c.Get());
    EXPECT_EQ(Registered(s1.Get()), 2u);
    EXPECT_EQ(Registered(s2.Get()), 1u);

    // The only reference is the scene's: removing deletes the group.
    CScnGrp* raw = c.Get();
    c.Reset();
    gfxScnGrp again(raw);
    again.Reset(); // back to the scene's one reference
    EXPECT_EQ(mWorld->GetLiveFrameCount(), 3u);
    gfxScnGrp tmp(raw);
    EXPECT_TRUE(s1.RemoveGroup(tmp));
    tmp.Reset();
    EXPECT_EQ(mWorld->GetLiveFrameCount(), 2u);

    // Ending a scene while a group is still held elsewhere unregisters it.
    s2.Get()->End();
    EXPECT_FALSE(b.GetParentScene().IsOk());
    EXPECT_EQ(b.Get()->GetSpatialNode(), nullptr);
}

TEST_F(SceneTest, DescriptionsByName)
{
    const auto doc = Doc(R"({ .Scene { .Childs {
        .first { .Type 'Primitive' .Childs { .w { .Type 'Primitive' .Properties { .Position [ 1 0 0 ] } } } }
        .w { .Type 'Primitive' .Properties { .Position [ 2 0 0 ] } } } } })");
    const auto found = mWorld->FindChildDesc(THStr("w"), doc(THStr("Scene"))(THStr("Childs")));
    EXPECT_EQ(found(THStr("Properties"))(THStr("Position")).AsVec3({0, 0, 0}).x, 1.f); // depth first
    THStr key;
    const auto desc = mWorld->FindNodeDesc(doc, THStr("missing"), key);
    EXPECT_EQ(key, THStr("first"));
    EXPECT_FALSE(desc(THStr("Type")).IsEmpty());
}

TEST_F(SceneTest, DeepDocumentsAreRefused)
{
    const auto nested = [](int depth) {
        std::string text = "{ .Childs { ";
        for (int i = 0; i < depth; ++i) text += ".n" + std::to_string(i) + " { .Type 'Primitive' .Childs { ";
        text += ".leaf { }";
        for (int i = 0; i < depth; ++i) text += " } }";
        return text + " } }";
    };
    const std::string deep = nested(150), fine = nested(100);
    EXPECT_EQ(mWorld->CreateGroup(THStr("deep"), Doc(deep.c_str()), nullptr, false), nullptr);
    EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u);
    gfxScnGrp ok(mWorld->CreateGroup(THStr("fine"), Doc(fine.c_str()), nullptr, false));
    EXPECT_TRUE(ok.FindDummy(THStr("n99"), true).IsOk());
}

TEST(WorldLifetime, FramesAndScenesKeepTheirWorld)
{
    ASSERT_TRUE(vyn::Init(nullptr));
    {
        gfxScnGrp group;
        gfxScene scene;
        {
            gfxWorld world(vyn::mem::New<CWorld>());
            scene = world.CreateScene(THStr("s"));
            qortest::CSceneDoc doc("{ .Childs { .d { .Type 'Primitive' } } }");
            group = scene.CreateGroup(THStr("g"), res::CResRef(doc.Root()), true);
            ASSERT_TRUE(group.IsOk());
            EXPECT_EQ(world.Get()->GetRefCount(), 4); // handle, scene, group, dummy
        }
        // The world's last handle is gone; its frames still work.
        EXPECT_TRUE(group.FindDummy(THStr("d"), false).IsOk());
        scene.UpdateMili(16);
    } // group, then scene: the world goes with the last of them (ASan checks)
    vyn::End();
}

TEST_F(SceneTest, AnimationsMoveBetweenGroups)
{
    gfxScnGrp a(mWorld->CreateGroup(THStr("a"), Doc("{ .Childs { } }"), nullptr, false));
    gfxScnGrp b(mWorld->CreateGroup(THStr("b"), Doc("{ .Childs { } }"), nullptr, false));
    CScnAnim* anim = a.Get()->CreatePropAnim();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(a.Get()->CreatePropAnim(), anim); // made once
    EXPECT_EQ(anim->GetRoot(), a.Get()->GetNode());
    b.Get()->SetPropAnim(anim);
    EXPECT_EQ(b.Get()->GetPropAnimPtr(), anim);
    EXPECT_EQ(a.Get()->GetPropAnimPtr(), nullptr);
    EXPECT_EQ(anim->GetRoot(), b.Get()->GetNode());
    EXPECT_EQ(anim->GetRefCount(), 1);          // the reference moved with it
    EXPECT_NE(a.Get()->CreatePropAnim(), anim); // a makes a new one
    // Only an animation a group holds in the same slot moves.
    b.Get()->SetHierarchyAnim(a.Get()->GetPropAnimPtr());
    EXPECT_EQ(b.Get()->GetHierarchyAnimPtr(), nullptr);
}

TEST_F(SceneTest, AnimationTablesCompareExactly)
{
    using TVec = GVec3<float>;
    using TQuat = numeric::TQuaternion<float>;
    const auto table = [](float x, bool swap) {
        CPropTable t;
        if (swap) (void)t.Add(THStr("Rotations"), TQuat{0, 0, 0, 1});
        (void)t.Add(THStr("Positions"), TVec{x, 0, 0});
        if (!swap) (void)t.Add(THStr("Rotations"), TQuat{0, 0, 0, 1});
        (void)t.Add(THStr("Other"), x); // not compared
        return t;
    };
    EXPECT_TRUE(mWorld->CompareAnimTables(table(1, false), table(1, false)));
    EXPECT_FALSE(mWorld->CompareAnimTables(table(1, false), table(1.0001f, false)));
    EXPECT_FALSE(mWorld->CompareAnimTables(table(1, false), table(1, true))); // order matters
    EXPECT_TRUE(mWorld->CompareAnimTables(CPropTable(), CPropTable()));
    CPropTable nan = table(std::nanf(""), false);
    EXPECT_FALSE(mWorld->CompareAnimTables(nan, nan));
    CPropTable odd;
    (void)odd.Add(THStr("Positions"), 1.0f); // a position of another type differs
    EXPECT_FALSE(mWorld->CompareAnimTables(odd, odd));
}

TEST_F(SceneTest, CharacterShapeOfAGroupDocument)
{
    const struct {
        const char* doc;
        bool skeleton;
    } cases[] = {
        {"{ .Scene { .Childs { .hero { .Childs { .Skeleton { .Childs { .hip { } } } } } } } }", true},
        {"{ .Scene { .Childs { .hero { .Childs { .SKELETON { } } } } } }", true}, // any case
        {"{ .hero { .Childs { .Skeleton { } } } }", true}, // without "Scene": the node itself is the list
        {"{ .Scene { .Childs { .hero { .Childs { .Skeleton { } .hat { } } } } } }", false},
        {"{ .Scene { .Childs { .hero { .Childs { .Skeleton { } } } .other { } } } }", false},
        {"{ .Scene { .Childs { .hero { .Childs { .Bones { } } } } } }", false},
        {"{ .Scene 4 }", false},
    };
    for (const auto& c : cases) {
        bool skeleton = !c.skeleton;
        (void)CWorld::AnimNodeList(Doc(c.doc), skeleton);
        EXPECT_EQ(skeleton, c.skeleton) << c.doc;
    }
    // Not an engine animation: refused before any walk.
    qortest::CSceneDoc doc("{ .Childs { } }");
    EXPECT_FALSE(mWorld->CheckAnimation(res::CResRef(doc.Root()), res::CResRef(doc.Root())));
    EXPECT_FALSE(mWorld->CheckAnimation(res::CResRef(), res::CResRef()));
}

// A frame built again gets a new root and frees the old one: its controller
// and animations follow the new root, and never name the root of a frame
// made afterwards.
TEST_F(SceneTest, AFrameBuiltAgainTakesItsAnimationsToItsNewRoot)
{
    CScnObj* a = mWorld->CreateObject(THStr("a"), THStr("a"), res::CResLock(), nullptr, true);
    ASSERT_NE(a, nullptr);
    gfxScnFrame ha(a);
    auto* list = static_cast<CAnimLayerList*>(a->CreateDefaultAnimController(false));
    ASSERT_NE(list, nullptr);
    CScnAnim* prop = a->CreatePropAnim();
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(a->Init(THStr("a"), THStr("a"), res::CResLock(), nullptr, mWorld, true));
    CScnObj* b = mWorld->CreateObject(THStr("b"), THStr("b"), res::CResLock(), nullptr, true);
    ASSERT_NE(b, nullptr);
    gfxScnFrame hb(b);
    EXPECT_EQ(static_cast<CHierarchyNode*>(list->GetRoot()), a->GetNode());
    EXPECT_EQ(list->GetObj(), a);
    EXPECT_EQ(static_cast<CHierarchyNode*>(prop->GetRoot()), a->GetNode());

    CScnCam* cam = mWorld->CreateCamera(THStr("c"), res::CResLock(), nullptr, false);
    ASSERT_NE(cam, nullptr);
    gfxScnFrame hc(cam);
    CScnAnim* camHier = cam->CreateHierarchyAnim();
    CScnAnim* camProp = cam->CreatePropAnim();
    ASSERT_TRUE(camHier && camProp);
    ASSERT_TRUE(cam->Init(THStr("c"), THStr("c"), res::CResLock(), nullptr, mWorld, false));
    CScnGrp* grp = mWorld->CreateGroup(THStr("g"), res::CResLock(), nullptr, false);
    ASSERT_NE(grp, nullptr);
    gfxScnFrame hg(grp);
    CScnAnim* grpHier = grp->CreateHierarchyAnim();
    ASSERT_NE(grpHier, nullptr);
    ASSERT_TRUE(grp->Init(THStr("g"), res::CResLock(), nullptr, mWorld, false));
    CScnObj* later = mWorld->CreateObject(THStr("d"), THStr("d"), res::CResLock(), nullptr, true);
    ASSERT_NE(later, nullptr);
    gfxScnFrame hd(later);
    EXPECT_EQ(static_cast<CHierarchyNode*>(camHier->GetRoot()), cam->GetNode());
    EXPECT_EQ(static_cast<CHierarchyNode*>(camProp->GetRoot()), cam->GetNode());
    EXPECT_EQ(static_cast<CHierarchyNode*>(grpHier->GetRoot()), grp->GetNode());
    // Stepping reads through the roots: nothing freed is touched.
    for (CScnFrame* f : std::initializer_list<CScnFrame*>{a, b, cam, grp, later}) f->Update(16, 0);
}

} // namespace scene_test
} // namespace
