// The scene manager's inspection binders and the module's API, reached
// through the bindings registry as the debug tools reach them.
#include <functional>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "BindProbe.h"
#include "gut_fixture.h"
#include "scene_fixture.h"

#include "gut/app/GameApp.h"
#include "gut/bindings/GutAPIBindings.h"
#include "gut/gutRoot.h"
#include "gut/scene/CSceneManager.h"
#include "gut/scene/dbg/SceneBinder.h"
#include "sal/DebugLog.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/Expose.h"
#include "vyn/io/FileSystem.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/ptable/PropTypes.h"

namespace {

// Names compare without letter case, and the text an interned name shows is
// that of its first spelling anywhere in the program: tables are compared in
// lower case.
std::string Lower(std::string text)
{
    // tolower is undefined for negative values other than EOF, and a plain char may be signed, so
    // each byte is converted to unsigned char first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

using namespace guttest;
using bindprobe::Acts;
using bindprobe::Child;
using bindprobe::Do;
using bindprobe::Props;
using qor::CPropTable;
using qor::CSceneManager;
using qor::vynBindedObj;
using HStr = CSceneManager::HStr;

// A table as text: entries separated by " | "; an action shows its
// parameters with their defaults, a bound object '&' (mutable) or '*'
// (constant).
std::string Render(const CPropTable& t)
{
    // Builds the text entry by entry in table order, so a golden string checks order and repeated
    // names as well as content. A lookup for another type gives null, and the first branch that
    // matches decides the form. An entry whose type no branch tests for shows its bare name.
    std::string out;
    for (std::uint32_t i = 0; i < t.GetSize(); ++i) {
        // The separator goes before each entry but the first, so an empty table renders as an
        // empty string.
        if (i) out += " | ";
        out += t.GetName(i).GetStr();
        // Only the float and int branches write here. For other entries the buffer stays empty and
        // the append at the end of the loop adds nothing.
        char v[64] = "";
        if (const CPropTable* p = t.GetValueAs<CPropTable>(i)) {
            std::string params = Render(*p);
            // The nested text comes back with the outer separator, which would make parameters
            // look like further entries. "Name= | File=@" therefore becomes "Name=, File=@". The
            // search restarts from the beginning each round and still ends, because the
            // replacement does not contain the searched text.
            for (std::size_t at; (at = params.find(" | ")) != std::string::npos;) params.replace(at, 3, ", ");
            // The parentheses are added even around an empty parameter table, which is why an
            // action without parameters shows as Clear().
            out += "(" + params + ")";
        } else if (const HStr* s = t.GetValueAs<HStr>(i)) {
            out += std::string("=") + s->GetStr();
        } else if (const bool* b = t.GetValueAs<bool>(i)) {
            out += *b ? "=true" : "=false";
        } else if (const float* f = t.GetValueAs<float>(i)) {
            // %g drops trailing zeros, so 0.5 prints as =0.5 and 1000 as =1000.
            std::snprintf(v, sizeof v, "=%g", *f);
        } else if (const int* n = t.GetValueAs<int>(i)) {
            std::snprintf(v, sizeof v, "=%d", *n);
        } else if (const qor::resFileId* r = t.GetValueAs<qor::resFileId>(i)) {
            // Only the name part is shown: the id made from "anims/", "sweep" and "anm" renders as
            // =@sweep.
            out += std::string("=@") + r->GetName().GetStr();
        } else if (const qor::vyn::io::CFileId* c = t.GetValueAs<qor::vyn::io::CFileId>(i)) {
            out += std::string("=@") + c->mFileName.mName.GetStr();
        } else if (const vynBindedObj* o = t.GetValueAs<vynBindedObj>(i)) {
            // The mark makes a listing fail when a binder changes an object from writable to
            // constant or back, even if its name stays the same.
            out += o->IsConstant() ? "*" : "&";
        } else if (t.GetValueAs<qor::GVec3<float>>(i) || t.GetValueAs<qor::numeric::TQuaternion<float>>(i)) {
            // Vectors and rotations show only their kind, so a change in their components does not
            // alter a listing.
            out += "=vec";
        }
        out += v;
    }
    return out;
}

// Builds action arguments in the order given, which matters because "Add group" reads its entries
// by position. The values can only be names here; callers append files and numbers to the returned
// table themselves.
CPropTable Params(std::initializer_list<std::pair<const char*, HStr>> names)
{
    CPropTable t;
    for (const auto& [n, v] : names) (void)t.Add(HStr(n), v);
    return t;
}

// Joins the log texts into one string for the tests to search. A refused load still returns true
// from its action, so the log is where the refusal can be seen.
struct CLines : qor::vyn::dbg::CLogger {
    CLogger* AddEntry(const TEntry& entry) override
    {
        const char* text = entry.mText;
        mText += text;
        return mNext;
    }
    std::string mText;
};

// Each test runs against an application that owns a scene manager, with the module's bindings
// registered. Tests act through bound objects and then read mScenes directly to see what changed.
// An action call returns true even when the action rejects its arguments or when its name is
// unknown, so the check on the manager's tables after a call is the one that proves the effect.
class SceneBinders : public CGutTest {
protected:
    void SetUp() override
    {
        CGutTest::SetUp();
        // The animation fixture may have started the property registry.
        mOwnHolder = !qor::CPropDef::mHolder;
        // Started only when no registry exists yet. mOwnHolder remembers this so that TearDown
        // ends only what this fixture began.
        if (mOwnHolder) ASSERT_TRUE(qor::CPropHolder::StartGlobal());
        // The bindings registry has to be up before Init_Gut below registers the module's bindings
        // in it.
        ASSERT_TRUE(qor::vyn::Bindings_Init());
        mHost = std::make_unique<CSceneHost>();
        // The names given here are the ones the tests pass to FileOf. Each document is a small
        // scene with one child, enough for a group to load and have a hierarchy.
        mHost->AddFile("rink", "{ .Scene { .Childs { .board { } } } }");
        mHost->AddFile("crowd", "{ .Scene { .Childs { .fan { } } } }");
        mHost->AddRes("sweep", RefOf(Load(HipsDoc({}), "sweep")));
        // Allocated with the engine's New because TearDown releases it with the matching Delete.
        mApp = qor::vyn::mem::New<qor::CGameApp>();
        // The manager receives a raw pointer while mHost keeps ownership, so the host has to
        // outlive the manager.
        mScenes = qor::vyn::mem::New<CSceneManager>(mHost.get());
        mApp->RegisterService(mScenes);
        ASSERT_TRUE(qor::Init_Gut());
        // The logger list now refers to a member of this test object, so TearDown must remove it
        // before the object goes away.
        ASSERT_TRUE(qor::vyn::dbg::AddLogger(&mLog));
    }
    // Undoes SetUp in reverse: first the logger and the module's bindings, then the application
    // together with its manager, then the host the manager points to, and the registries last.
    void TearDown() override
    {
        qor::vyn::dbg::RemoveLogger(&mLog);
        qor::End_Gut();
        // The application frees its services.
        qor::vyn::mem::Delete(mApp);
        mHost.reset();
        qor::vyn::Bindings_End();
        // A registry that was already running before this test is left running for whoever started
        // it.
        if (mOwnHolder) qor::CPropHolder::EndGlobal();
        CGutTest::TearDown();
    }

    // Runs an action of the module's API with no arguments and no instance, since these actions
    // belong to a type and not to an object. Names compare without letter case, so "pause" reaches
    // Pause.
    static bool Api(const char* action)
    {
        return qor::vyn::DoAction(qor::dtl::TypeId<qor::TGutAPIBindings>(), CPropTable(), nullptr, HStr(action));
    }
    // The scene manager as the tools reach it: through the API's "Show Scene
    // Manager" and the expose registry.
    static vynBindedObj Manager()
    {
        EXPECT_TRUE(Api("Show Scene Manager"));
        // The action returns no object. It attaches the manager to the expose registry, so the
        // result is looked up there by its display name.
        for (const qor::TAttachedInstance& a : qor::vynExpose::sExposeManager->mAttached)
            if (a.mName2 == HStr("Scene Manager")) return a.mObj;
        // Records the failure without leaving the function. The caller goes on with an empty bound
        // object, and the test is still reported as failed.
        ADD_FAILURE() << "no Scene Manager attached";
        return vynBindedObj();
    }
    // Asks for the manager anew on each call, so a table is looked up in the manager's current
    // properties and not in an older listing.
    vynBindedObj Table(const char* name) { return Child(Props(Manager()), name); }

    std::unique_ptr<CSceneHost> mHost;
    qor::CGameApp* mApp = nullptr;
    // Borrowed: the application frees it as one of its services, so it must not be used after mApp
    // is deleted.
    CSceneManager* mScenes = nullptr;
    CLines mLog;
    bool mOwnHolder = false;
};

// Fills the manager with at least one of each kind of entry and compares the rendered listing of
// each binder with fixed text. A renamed, reordered, added or dropped property or action changes a
// string here.
TEST_F(SceneBinders, GoldenListings)
{
    CSceneManager& s = *mScenes;
    // Added but never loaded, so its listing ends after Loaded=false and the file, with no
    // Hierarchy entry.
    s.AddGroup(HStr("rink"), CSceneHost::FileOf("rink"), 0);
    ASSERT_TRUE(s.AddCamera(HStr("main"), 1.0f, 1.5f, 0.5f, 100.0f));
    // The last argument is a bit mask of animation types, 1 for hierarchy and 2 for property. With
    // 1, the listing shows Hierarchy animation=true and Property animation=false.
    s.AddAnim(HStr("sweep"), qor::resFileId("anims/", "sweep", "anm"), qor::res::CResRef(), Once(2.0f), 1);
    CSceneManager::TActions actions;
    // The two calls merge into one action with two items, so the trigger lists "Set animation"
    // once. The first item names both a group and a camera and appears under "Camera animation";
    // the second names neither.
    CSceneManager::AddSetAnimation(actions, HStr("sweep"), HStr("rink"), HStr("main"));
    CSceneManager::AddSetAnimation(actions, HStr("sweep"), HStr(), HStr());
    // Types 2 is the property bit alone, so the listing expects Hierarchy animation=false and
    // Property animation=true.
    CSceneManager::AddStopAnimation(actions, HStr("rink"), HStr(), 2);
    CSceneManager::AddSetAnimSpeed(actions, HStr(), HStr("main"), 3, 0.5f);
    CSceneManager::AddLoadGroup(actions, HStr("rink"));
    CSceneManager::AddUnloadGroup(actions, HStr("rink"));
    (void)CSceneManager::AddSetFlags(actions, HStr("rink"), 0x11, 0x10);
    CSceneManager::TSetActiveCamera active;
    active.mCamera = HStr("main");
    ASSERT_TRUE(actions.push_back(active));
    CSceneManager::TCustomAction custom;
    custom.mName = HStr("note");
    ASSERT_TRUE(actions.push_back(custom));
    CSceneManager::TAnimEvent goal{HStr("goal"), 100, 1};
    // Index 0 is the merged set-animation action and item 0 is the one with group and camera. The
    // event's types value of 1 is what later shows as hierarchy true and property false.
    ASSERT_TRUE(actions[0].get<CSceneManager::TSetAnimation>()->mItems[0].mEvents.push_back(goal));
    s.AddTrigger(HStr("Show"), actions);
    CSceneManager::TShotInfo shot;
    shot.mName = HStr("one");
    qor::dtl::vector<CSceneManager::TShotInfo> shots;
    ASSERT_TRUE(shots.push_back(shot));
    s.AddSequence(HStr("Intro"), shots, true);

    const vynBindedObj manager = Manager();
    const vynBindedObj groups = Table("Groups");
    const vynBindedObj cameras = Table("Cameras");
    const vynBindedObj anims = Table("Animations");
    const vynBindedObj triggers = Table("Triggers");
    const vynBindedObj sequences = Table("Sequences");
    const vynBindedObj trigger = Child(Props(triggers), "Show");
    const vynBindedObj list = Child(Props(trigger), "Actions");
    const CPropTable listed = Props(list);
    const vynBindedObj setAnim = Child(listed, "Set animation");
    const vynBindedObj item = Child(Props(setAnim), "Camera animation");
    const vynBindedObj events = Child(Props(item), "Events");
    const vynBindedObj sequence = Child(Props(sequences), "Intro");
    const vynBindedObj shotTable = Child(Props(sequence), "Shots");
    qor::CPropTable apiActions;
    // The API has no instance, hence the null pointer.
    ASSERT_TRUE(qor::vyn::GetActions(qor::dtl::TypeId<qor::TGutAPIBindings>(), apiActions, nullptr));

    // Rendered text first, expected text second. In the flags entry, mask 0x11 selects bits 1 and
    // 16 and the value 0x10 sets only the second, which gives Visible=false and Enabled=true.
    const std::pair<std::string, std::string> cases[] = {
        {Render(Props(manager)), "Groups& | Cameras& | Animations& | Sequences& | Triggers&"},
        {Render(Acts(manager)), "Clear() | Load(File=@) | Save()"},
        {Render(Props(groups)), "rink&"},
        {Render(Acts(groups)), "Add group(Name=, File=@)"},
        {Render(Props(Child(Props(groups), "rink"))), "Loaded=false | File=@rink"},
        {Render(Acts(Child(Props(groups), "rink"))),
         "Remove() | Load() | Unload() | Enable() | Disable() | _OnSelected()"},
        {Render(Acts(cameras)), "Add camera(Name=, Fov=0.5833, Aspect=1.5, Near=0.5, Far=1000)"},
        {Render(Props(Child(Props(cameras), "main"))), "Frame&"},
        {Render(Acts(Child(Props(cameras), "main"))), "Remove() | Set active()"},
        {Render(Acts(anims)), "Add animation(Name=, File=@, Initial time=0, Speed=1, Loop=true, "
                              "Interpolate frames=true, Hierarchy animation=true, Property animation=false)"},
        {Render(Props(Child(Props(anims), "sweep"))),
         "File=@sweep | Initial time=0 | Speed=2 | Loop=false | Interpolate frames=true | "
         "Hierarchy animation=true | Property animation=false"},
        {Render(Acts(Child(Props(anims), "sweep"))), "Remove() | Set animation to selection()"},
        {Render(Acts(triggers)), "Add trigger(Name=) | Category=Triggers | Show()"},
        {Render(Props(trigger)), "Actions&"},
        {Render(Acts(trigger)), "Remove() | Send() | Prepare()"},
        {Render(listed), "Set animation& | Stop animation& | Set animation speed& | Load group& | Unload group& | "
                         "Set flags& | Set active camera& | Custom action&"},
        {Render(Acts(list)),
         "Add set animation(Group=, Camera=, Animation=) | Add load group(Group=) | Add unload group(Group=) | "
         "Add set active camera(Group=, Camera=) | Add set transform(Group=, Position=vec, Rotation=vec) | "
         "Add enabled(Group=, Flag value=true) | Add visible(Group=, Flag value=true) | "
         "Add cullable(Group=, Flag value=true) | Add shadow cast(Group=, Flag value=true) | "
         "Add shadow receiver(Group=, Flag value=true) | Add custom(Name=)"},
        // An item naming neither group nor camera shows only its animation.
        {Render(Props(setAnim)), "Animation=sweep | Camera animation* | Animation=sweep"},
        {Render(Acts(setAnim)), "Remove() | Execute()"},
        {Render(Props(item)), "Animation=sweep | Camera=main | Group=rink | Events&"},
        {Render(Props(events)), "On animation time*"},
        {Render(Acts(events)), "Add event(Name=, Time=0, Hierarchy anim=true, Property anim=true)"},
        {Render(Props(Child(Props(events), "On animation time"))),
         "Name=goal | Time=100 | Hierarchy animation=true | Property animation=false"},
        {Render(Props(Child(Props(Child(listed, "Stop animation")), "Group animation"))),
         "Group=rink | Hierarchy animation=false | Property animation=true"},
        {Render(Props(Child(Props(Child(listed, "Set animation speed")), "Camera animation"))),
         "Camera=main | Speed=0.5 | Hierarchy animation=true | Property animation=true"},
        {Render(Props(Child(listed, "Load group"))), "Group=rink"},
        {Render(Props(Child(listed, "Set flags"))), "Visible=false | Enabled=true | Group=rink"},
        {Render(Props(Child(listed, "Set active camera"))), "Camera=main"},
        {Render(Props(Child(listed, "Custom action"))), "Name=note"},
        {Render(Acts(sequences)), "Add sequence(Name=, Loop=false) | Intro()"},
        {Render(Props(sequence)), "Loop=true | Shots&"},
        {Render(Acts(sequence)), "Play() | Stop() | Prepare() | Remove()"},
        {Render(Acts(shotTable)), "Add shot(Name=, Reference group=)"},
        {Render(Props(Child(Props(shotTable), "one"))), "Actions&"},
        {Render(Acts(Child(Props(shotTable), "one"))), "Play()"},
        {Render(apiActions), "Category=Game Utilities | Category=Time | Pause() | Resume() | Step() | "
                             "Category=Game Utilities | Show Scene Manager() | ShowGameStates() | HideGameStates()"},
    };
    // Both sides are lowered because an interned name may show the spelling of another test that
    // ran earlier in the same program.
    for (const auto& [got, want] : cases) EXPECT_EQ(Lower(got), Lower(want));
}

TEST_F(SceneBinders, GroupsAddLoadAndHierarchyThroughTheRegistry)
{
    const vynBindedObj groups = Table("Groups");
    // By position: a table whose first entry is the file adds nothing.
    CPropTable swapped;
    (void)swapped.Add(HStr("File"), CSceneHost::FileOf("rink"));
    (void)swapped.Add(HStr("Name"), HStr("rink"));
    // The call succeeds because the action was found and run. The empty table checked next shows
    // that the arguments were not accepted.
    EXPECT_TRUE(Do(groups, "Add group", swapped));
    EXPECT_EQ(mScenes->GetGroups().size(), 0u);

    // Name first and File second, the order the action expects.
    CPropTable add = Params({{"Name", HStr("rink")}});
    (void)add.Add(HStr("File"), CSceneHost::FileOf("rink"));
    EXPECT_TRUE(Do(groups, "add GROUP", add));
    EXPECT_TRUE(Do(groups, "Add group", add)); // the name is taken
    ASSERT_EQ(mScenes->GetGroups().size(), 1u);
    // The action has no layer parameter, so the group lands on layer 0.
    EXPECT_EQ(mScenes->GetGroups()[0].mLayer, 0u);

    const vynBindedObj rink = Child(Props(groups), "rink");
    EXPECT_TRUE(Do(rink, "Load"));
    // Taken again after loading, because the Hierarchy entry appears only once the group has a
    // frame to show.
    const CPropTable loaded = Props(rink);
    EXPECT_EQ(Lower(Render(loaded)), "loaded=true | file=@rink | hierarchy&"); // writable
    const vynBindedObj hierarchy = Child(loaded, "Hierarchy");
    EXPECT_EQ(hierarchy.GetBindedType(), qor::dtl::TypeId<qor::gfx::CScnFrame>());
    EXPECT_EQ(hierarchy.GetBindedConstPtr(), mScenes->GetGroups()[0].mGroup.GetFrame().Get());
    EXPECT_EQ(hierarchy.GetOwner(), hierarchy.GetBindedPtr()); // held while the table lives
    EXPECT_TRUE(Do(rink, "Disable"));
    EXPECT_FALSE(mScenes->GetGroups()[0].mGroup.IsEnabled());
    EXPECT_TRUE(Do(rink, "Enable"));
    EXPECT_TRUE(mScenes->GetGroups()[0].mGroup.IsEnabled());
    // The group was added only once, so removing it through its record leaves the table empty.
    EXPECT_TRUE(Do(rink, "Remove"));
    EXPECT_TRUE(mScenes->GetGroups().empty());
}

// Parameters left out of the call fall back to the values a scene description uses for missing
// keys.
TEST_F(SceneBinders, AddedCamerasAndAnimationsTakeTheDescriptionDefaults)
{
    EXPECT_TRUE(Do(Table("Cameras"), "Add camera", Params({{"Name", HStr("main")}})));
    ASSERT_EQ(mScenes->GetCameras().size(), 1u);
    const CSceneManager::TCameraInfo& c = mScenes->GetCameras()[0];
    // This fallback matches the one used for a camera entry without .Fov. The 0.5833 in the golden
    // listing is the default shown for the parameter and is a separate number.
    EXPECT_FLOAT_EQ(c.mFov, 0.5388f);
    EXPECT_FLOAT_EQ(c.mAspect, 1.5f);
    EXPECT_FLOAT_EQ(c.mNear, 0.5f);
    EXPECT_FLOAT_EQ(c.mFar, 1000.0f);
    // Only Fov is given besides the name. It must be taken as 1 while Far still falls back to
    // 1000, so defaults apply to each value on its own.
    CPropTable far = Params({{"Name", HStr("side")}});
    (void)far.Add(HStr("Fov"), 1.0f);
    EXPECT_TRUE(Do(Table("Cameras"), "Add camera", far));
    EXPECT_FLOAT_EQ(mScenes->GetCameras()[1].mFov, 1.0f);
    EXPECT_FLOAT_EQ(mScenes->GetCameras()[1].mFar, 1000.0f);

    CPropTable anim = Params({{"Name", HStr("sweep")}});
    (void)anim.Add(HStr("File"), qor::resFileId("anims/", "sweep", "anm"));
    EXPECT_TRUE(Do(Table("Animations"), "Add animation", anim));
    ASSERT_EQ(mScenes->GetAnims().size(), 1u);
    const CSceneManager::TAnimInfo& a = mScenes->GetAnims()[0];
    EXPECT_FLOAT_EQ(a.mSource.mAverage, 0.0f);
    EXPECT_FLOAT_EQ(a.mSource.mSpeed, 1.0f);
    EXPECT_TRUE(a.mSource.mLoop && a.mSource.mSmooth);
    // 3 is the hierarchy bit 1 together with the property bit 2.
    EXPECT_EQ(a.mTypes, 3u);
    // A file that is no keyframe animation, or a name in use: nothing.
    CPropTable group = Params({{"Name", HStr("other")}});
    (void)group.Add(HStr("File"), CSceneHost::FileOf("rink"));
    // The rink file holds a scene and no animation, so the entry is refused; the next call is
    // refused because "sweep" is already in the table.
    EXPECT_TRUE(Do(Table("Animations"), "Add animation", group));
    EXPECT_TRUE(Do(Table("Animations"), "Add animation", anim));
    EXPECT_EQ(mScenes->GetAnims().size(), 1u);
}

// Runs the add actions in sequence on one trigger. The two load-group calls merge into one action
// while the two unload-group calls stay separate, so seven valid steps give six actions.
TEST_F(SceneBinders, TriggerListsTakeTheAddActions)
{
    const vynBindedObj triggers = Table("Triggers");
    EXPECT_TRUE(Do(triggers, "Add trigger", Params({{"Name", HStr("t")}})));
    const vynBindedObj list = Child(Props(Child(Props(triggers), "t")), "Actions");
    const std::pair<const char*, CPropTable> steps[] = {
        {"Add load group", Params({{"Group", HStr("a")}})},
        {"Add load group", Params({{"Group", HStr("b")}})},
        {"Add unload group", Params({{"Group", HStr("a")}})},
        {"Add unload group", Params({{"Group", HStr("b")}})},
        {"Add set animation", Params({{"Group", HStr("a")}, {"Camera", HStr()}, {"Animation", HStr("x")}})},
        {"Add enabled", Params({{"Group", HStr("a")}})}, // no flag value: cleared
        {"Add custom", Params({{"Name", HStr("note")}})},
        {"Add nothing", CPropTable()},
    };
    // The unknown "Add nothing" also returns true and must leave no trace in the list.
    for (const auto& [action, params] : steps) EXPECT_TRUE(Do(list, action, params)) << action;
    EXPECT_EQ(Lower(Render(Props(list))), "load group& | unload group& | unload group& | set animation& | "
                                          "set flags& | custom action&");
    const CSceneManager::TActions& actions = mScenes->GetTriggers()[0].mActions;
    // 3 is the position of the load-group kind among the action types.
    EXPECT_EQ(actions[0].index(), 3u);
    // 16 is the enabled bit. The mask selects it, and with no flag value given the value bit stays
    // 0, so the action would disable the group.
    EXPECT_EQ(const_cast<CSceneManager::TAction&>(actions[4]).get<CSceneManager::TSetFlags>()->mMask, 16u);
    EXPECT_EQ(const_cast<CSceneManager::TAction&>(actions[4]).get<CSceneManager::TSetFlags>()->mValues, 0u);
    EXPECT_EQ(
        Lower(const_cast<CSceneManager::TAction&>(actions[5]).get<CSceneManager::TCustomAction>()->mName.GetStr()),
        "note");

    // Generic actions: "Remove" takes the action out of its list.
    EXPECT_TRUE(Do(Child(Props(list), "Unload group", 1), "Remove"));
    EXPECT_EQ(mScenes->GetTriggers()[0].mActions.size(), 5u);
}

TEST_F(SceneBinders, StaleRecordsAreLeftAlone)
{
    const vynBindedObj groups = Table("Groups");
    CPropTable add = Params({{"Name", HStr("rink")}});
    (void)add.Add(HStr("File"), CSceneHost::FileOf("rink"));
    EXPECT_TRUE(Do(groups, "Add group", add));
    const vynBindedObj rink = Child(Props(groups), "rink");
    // Kept as a plain address to compare with the table after it has grown. It must not be read
    // before the check below shows that it still lies on an element.
    const auto* rinkAt = &mScenes->GetGroups()[0];
    EXPECT_TRUE(Do(Table("Triggers"), "Add trigger", Params({{"Name", HStr("t")}})));
    const vynBindedObj trigger = Child(Props(Table("Triggers")), "t");

    // Grown past its storage. A record is acted on only while its address
    // is an element of the table: where the heap put the grown storage
    // decides which (grown in place, the record is still rink's), so the
    // check follows the table rather than guessing the heap.
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}) {
        // Ten groups on top of rink make eleven, the count used in the address check.
        CPropTable more = Params({{"Name", HStr(name)}});
        (void)more.Add(HStr("File"), CSceneHost::FileOf("crowd"));
        EXPECT_TRUE(Do(groups, "Add group", more));
    }
    const auto& grown = mScenes->GetGroups();
    ASSERT_EQ(grown.size(), 11u);
    const auto* first = &grown[0];
    // The addresses are compared as integers, because ordering pointers into different arrays is
    // unspecified.
    const auto a = reinterpret_cast<std::uintptr_t>(rinkAt), lo = reinterpret_cast<std::uintptr_t>(first);
    // The address must lie inside the eleven elements and also on an element boundary. One that
    // falls in the middle of an element is in range but is no record.
    const bool element = a >= lo && a < lo + 11 * sizeof *first && (a - lo) % sizeof *first == 0;
    // Read only if the address is an element, and before the removal, which changes what is stored
    // there.
    const HStr at = element ? rinkAt->mName : HStr();
    EXPECT_TRUE(Do(rink, "Remove"));
    EXPECT_EQ(mScenes->GetGroups().size(), element ? 10u : 11u);
    if (element)
        for (const auto& g : mScenes->GetGroups()) EXPECT_FALSE(g.mName == at);

    // Cleared: neither the old table nor its records are acted on.
    EXPECT_TRUE(Do(Manager(), "Clear"));
    EXPECT_TRUE(Do(trigger, "Remove"));
    EXPECT_TRUE(Do(groups, "Add group", add));
    EXPECT_EQ(mScenes->GetGroups().size(), 1u); // the table itself is the manager's
    const vynBindedObj fresh = Child(Props(groups), "rink");
    EXPECT_TRUE(Do(Manager(), "Clear"));
    // The record was fetched before the clear, so loading through it has no group to act on and
    // must not bring one back.
    EXPECT_TRUE(Do(fresh, "Load"));
    EXPECT_TRUE(mScenes->GetGroups().empty());
}

TEST_F(SceneBinders, LoadReadsOnlyDescriptionsInsideTheData)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/qor_binders_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    qor::vyn::io::CFileSystem* files = qor::vyn::io::CFileSystem::GetInstance();
    // The file system is shared by the whole program, so its working folder is saved here and
    // restored before the temporary one is deleted.
    const qor::vyn::io::CPath previous = files->GetWorkingFolder();
    ASSERT_TRUE(files->Init(qor::vyn::io::CPath((std::string(dir) + "/").c_str())));
    const std::string text = "{ .Groups { .crowd { .File @\"groups/crowd.grp\" } } }";
    ASSERT_EQ(mkdir((std::string(dir) + "/scenes").c_str(), 0755), 0);
    FILE* f = std::fopen((std::string(dir) + "/scenes/test.seq").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);

    EXPECT_TRUE(qor::IsDataFileName("scenes/test.seq"));
    // Covers an empty name, absolute and network paths, a drive letter, and names that climb out
    // of the data folder, at the start or further in, with either kind of slash.
    for (const char* bad : {"", "/etc/scene.seq", "\\\\host\\scene.seq", "../scene.seq", "scenes/../../x.seq",
                            "c:/scene.seq", "scenes\\..\\..\\x.seq"})
        EXPECT_FALSE(qor::IsDataFileName(bad)) << bad;

    const vynBindedObj manager = Manager();
    CPropTable load;
    (void)load.Add(HStr("File"), qor::resFileId((std::string(dir) + "/scenes/test.seq").c_str()));
    EXPECT_TRUE(Do(manager, "Load", load));
    EXPECT_TRUE(mScenes->GetGroups().empty()); // absolute: refused, though the file exists
    EXPECT_NE(mLog.mText.find("Load refused"), std::string::npos);

    CPropTable relative;
    (void)relative.Add(HStr("File"), qor::resFileId("scenes/", "test", "seq"));
    // The same file named relative to the working folder is accepted, so the earlier refusal was
    // due to the path and not to the content.
    EXPECT_TRUE(Do(manager, "Load", relative));
    ASSERT_EQ(mScenes->GetGroups().size(), 1u);
    EXPECT_EQ(Lower(mScenes->GetGroups()[0].mName.GetStr()), "crowd");

    // No save-file dialog here: nothing is written, and the log says so.
    mLog.mText.clear();
    EXPECT_TRUE(Do(manager, "Save"));
    EXPECT_NE(mLog.mText.find("Save wrote nothing"), std::string::npos);

    ASSERT_TRUE(files->Init(previous));
    // rmdir removes only empty directories, so the file goes first, then its folder, then the
    // root.
    std::remove((std::string(dir) + "/scenes/test.seq").c_str());
    rmdir((std::string(dir) + "/scenes").c_str());
    rmdir(dir);
}

// Connects a process that records the time it is given, so each step can be counted and measured.
TEST_F(SceneBinders, ApiPausesStepsAndResumes)
{
    qor::vyn::time::CScheduler& scheduler = mApp->GetScheduler();
    ASSERT_TRUE(scheduler.Init());
    struct CCount {
        void On(unsigned int ms, qor::vyn::time::CScheduler&) { mSteps.push_back(ms); }
        std::vector<unsigned int> mSteps;
    } count;
    ASSERT_NE(
        scheduler.Connect(qor::dtl::bind_method<&CCount::On>(&count), qor::vyn::time::CScheduler::eVariableStep, 0, 0),
        qor::vyn::time::CScheduler::kNoProcess);
    EXPECT_TRUE(Api("pause"));
    // While time is paused, each Step advances the processes once by 33 ms.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Api("Step"));
    EXPECT_TRUE(scheduler.IsTimePaused());
    EXPECT_EQ(count.mSteps, (std::vector<unsigned int>{33, 33, 33}));
    EXPECT_TRUE(Api("Resume"));
    // With time running again, Step does nothing and the count stays at three.
    EXPECT_TRUE(Api("Step"));
    EXPECT_EQ(count.mSteps.size(), 3u);
    // The process points at the local count object, so the scheduler is ended while that object
    // still exists.
    scheduler.End();

    // A second "Show Scene Manager" finds the same service.
    const vynBindedObj first = Manager();
    const vynBindedObj second = Manager();
    EXPECT_EQ(first.GetBindedPtr(), mScenes);
    EXPECT_EQ(second.GetBindedPtr(), mScenes);
}

TEST_F(SceneBinders, EndingTheModuleRemovesEveryBinding)
{
    qor::End_Gut();
    CPropTable t;
    // Asking for the actions of a type whose binding is gone still succeeds and leaves the table
    // empty, so the size is the real check.
    EXPECT_TRUE(qor::vyn::GetActions(qor::dtl::TypeId<qor::TGutAPIBindings>(), t, nullptr));
    EXPECT_EQ(t.GetSize(), 0u);
    EXPECT_TRUE(qor::vyn::GetProperties(qor::dtl::TypeId<CSceneManager>(), t, mScenes));
    EXPECT_EQ(t.GetSize(), 0u);
    EXPECT_TRUE(qor::vyn::GetActions(qor::dtl::TypeId<CSceneManager::TActions>(), t, &mScenes->EditTriggers()));
    EXPECT_EQ(t.GetSize(), 0u);
    // Looks through the registry's buckets directly, which also catches bindings of types not
    // asked about above.
    for (std::uint32_t b = 0; b < qor::vyn::kBindBuckets; ++b) EXPECT_EQ(qor::vyn::sBindManager[b].size(), 0u) << b;
    ASSERT_TRUE(qor::Init_Gut()); // the fixture ends it again
}

} // namespace
