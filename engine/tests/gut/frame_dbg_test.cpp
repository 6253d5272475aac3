// The debug views of scene frames and scene animations: the animation
// debug info's entries (defaults, what plays, exporting twice, stale slots),
// the frame debug info's sections per frame kind, what its panel writes back
// and what each update overwrites, its custom buttons and its life; the
// frame inspector's listing, its buttons and its window.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "gut_fixture.h"

#include "RecordingGuiDebugObj.h"
#include "anm/api/anmState.h"
#include "gfx/api/CFrameDbg.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/animation/CAnimLayerList.h"
#include "gfx/api/animation/CHierarchyAnimBase.h"
#include "gfx/api/gfxAnimation.h"
#include "vyn/GuiDebug.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/dbg/dsk/Widget.h"
#include "vyn/ptable/TweakValues.h"

namespace {

using namespace guttest;
using qor::CPropTable;
using qor::gfxAnimation;
using qor::gfxFrameDbgInfo;
using qor::gfxScnFrame;
using qor::gfx::CAnimDbgInfo;
using qor::gfx::CFrameDbgInfo;
using qor::gfx::CFrameDbgInspector;
using qor::gfx::CHierarchyAnim;
using qor::gfx::CScnFrame;
using qor::vyn::TSequenceTag;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// The debug desktop over a recording debug-draw object, gone with the test.
class FrameDbg : public CGutTest {
protected:
    void SetUp() override
    {
        CGutTest::SetUp();
        qor::vyn::dbg::AddGuiDebug(&mDraw);
    }
    void TearDown() override
    {
        qor::vynGetDebugDesktop().Destroy();
        qor::vyn::dbg::RemoveGuiDebug(&mDraw);
        CGutTest::TearDown();
    }
    static gfxAnimation Bound(CHierarchyRoot* root)
    {
        auto* anim = qor::vyn::mem::New<CHierarchyAnim>();
        gfxAnimation handle(anim);
        EXPECT_TRUE(anim->Init(root));
        return handle;
    }
    qortest::CRecordingGuiDebugObj mDraw;
};

std::string LowerCase(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::vector<std::string> LowerCase(std::vector<std::string> v)
{
    for (std::string& s : v) s = LowerCase(s);
    return v;
}

std::vector<std::string> Keys(const CPropTable& t)
{
    std::vector<std::string> out;
    // Interned names keep their first spelling: compared in lower case.
    for (std::uint32_t i = 0; i < t.GetSize(); ++i) out.emplace_back(LowerCase(t.GetName(i).GetStr()));
    return out;
}

const TSequenceTag* TagAt(const CPropTable& t, const char* key)
{
    return t.GetValueAs<TSequenceTag>(t.Find(Name(key), qor::PropTypeOf<TSequenceTag>()));
}

template <class T> T ValueOf(const CPropTable& t, const char* key)
{
    const std::uint32_t i = t.Find(Name(key), qor::PropTypeOf<T>());
    EXPECT_NE(i, CPropTable::INVALID_PROPERTY) << key;
    const T* v = t.GetValueAs<T>(i);
    return v ? *v : T{};
}

playertest::TAnimSpec TenSamples()
{
    playertest::TAnimSpec spec;
    spec.samples = 10;
    return spec;
}

int FootButtons(const qor::vynDebugWidget& window)
{
    int n = 0;
    for (auto* c = window.Get()->GetFootBar()->GetFirstChild(); c; c = c->GetNextSibling()) ++n;
    return n;
}

const std::vector<std::string> kAnimKeys = {"BeginFile", "Duration", "Sample", "Num Samples",
                                            "Speed",     "Loop",     "Smooth", "EndFile"};

// ---- animation debug info ----

TEST_F(FrameDbg, AnimationInfoExportsDefaultsOnceAndFollowsWhatPlays)
{
    Tree tree;
    gfxAnimation anim = Bound(tree.root);
    CAnimDbgInfo* info = anim.Get()->CreateDbgInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(anim.Get()->CreateDbgInfo(), info); // one per animation

    // Nothing plays: the defaults, twice into one table without duplicates.
    CPropTable t;
    ASSERT_TRUE(t.MakeImp());
    info->ExportAnimation(t);
    const std::uint32_t slot = info->GetSlot(CAnimDbgInfo::eSpeed);
    info->ExportAnimation(t);
    EXPECT_EQ(Keys(t), LowerCase(kAnimKeys));
    EXPECT_EQ(info->GetSlot(CAnimDbgInfo::eSpeed), slot);
    EXPECT_EQ(TagAt(t, "BeginFile")->mKind, TSequenceTag::eBegin);
    EXPECT_TRUE(TagAt(t, "BeginFile")->mName.IsEmpty());
    EXPECT_EQ(TagAt(t, "EndFile")->mKind, TSequenceTag::eEnd);
    EXPECT_EQ(ValueOf<int>(t, "Duration"), 0);
    EXPECT_EQ(ValueOf<unsigned>(t, "Num Samples"), 0u);
    EXPECT_EQ(ValueOf<float>(t, "Speed"), 0.0f);
    EXPECT_FALSE(ValueOf<bool>(t, "Loop"));

    // Ten samples, played halfway: the file, the sample from the fraction.
    CTestAnim& walk = Load(HipsDoc(TenSamples()), "walk");
    ASSERT_NE(anim.SetAnimation(RefOf(walk), Once()), 0);
    static_cast<CHierarchyAnim*>(anim.Get())->Update(0);
    info->ExportAnimation(t);
    EXPECT_EQ(Keys(t), LowerCase(kAnimKeys));
    EXPECT_STREQ(TagAt(t, "BeginFile")->mName.c_str(), "walk.qdf");
    EXPECT_STREQ(TagAt(t, "EndFile")->mName.c_str(), "anims/walk.qdf");
    EXPECT_EQ(ValueOf<unsigned>(t, "Num Samples"), 10u);
    EXPECT_EQ(ValueOf<unsigned>(t, "Sample"), 0u);

    static_cast<CHierarchyAnim*>(anim.Get())->Update(500);
    const qor::anmState state(anim.Get()->GetQueue());
    // A value typed into the panel is overwritten: display only.
    *t.GetValueAs<float>(info->GetSlot(CAnimDbgInfo::eSpeed)) = 7.0f;
    info->SyncAnimation(t);
    EXPECT_EQ(ValueOf<float>(t, "Speed"), 1.0f);
    EXPECT_EQ(state.GetSpeed(), 1.0f);
    EXPECT_EQ(ValueOf<unsigned>(t, "Sample"), unsigned(state.GetAnimAverage() * 10.0f));
    EXPECT_GT(ValueOf<unsigned>(t, "Sample"), 0u);
    EXPECT_EQ(ValueOf<int>(t, "Duration"), state.GetDuration());
}

TEST_F(FrameDbg, AnimationInfoWritesOnlyIntoEntriesOfItsOwnTypeAndForgetsThemWhenReset)
{
    Tree tree;
    gfxAnimation anim = Bound(tree.root);
    CTestAnim& walk = Load(HipsDoc(TenSamples()), "walk");
    ASSERT_NE(anim.SetAnimation(RefOf(walk), Once()), 0);
    static_cast<CHierarchyAnim*>(anim.Get())->Update(200);
    CAnimDbgInfo* info = anim.Get()->CreateDbgInfo();
    CPropTable t;
    ASSERT_TRUE(t.MakeImp());
    info->ExportAnimation(t);

    // The owner refilled its table: other entries now sit at the slots.
    t.Remove(0, t.GetSize());
    for (int i = 0; i < 8; ++i) (void)t.Add(Name(("x" + std::to_string(i)).c_str()), 99.0);
    info->SyncAnimation(t);
    for (std::uint32_t i = 0; i < t.GetSize(); ++i) EXPECT_EQ(*t.GetValueAs<double>(i), 99.0) << i;

    info->End();
    for (unsigned s = 0; s < CAnimDbgInfo::eSlotCount; ++s) EXPECT_EQ(info->GetSlot(s), CAnimDbgInfo::kNoSlot);
    // Bound again through its animation, it exports anew.
    EXPECT_EQ(anim.Get()->CreateDbgInfo(), info);
    info->ExportAnimation(t);
    EXPECT_EQ(ValueOf<unsigned>(t, "Num Samples"), 10u);
}

// ---- frame debug info ----

TEST_F(FrameDbg, FrameInfoSectionsPerFrameKind)
{
    Hero hero;
    const qor::dtl::CRefPtr<CScnFrame> bone(CScnFrame::GetFrameFromHierarchyNode(hero.hips));
    std::vector<std::string> frameKeys = {"BeginFrame", "Position", "Rotation", "Scale", "Animable", "EndFrame"};
    std::vector<std::string> object = {"BeginHierarchyAnim"};
    object.insert(object.end(), kAnimKeys.begin(), kAnimKeys.end());
    // The property animation's entries would have the same names: the
    // hierarchy animation's stay alone.
    object.insert(object.end(), {"EndHierarchyAnim", "BeginPropAnim", "EndPropAnim"});
    object.insert(object.end(), frameKeys.begin(), frameKeys.end());
    object.insert(object.end(),
                  {"BeginObj", "Visible", "Shadow caster", "Shadow receiver", "Cullable", "Layer", "EndObj"});
    std::vector<std::string> plain = {"BeginHierarchyAnim", "EndHierarchyAnim", "BeginPropAnim", "EndPropAnim"};
    plain.insert(plain.end(), frameKeys.begin(), frameKeys.end());
    // A camera plays animations as an object does, and has no object section.
    std::vector<std::string> camera = {"BeginHierarchyAnim"};
    camera.insert(camera.end(), kAnimKeys.begin(), kAnimKeys.end());
    camera.insert(camera.end(), {"EndHierarchyAnim", "BeginPropAnim", "EndPropAnim"});
    camera.insert(camera.end(), frameKeys.begin(), frameKeys.end());
    const qor::dtl::CRefPtr<qor::gfx::CScnCam> cam(qor::vyn::mem::New<qor::gfx::CScnCam>());
    ASSERT_TRUE(static_cast<CScnFrame*>(cam.get())->Init(THStr("cam"),
                                                         qor::vyn::mem::New<CHierarchyRoot>(cam.get(), THStr("cam"))));

    const struct {
        const char* what;
        CScnFrame* frame;
        const std::vector<std::string>& keys;
        bool setAnimation;
    } cases[] = {
        {"object", hero.obj, object, true}, {"camera", cam.get(), camera, true}, {"bone", bone.get(), plain, false}};
    for (const auto& c : cases) {
        CFrameDbgInfo* info = c.frame->CreateDbgInfo();
        ASSERT_NE(info, nullptr) << c.what;
        EXPECT_EQ(c.frame->CreateDbgInfo(), info) << c.what;
        EXPECT_EQ(Keys(info->GetTweaks()), LowerCase(c.keys)) << c.what;
        EXPECT_EQ(info->CanPlayAnimation(), c.setAnimation) << c.what;
        ASSERT_TRUE(info->GetPanel().IsOk()) << c.what;
        EXPECT_STREQ(info->GetPanel().Get()->GetTitle(), c.frame->GetName().c_str());
        const int foot = c.setAnimation ? 1 : 0;
        EXPECT_EQ(FootButtons(info->GetPanel()), foot) << c.what;
        c.frame->DestroyDbgInfo();
    }
    // The object got the default controller for its hierarchy animation.
    ASSERT_NE(hero.obj->GetAnimController(), nullptr);
    EXPECT_EQ(hero.obj->GetAnimController()->GetType(), qor::gfx::CAnimLayerList::GetClassType());
}

TEST_F(FrameDbg, FramePanelWritesFlagsBackAndRefreshesTheRest)
{
    Hero hero;
    CFrameDbgInfo* info = hero.obj->CreateDbgInfo();
    ASSERT_NE(info, nullptr);
    CPropTable& t = info->GetTweaks();
    const unsigned visible = qor::gfx::kFrameVisible;
    const unsigned layer = qor::gfx::kFrameLayerMask;

    // What the user changed goes into the scene, with the entry's mark off.
    const struct {
        unsigned slot;
        bool on;
        unsigned value; // for "Layer"
        unsigned mask;
        unsigned expected;
    } written[] = {
        {CFrameDbgInfo::eVisible, false, 0, visible, 0},
        {CFrameDbgInfo::eShadowCaster, true, 0, qor::gfx::kFrameShadowCaster, qor::gfx::kFrameShadowCaster},
        {CFrameDbgInfo::eCullable, true, 0, qor::gfx::kFrameCullable, qor::gfx::kFrameCullable},
        {CFrameDbgInfo::eLayer, false, 5, layer, 5u << 28},
        {CFrameDbgInfo::eLayer, false, 15, layer, 15u << 28},
    };
    for (const auto& c : written) {
        const auto i = static_cast<std::uint32_t>(info->GetSlot(c.slot));
        if (c.slot == CFrameDbgInfo::eLayer)
            *t.GetValueAs<unsigned>(i) = c.value;
        else
            *t.GetValueAs<bool>(i) = c.on;
        ASSERT_NE(t.GetFlags(i), 0u);
        EXPECT_TRUE(info->SyncTweaks(t));
        EXPECT_EQ(hero.obj->GetFlags() & c.mask, c.expected) << c.slot;
        EXPECT_EQ(t.GetFlags(i), 0u) << c.slot;
    }

    // What the user did not change follows the scene, the transform always.
    hero.obj->SetFlags((hero.obj->GetFlags() & ~layer) | qor::gfx::kFrameShadowReceiver | (3u << 28));
    // Typed values, as the user would type them, and the frame's own.
    const auto entry = [&](unsigned slot) { return static_cast<std::uint32_t>(info->GetSlot(slot)); };
    *t.GetValueAs<qor::GVec3<float>>(entry(CFrameDbgInfo::ePosition)) = {9, 9, 9};
    *t.GetValueAs<TQuatf>(entry(CFrameDbgInfo::eRotation)) = TQuatf(0.6f, 0.0f, 0.0f, 0.8f);
    *t.GetValueAs<qor::GVec3<float>>(entry(CFrameDbgInfo::eScale)) = {4, 4, 4};
    *t.GetValueAs<bool>(entry(CFrameDbgInfo::eAnimable)) = !hero.obj->GetAnimable();
    EXPECT_TRUE(info->SyncTweaks(t));
    EXPECT_TRUE(ValueOf<bool>(t, "Shadow receiver"));
    EXPECT_EQ(ValueOf<unsigned>(t, "Layer"), 3u);
    EXPECT_EQ(ValueOf<qor::GVec3<float>>(t, "Position"), (qor::GVec3<float>{0, 0, 0}));
    ExpectRot(ValueOf<TQuatf>(t, "Rotation"), TQuatf(0, 0, 0, 1));
    EXPECT_EQ(ValueOf<qor::GVec3<float>>(t, "Scale"), (qor::GVec3<float>{1, 1, 1}));
    EXPECT_EQ(ValueOf<bool>(t, "Animable"), hero.obj->GetAnimable());

    // An update over a table whose entries at the slots are of other types
    // (as after its owner refilled it) writes nothing, though the entries
    // of the last update were of the slots' types.
    CPropTable other;
    ASSERT_TRUE(other.MakeImp());
    for (std::uint32_t i = 0; i < t.GetSize(); ++i) (void)other.Add(Name(("y" + std::to_string(i)).c_str()), 7.0);
    EXPECT_TRUE(info->SyncTweaks(other));
    for (std::uint32_t i = 0; i < other.GetSize(); ++i) EXPECT_EQ(*other.GetValueAs<double>(i), 7.0) << i;
    hero.obj->DestroyDbgInfo();
}

struct TPresses {
    std::vector<std::string> mCalls;
    CScnFrame* mFrame = nullptr;
    void A(gfxScnFrame& f)
    {
        mCalls.push_back("a");
        mFrame = f.Get();
    }
    void B(gfxScnFrame& f)
    {
        mCalls.push_back("b");
        mFrame = f.Get();
    }
};

TEST_F(FrameDbg, CustomButtonsAreReplacedByNameAndRemoved)
{
    Hero hero;
    CFrameDbgInfo* info = hero.obj->CreateDbgInfo();
    ASSERT_NE(info, nullptr);
    TPresses presses;
    const auto a = qor::dtl::bind_method<&TPresses::A>(&presses);
    const auto b = qor::dtl::bind_method<&TPresses::B>(&presses);
    const auto press = [&](const char* name) {
        info->OnCustomButton(reinterpret_cast<void*>(std::uintptr_t(CFrameDbgInfo::ButtonHash(Name(name)))));
    };

    gfxFrameDbgInfo handle(info);
    handle.AddButton(Name("Pick"), a);
    handle.AddButton(Name("PICK"), b); // same button: callback replaced
    handle.AddButton(Name("Other"), a);
    EXPECT_EQ(info->GetButtonCount(), 2u);
    EXPECT_EQ(info->FindCustomButton(b), 0u);
    EXPECT_EQ(FootButtons(info->GetPanel()), 3); // "SetAnimation" too
    press("pick");
    press("other");
    EXPECT_EQ(presses.mCalls, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(presses.mFrame, hero.obj);

    handle.RemoveButtonByName(Name("pIcK"));
    handle.RemoveButton(a);
    EXPECT_EQ(info->GetButtonCount(), 0u);
    EXPECT_EQ(info->FindCustomButton(a), 0u);
    press("pick"); // its foot button stays and does nothing
    EXPECT_EQ(presses.mCalls.size(), 2u);
    hero.obj->DestroyDbgInfo();
}

TEST_F(FrameDbg, FrameInfoEndsWithItsPanelOrItsFrame)
{
    gfxFrameDbgInfo kept;
    {
        Hero hero;
        // Closing the panel ends the info; a handle keeps it, unbound.
        kept = gfxFrameDbgInfo(hero.obj->CreateDbgInfo());
        ASSERT_TRUE(kept.IsOk());
        qor::vynDebugWidget panel = kept.Get()->GetPanel();
        EXPECT_TRUE(panel.Destroy());
        EXPECT_EQ(hero.obj->GetDbgInfo(), nullptr);
        EXPECT_EQ(kept.Get()->GetFrame(), nullptr);
        TPresses presses;
        kept.AddButton(Name("x"), qor::dtl::bind_method<&TPresses::A>(&presses));
        EXPECT_EQ(kept.Get()->GetButtonCount(), 0u);
        CPropTable& t = kept.Get()->GetTweaks();
        EXPECT_TRUE(kept.Get()->SyncTweaks(t));

        // A fresh one next time; the frame's end ends it too.
        kept = gfxFrameDbgInfo(hero.obj->CreateDbgInfo());
        EXPECT_TRUE(kept.Get()->GetPanel().IsOk());
    }
    EXPECT_EQ(kept.Get()->GetFrame(), nullptr);
    EXPECT_FALSE(kept.Get()->GetPanel().IsOk());
}

TEST_F(FrameDbg, ANewAnimationRebuildsTheOpenPanelOverTheNewEntries)
{
    Hero hero;
    CFrameDbgInfo* info = hero.obj->CreateDbgInfo();
    ASSERT_NE(info, nullptr);
    const std::vector<std::string> before = Keys(info->GetTweaks());
    CTestAnim& walk = Load(BoneDoc(10), "walk");
    info->ApplyAnimation(RefOf(walk));
    EXPECT_EQ(Keys(info->GetTweaks()), before); // emptied and exported again
    ASSERT_TRUE(info->GetPanel().IsOk());
    // The panel's update reads its rows: none may point into removed entries.
    qor::vynGetDebugDesktop().Update(0.1);
    qor::vynGetDebugDesktop().Render();
    // Once it plays, each update shows it through the new entries.
    hero.obj->GetAnimController()->Update(300);
    qor::vynGetDebugDesktop().Update(0.1);
    EXPECT_EQ(ValueOf<unsigned>(info->GetTweaks(), "Num Samples"), 10u);
    EXPECT_EQ(ValueOf<unsigned>(info->GetTweaks(), "Sample"), 3u);
    // Ended, its table is its own again: the animation's debug info, which
    // lives on with the animation, let go of it.
    const gfxFrameDbgInfo kept(info);
    hero.obj->DestroyDbgInfo();
    EXPECT_EQ(kept.Get()->GetTweaks().GetImp()->GetRefCount(), 1);
}

// ---- frame inspector ----

TEST_F(FrameDbg, InspectorListsDepthFirstAndOpensOneWindowPerFrame)
{
    Hero hero;
    (void)Hero::Bone("Arm", hero.root); // hero > Skeleton > Hips, hero > Arm
    CFrameDbgInspector* inspector = hero.obj->CreateDbgInspector();
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(inspector->GetWindow().IsOk());
    EXPECT_STREQ(inspector->GetWindow().Get()->GetTitle(), "hero");
    std::vector<std::string> names;
    for (unsigned i = 0; i < inspector->GetFrameCount(); ++i)
        names.push_back(inspector->GetListedFrame(i).GetName().c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"Skeleton", "Hips", "Arm"}));

    // Nodes carry the listing index; Hips hangs under Skeleton, Arm does not.
    qor::vynDebugWidgetTreeView tree(inspector->GetWindow().Get());
    const auto node = [&](std::uintptr_t user, unsigned below) {
        return tree.FindByUserData(reinterpret_cast<void*>(user), below);
    };
    const unsigned root = node(CFrameDbgInspector::kRoot, 0);
    const unsigned skeleton = node(0, root);
    ASSERT_NE(skeleton, qor::vynDebugWidgetTreeView::kNotFound);
    EXPECT_NE(node(1, skeleton), qor::vynDebugWidgetTreeView::kNotFound);
    EXPECT_EQ(node(2, skeleton), qor::vynDebugWidgetTreeView::kNotFound);

    // ">" on a child: its own inspector; again: the same one rebuilt.
    CScnFrame* skel = inspector->GetListedFrame(0).Get();
    inspector->OnOpen(reinterpret_cast<void*>(std::uintptr_t(0)));
    CFrameDbgInspector* child = skel->GetDbgInspector();
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->GetWindow().Get()->GetTitle(), "Skeleton");
    inspector->OnOpen(reinterpret_cast<void*>(std::uintptr_t(0)));
    EXPECT_EQ(skel->GetDbgInspector(), child);
    EXPECT_TRUE(child->GetWindow().IsOk());

    // "+" opens the frame's panel once.
    CScnFrame* hips = inspector->GetListedFrame(1).Get();
    inspector->OnInfo(reinterpret_cast<void*>(std::uintptr_t(1)));
    CFrameDbgInfo* hipsInfo = hips->GetDbgInfo();
    ASSERT_NE(hipsInfo, nullptr);
    inspector->OnInfo(reinterpret_cast<void*>(std::uintptr_t(1)));
    EXPECT_EQ(hips->GetDbgInfo(), hipsInfo);
    inspector->OnInfo(reinterpret_cast<void*>(CFrameDbgInspector::kRoot));
    EXPECT_NE(hero.obj->GetDbgInfo(), nullptr);
    // User data naming no listed frame does nothing.
    inspector->OnOpen(reinterpret_cast<void*>(std::uintptr_t(3)));
    inspector->OnInfo(reinterpret_cast<void*>(std::uintptr_t(3)));

    skel->DestroyDbgInspector();
    hips->DestroyDbgInfo();
    hero.obj->DestroyDbgInspector();
    hero.obj->DestroyDbgInfo();
}

TEST_F(FrameDbg, InspectorRootButtonRebuildsInPlaceAndClosingMakesAFreshOne)
{
    Hero hero;
    CFrameDbgInspector* inspector = hero.obj->CreateDbgInspector();
    ASSERT_NE(inspector, nullptr);
    const qor::vynDebugWidget window = inspector->GetWindow();

    // The root's ">" keeps the window whose button is pressed.
    (void)Hero::Bone("Arm", hero.root);
    inspector->OnOpen(reinterpret_cast<void*>(CFrameDbgInspector::kRoot));
    EXPECT_EQ(inspector->GetWindow().Get(), window.Get());
    EXPECT_EQ(inspector->GetFrameCount(), 3u);
    qor::vynDebugWidgetTreeView tree(window.Get());
    const unsigned root = tree.FindByUserData(reinterpret_cast<void*>(CFrameDbgInspector::kRoot), 0);
    EXPECT_NE(tree.FindByUserData(reinterpret_cast<void*>(std::uintptr_t(2)), root),
              qor::vynDebugWidgetTreeView::kNotFound);
    EXPECT_EQ(tree.FindByUserData(reinterpret_cast<void*>(std::uintptr_t(3)), root),
              qor::vynDebugWidgetTreeView::kNotFound);
    qor::vynGetDebugDesktop().Update(0.1);

    // The user closing the window ends the inspector through its frame.
    qor::vynDebugWidget closing = window;
    EXPECT_TRUE(closing.Destroy());
    EXPECT_EQ(hero.obj->GetDbgInspector(), nullptr);
    inspector = hero.obj->CreateDbgInspector();
    ASSERT_NE(inspector, nullptr);
    EXPECT_TRUE(inspector->GetWindow().IsOk());
    EXPECT_EQ(inspector->GetFrameCount(), 3u);
}

TEST_F(FrameDbg, ViewsOutliveTheDesktopTheirWindowsWereOn)
{
    Hero hero;
    CFrameDbgInfo* info = hero.obj->CreateDbgInfo();
    ASSERT_NE(hero.obj->CreateDbgInspector(), nullptr);
    ASSERT_TRUE(info->GetPanel().IsOk());
    // The engine ends its desktop before the scene: no close delegate runs.
    qor::vynGetDebugDesktop().Destroy();
    TPresses presses;
    info->AddButton(Name("late"), qor::dtl::bind_method<&TPresses::A>(&presses));
    hero.obj->GetDbgInspector()->OnOpen(reinterpret_cast<void*>(CFrameDbgInspector::kRoot));
    hero.obj->DestroyDbgInspector();
    hero.obj->DestroyDbgInfo();
    EXPECT_EQ(hero.obj->GetDbgInfo(), nullptr);
}

} // namespace
