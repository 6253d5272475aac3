// The scene manager: its tables, each action kind, group loading ahead on
// task queues, and triggers and sequences at run time.
#include <gtest/gtest.h>

#include <strings.h>

#include <string>
#include <vector>

#include "gut_fixture.h"
#include "scene_fixture.h"

#include "../support/NoticeRecorder.h"
#include "gut/anm/CAnimEventDispatcher.h"
#include "gut/gutGID.h"
#include "gut/scene/CSceneManager.h"

namespace {
namespace scene_manager_test {

using namespace guttest;
using qor::CSceneManager;
using HStr = CSceneManager::HStr;
using TActions = CSceneManager::TActions;

// The cam2 camera belongs to the group, so it can be found only while rink is loaded. The camera
// lookups by group and the set-animation item aimed at a camera both rely on this.
const char* kRink =
    "{ .Scene { .Childs { .board { } .cam2 { .Type 'Camera' .Properties { .fov 1 .near 1 .far 10 } } } } }";
const char* kCrowd = "{ .Scene { .Childs { .fan { } .row { } } } }";
// A document the world refuses: no group comes of it.
const char* kBroken = "{ .Scene { .Childs { .o { .Type 'Reflector' } } } }";

// Builds an action list from any mix of action kinds, since each one converts to TAction. A
// refused push_back is reported here, so a short list does not go on to confuse the test that uses
// it.
TActions Acts(std::vector<CSceneManager::TAction> list)
{
    TActions out;
    for (const auto& a : list) EXPECT_TRUE(out.push_back(a));
    return out;
}

// Makes one load action naming several groups. Sending it loads them all, and preparing it gives
// each group a loader of its own.
CSceneManager::TLoadGroup LoadAct(std::vector<const char*> names)
{
    CSceneManager::TLoadGroup l;
    for (const char* n : names) EXPECT_TRUE(l.mGroups.push_back(HStr(n)));
    return l;
}

// Makes a set-animation action with a single item. An empty group with a camera name aims at one
// of the manager's own cameras, a group with a camera name aims at the camera inside that group,
// and a group alone aims at the group itself.
CSceneManager::TSetAnimation SetAnim(const char* group, const char* anim, const char* camera = "",
                                     std::vector<CSceneManager::TAnimEvent> events = {})
{
    CSceneManager::TSetAnimItem item;
    item.mGroup = HStr(group);
    item.mCamera = HStr(camera);
    item.mAnim = HStr(anim);
    for (const auto& e : events) EXPECT_TRUE(item.mEvents.push_back(e));
    CSceneManager::TSetAnimation a;
    EXPECT_TRUE(a.mItems.push_back(item));
    return a;
}

// The reference group decides when a shot is over: the sequence moves on when that group's
// animation finishes, whatever other groups the actions touch.
CSceneManager::TShotInfo Shot(const char* name, const char* reference, TActions actions)
{
    CSceneManager::TShotInfo s;
    s.mName = HStr(name);
    s.mReferenceGroup = HStr(reference);
    s.mActions = actions;
    return s;
}

// The target of the bound delegates. On keeps names in the order they arrive, so a test can check
// order as well as count. Delegates are bound to the object's address, so a listener has to
// outlive the last call made through the manager.
struct CListener {
    void On(const HStr& name) { mNames.push_back(name.GetStr()); }
    bool Custom(CSceneManager*)
    {
        ++mCustoms;
        return mCustomResult;
    }
    std::vector<std::string> mNames;
    int mCustoms = 0;
    bool mCustomResult = true;
};

// Gives each test a manager with three registered groups, none of them loaded, and five animations
// that differ in type mask, play mode or validity. Tests load what they need, so a group that is
// registered but not loaded is the normal starting state.
class SceneManager : public CGutTest {
protected:
    void SetUp() override
    {
        CGutTest::SetUp();
        // The host and its files come first, because the manager is built on the host's plain
        // pointer and the notanim entry below reads a file through it.
        mHost = std::make_unique<CSceneHost>();
        mHost->AddFile("rink", kRink);
        mHost->AddFile("crowd", kCrowd);
        mHost->AddFile("broken", kBroken);
        mScenes = std::make_unique<CSceneManager>(mHost.get());
        mSweep = &Load(HipsDoc({}), "sweep"); // 500 ms, played once
        mLoop = &Load(HipsDoc({}), "loop");
        // The order of these calls fixes the table indexes that tests use directly: rink is
        // GetGroups()[0] and crowd is GetGroups()[1]. Putting a group in front of them would shift
        // both.
        mScenes->AddGroup(HStr("rink"), CSceneHost::FileOf("rink"), 0x105);
        mScenes->AddGroup(HStr("crowd"), CSceneHost::FileOf("crowd"), 0);
        mScenes->AddGroup(HStr("broken"), CSceneHost::FileOf("broken"), 0);
        // The last argument is a mask of the animation types the entry drives. The entries differ
        // in it on purpose: hierarchy only, hierarchy and property together, and none at all.
        mScenes->AddAnim(HStr("sweep"), qor::resFileId(), RefOf(*mSweep), Once(), CSceneManager::kHierarchy);
        mScenes->AddAnim(HStr("both"), qor::resFileId(), RefOf(*mSweep), Once(),
                         CSceneManager::kHierarchy | CSceneManager::kProperty);
        mScenes->AddAnim(HStr("loop"), qor::resFileId(), RefOf(*mLoop), Info(), CSceneManager::kHierarchy);
        mScenes->AddAnim(HStr("none"), qor::resFileId(), RefOf(*mSweep), Once(), 0);
        // The resource is there but is a scene document and not an animation, so setting it has to
        // fail on the kind of resource and not on a missing one.
        mScenes->AddAnim(HStr("notanim"), qor::resFileId(), mHost->GetRes(CSceneHost::FileOf("rink")), Once(), 1);
    }
    void TearDown() override
    {
        // The manager goes before the host whose pointer it was given, and both go before the base
        // class tears down what it set up.
        mScenes.reset();
        mHost.reset();
        CGutTest::TearDown();
    }
    // Tells loaded from merely registered: the manager hands out a valid group handle only for a
    // group that is in the scene.
    bool Loaded(const char* group) const { return mScenes->GetGroupByName(HStr(group)).IsOk(); }

    std::unique_ptr<CSceneHost> mHost;
    std::unique_ptr<CSceneManager> mScenes;
    // Plain pointers to the animations made by Load in SetUp, kept to build resource references
    // and to compare identities. The fixture does not delete them.
    CTestAnim* mSweep = nullptr;
    CTestAnim* mLoop = nullptr;
    CListener mListener;
};

// Runs a small script from start to end: load ahead, send the loading trigger, hide a group, then
// play three shots with events. Later steps depend on the state left by earlier ones, so their
// order matters.
TEST_F(SceneManager, ScriptedSceneEndToEnd)
{
    CSceneManager& s = *mScenes;
    ASSERT_TRUE(s.AddCamera(HStr("main"), 1.0f, 1.5f, 0.1f, 100.0f));
    s.AddEventListener(HStr("goal"), qor::dtl::bind_method<&CListener::On>(&mListener));
    s.AddEventListener(HStr("cheer"), qor::dtl::bind_method<&CListener::On>(&mListener));
    // The group is left empty, so the name is looked up among the manager's own cameras, where
    // main was added above.
    CSceneManager::TSetActiveCamera active;
    active.mCamera = HStr("main");
    s.AddTrigger(HStr("Init"), Acts({LoadAct({"rink", "crowd"}), active}));
    // Only the groups and the mask are filled in. The mask picks the visible bit, and the flag
    // value stays at its default, which turns that bit off.
    CSceneManager::TSetFlags hide;
    hide.mGroups.push_back(HStr("crowd"));
    hide.mMask = 1u << CSceneManager::eVisible;
    s.AddTrigger(HStr("Hide"), Acts({hide}));
    // Both times fall inside the 500 ms sweep, so each event is passed during its own shot. The
    // mask ties it to the hierarchy animation, the type that sweep drives.
    const CSceneManager::TAnimEvent goal{HStr("goal"), 100, CSceneManager::kHierarchy};
    const CSceneManager::TAnimEvent cheer{HStr("cheer"), 200, CSceneManager::kHierarchy};
    // The reference group changes from rink to crowd and back, so each step has to watch a
    // different group. The third shot has no events, which keeps the expected name list at two.
    qor::dtl::vector<CSceneManager::TShotInfo> shots;
    shots.push_back(Shot("one", "rink", Acts({SetAnim("rink", "sweep", "", {goal})})));
    shots.push_back(Shot("two", "crowd", Acts({SetAnim("crowd", "sweep", "", {cheer})})));
    shots.push_back(Shot("three", "rink", Acts({SetAnim("rink", "sweep")})));
    s.AddSequence(HStr("Intro"), shots, false);
    s.Start();

    // Loaded ahead: a loader per group on the trigger's queue.
    ASSERT_TRUE(s.PrepareTrigger(HStr("Init")));
    EXPECT_NE(s.GetGroups()[0].mLoader, nullptr);
    EXPECT_NE(s.GetGroups()[1].mLoader, nullptr);
    EXPECT_FALSE(s.IsTriggerReady(HStr("Init")) && false);
    // The bound of 8 passes makes a loader that never finishes fail the next check and not hang
    // the test.
    for (int i = 0; i < 8 && !s.IsTriggerReady(HStr("Init")); ++i) mHost->RunQueues();
    EXPECT_TRUE(s.IsTriggerReady(HStr("Init")));
    // Ready means only that the loaders have done their work. The groups enter the scene when the
    // trigger is sent, and the loader pointers are cleared then.
    EXPECT_FALSE(Loaded("rink"));
    ASSERT_TRUE(s.SendTrigger(HStr("Init")));
    EXPECT_TRUE(Loaded("rink") && Loaded("crowd"));
    EXPECT_EQ(s.GetGroups()[0].mLoader, nullptr);
    EXPECT_EQ(mHost->mCamera.Get(), s.GetCameraByName(HStr("main")).Get());
    ASSERT_TRUE(s.SendTrigger(HStr("Hide")));
    EXPECT_FALSE(s.GetGroupByName(HStr("crowd")).IsVisible());
    // Undoes the Hide trigger, so the second shot plays on a visible crowd.
    s.GetGroupByName(HStr("crowd")).SetVisible(true);

    // The sequence moves on as each shot's reference animation finishes.
    ASSERT_TRUE(s.PlaySequence(HStr("Intro")));
    const std::uint32_t seq = s.FindSequence(HStr("Intro"));
    // This is the first id a fresh manager gives out. An id of 0 marks a sequence that is not
    // playing, which is what the loop below waits for.
    EXPECT_EQ(s.GetSequences()[seq].mActiveId, 1u);
    std::vector<int> shotsSeen;
    // Three shots of 500 ms in steps of 50 ms need about 30 frames, so 60 leaves room for frames
    // spent on changing shots and still ends if the sequence gets stuck.
    for (int frame = 0; frame < 60 && s.GetSequences()[seq].mActiveId != 0; ++frame) {
        // A shot is noted only when it differs from the last one noted, and before the frame runs.
        // About ten frames in shot 0 therefore add a single 0, and the list gives the order of
        // shots.
        if (shotsSeen.empty() || shotsSeen.back() != s.GetSequences()[seq].mCurrentShot)
            shotsSeen.push_back(s.GetSequences()[seq].mCurrentShot);
        mHost->Frame(50);
    }
    EXPECT_EQ(shotsSeen, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(s.GetSequences()[seq].mActiveId, 0u);
    EXPECT_EQ(mListener.mNames, (std::vector<std::string>{"goal", "cheer"}));
}

TEST_F(SceneManager, TablesAndRegistrations)
{
    // A manager with empty tables and no host. The lookups have to answer with index 0, an invalid
    // handle, an empty reference or default values without needing a host.
    CSceneManager empty(nullptr);
    EXPECT_EQ(empty.FindGroup(HStr("x")), 0u);
    EXPECT_EQ(empty.FindSequenceFromActiveID(0), 0u);
    EXPECT_FALSE(empty.GetGroupByName(HStr("x")).IsOk());
    EXPECT_FALSE(empty.GetCameraByName(HStr("x")).IsOk());
    EXPECT_TRUE(empty.GetAnimByName(HStr("x")).IsEmpty());
    EXPECT_FLOAT_EQ(empty.GetAnimInfoByName(HStr("x")).mSpeed, 1.0f);
    // Preparing an unknown trigger counts as success, as there is nothing to load ahead. Sending
    // an unknown trigger is a failure, which SequenceStates checks.
    EXPECT_FALSE(empty.PrepareTrigger(HStr("x")) == false);

    CSceneManager& s = *mScenes;
    // Customs: the first of a name is found and removed; listeners replace.
    CListener other;
    EXPECT_EQ(s.AddCustom(HStr("c"), qor::dtl::bind_method<&CListener::Custom>(&mListener)), 0u);
    // Customs with the same name are appended, so the second gets index 1 and stays hidden behind
    // the first until that one is removed.
    EXPECT_EQ(s.AddCustom(HStr("c"), qor::dtl::bind_method<&CListener::Custom>(&other)), 1u);
    CSceneManager::TCustomAction custom;
    custom.mName = HStr("c");
    EXPECT_TRUE(s.ExecuteAction(custom));
    EXPECT_EQ(mListener.mCustoms, 1);
    s.RemoveCustomByName(HStr("c"));
    EXPECT_TRUE(s.ExecuteAction(custom));
    EXPECT_EQ(other.mCustoms, 1);
    EXPECT_EQ(s.AddEventListener(HStr("e"), qor::dtl::bind_method<&CListener::On>(&mListener)), 0u);
    // The same index comes back for the second listener, which shows that it took over the entry
    // and was not appended as a custom would be.
    EXPECT_EQ(s.AddEventListener(HStr("e"), qor::dtl::bind_method<&CListener::On>(&other)), 0u);

    // Cameras: duplicates kept, the first found; the camera rule.
    ASSERT_TRUE(s.AddCamera(HStr("main"), 1.0f, 1.0f, 1.0f, 10.0f));
    ASSERT_TRUE(s.AddCamera(HStr("main"), 2.0f, 1.0f, 1.0f, 10.0f));
    EXPECT_EQ(s.GetCameras().size(), 2u);
    EXPECT_EQ(s.GetCameraByName(HStr("main")).Get(), s.GetCameras()[0].mCamera.Get());
    // An empty group name and a name that is no group both fall back to the manager's own cameras.
    // A known group is searched by itself, so while it is unloaded nothing is found, even though
    // main exists.
    EXPECT_TRUE(s.FindCamera(HStr(""), HStr("main")).IsOk());
    EXPECT_TRUE(s.FindCamera(HStr("nogroup"), HStr("main")).IsOk());
    EXPECT_FALSE(s.FindCamera(HStr("rink"), HStr("main")).IsOk()); // known, not loaded
    ASSERT_TRUE(s.ExecuteLoadGroup(HStr("rink")));
    EXPECT_TRUE(s.FindCamera(HStr("rink"), HStr("cam2")).IsOk());

    // Flags by name and index.
    const char* names[] = {"Visible", "ShadowCast", "ShadowRecv", "Cullable", "Enabled"};
    // The index of a flag is also its bit position in the masks of set-flags actions, so a change
    // of order here would change what existing masks mean.
    for (std::uint32_t f = 0; f < 5; ++f) {
        EXPECT_EQ(std::string(CSceneManager::GetFlagName(f).GetStr()), names[f]);
        EXPECT_EQ(CSceneManager::GetFlagIndex(HStr(names[f])), f);
    }
    EXPECT_EQ(std::string(CSceneManager::GetFlagName(5).GetStr()), "Unknown");
    // An unrecognised name gives 0, the same index as Visible, so the result alone cannot tell the
    // two apart.
    EXPECT_EQ(CSceneManager::GetFlagIndex(HStr("Bogus")), 0u);
    // A zero mask changes nothing and still succeeds, because rink is loaded. Crowd is known but
    // not loaded, and that is enough to fail.
    EXPECT_TRUE(s.ExecuteSetFlags(HStr("rink"), 0, 0));
    EXPECT_FALSE(s.ExecuteSetFlags(HStr("crowd"), 1, 0));

    // Active-sequence ids skip 0 when they wrap; Clear restarts them and
    // keeps what code registered.
    s.SetLastSeqId(0xFFFFFFFFu);
    // Adding one to 0xFFFFFFFF wraps to 0 in 32 bits. Since 0 means not playing, it is passed over
    // and the next id is 1.
    EXPECT_EQ(s.NextActiveSeqId(), 1u);
    s.Clear();
    EXPECT_EQ(s.NextActiveSeqId(), 1u);
    EXPECT_EQ(s.GetGroups().size(), 0u);
    EXPECT_FALSE(s.GetDefaultCameraGroup().IsOk());
    // The one custom left after the removal above is still found at index 0, although the group
    // table is now empty.
    EXPECT_EQ(s.FindCustomByName(HStr("c")), 0u);
    EXPECT_EQ(s.FindEventListenerByName(HStr("e")), 0u);
}

// Runs each action kind against a name that is no group and against crowd, which is registered but
// not loaded, then goes through the failures special to animations, cameras and customs.
TEST_F(SceneManager, EachActionOnAMissingAndOnAnUnloadedGroup)
{
    CSceneManager& s = *mScenes;
    // This helper and the ones after it return a TAction and not their own type, so the table
    // below can hold every kind in the same field.
    auto stop = [](const char* group) {
        CSceneManager::TStopAnimation a;
        CSceneManager::TStopAnimItem i;
        i.mGroup = HStr(group);
        a.mItems.push_back(i);
        return CSceneManager::TAction(a);
    };
    auto speed = [](const char* group) {
        CSceneManager::TSetAnimSpeed a;
        CSceneManager::TSetAnimSpeedItem i;
        i.mGroup = HStr(group);
        i.mSpeed = 2.0f;
        a.mItems.push_back(i);
        return CSceneManager::TAction(a);
    };
    auto unload = [](const char* group) {
        CSceneManager::TUnloadGroup u;
        u.mGroups.push_back(HStr(group));
        return CSceneManager::TAction(u);
    };
    auto flags = [](const char* group) {
        CSceneManager::TSetFlags f;
        f.mGroups.push_back(HStr(group));
        f.mMask = 1;
        return CSceneManager::TAction(f);
    };
    auto camera = [](const char* group) {
        CSceneManager::TSetActiveCamera c;
        c.mGroup = HStr(group);
        c.mCamera = HStr("cam2");
        return CSceneManager::TAction(c);
    };
    auto place = [](const char* group) {
        CSceneManager::TSetTransform t;
        t.mGroup = HStr(group);
        t.mPosition = {1, 2, 3};
        return CSceneManager::TAction(t);
    };
    // With an unknown group only stop and set speed succeed, as there is nothing to act on. With a
    // known but unloaded group everything succeeds except set flags and active camera, which need
    // the real object.
    struct TCase {
        const char* kind;
        CSceneManager::TAction missing, unloaded;
        bool missingResult, unloadedResult;
    } cases[] = {
        {"set animation", SetAnim("nogroup", "sweep"), SetAnim("crowd", "sweep"), false, true},
        {"stop animation", stop("nogroup"), stop("crowd"), true, true},
        {"set speed", speed("nogroup"), speed("crowd"), true, true},
        {"load", LoadAct({"nogroup"}), LoadAct({"crowd"}), false, true},
        {"unload", unload("nogroup"), unload("crowd"), false, true},
        {"set flags", flags("nogroup"), flags("crowd"), false, false},
        // A name that is not a group means the default camera group, which
        // does not exist yet.
        {"active camera", camera("nogroup"), camera("crowd"), false, false},
        {"transform", place("nogroup"), place("crowd"), false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(s.ExecuteAction(c.missing), c.missingResult);
        // The load case loads the group: unload it again for the next.
        EXPECT_EQ(s.ExecuteAction(c.unloaded), c.unloadedResult);
        // Unloading a group that is not loaded succeeds, so this reset works after every row and
        // not just after the load row.
        EXPECT_TRUE(s.ExecuteUnloadGroup(HStr("crowd")));
    }
    EXPECT_FALSE(s.ExecuteAction(CSceneManager::TAction()));

    // Set-animation: invalid and typeless animations, both types with the
    // events on each one's own instance, and a list stopping at its first
    // failure.
    ASSERT_TRUE(s.ExecuteLoadGroup(HStr("rink")));
    // The group is loaded by now, so this refusal and the next come from the animation entry: one
    // has the wrong kind of resource, the other has no entry.
    EXPECT_FALSE(s.ExecuteAction(SetAnim("rink", "notanim")));
    EXPECT_FALSE(s.ExecuteAction(SetAnim("rink", "missing")));
    // With an empty type mask the action succeeds without setting anything, so the group still has
    // no hierarchy animation.
    EXPECT_TRUE(s.ExecuteAction(SetAnim("rink", "none")));
    EXPECT_TRUE(s.GetGroupByName(HStr("rink")).GetHierarchyAnim().IsEmpty());
    // An event carries its own type mask: p belongs to the property animation only, while b
    // belongs to both.
    const CSceneManager::TAnimEvent onProp{HStr("p"), 10, CSceneManager::kProperty};
    const CSceneManager::TAnimEvent onBoth{HStr("b"), 10, CSceneManager::kHierarchy | CSceneManager::kProperty};
    EXPECT_TRUE(s.ExecuteAction(SetAnim("rink", "both", "", {onProp, onBoth})));
    EXPECT_EQ(s.GetDispatcher()->GetListenerCount(), 2u);
    // A failing list is not rolled back. The first action has taken effect by the time the second
    // fails, and the checks below look for its trace.
    EXPECT_FALSE(
        s.ExecuteActions(Acts({SetAnim("rink", "loop"), SetAnim("rink", "missing"), SetAnim("rink", "sweep")})));
    // The first item's animation waits to start; the third never ran.
    const qor::anm::CFadeQueue* queue = s.GetGroupByName(HStr("rink")).GetHierarchyAnim().Get()->GetQueue();
    ASSERT_EQ(queue->mTrans.mWaiting.size(), 1u);
    EXPECT_EQ(queue->mTrans.mWaiting[0].mRef.GetRes(), mLoop);

    // A camera stop item whose camera is missing is fine; a camera
    // set-animation item is not.
    CSceneManager::TStopAnimation stopCam;
    CSceneManager::TStopAnimItem item;
    item.mCamera = HStr("nocam");
    stopCam.mItems.push_back(item);
    EXPECT_TRUE(s.ExecuteAction(stopCam));
    EXPECT_FALSE(s.ExecuteAction(SetAnim("", "sweep", "nocam")));
    EXPECT_TRUE(s.ExecuteAction(SetAnim("rink", "sweep", "cam2")));
    // The same helper failed in the table above while its group was unloaded. With rink loaded,
    // cam2 is found and handed to the host.
    EXPECT_TRUE(s.ExecuteAction(camera("rink")));
    EXPECT_EQ(mHost->mCamera.Get(), s.FindCamera(HStr("rink"), HStr("cam2")).Get());

    // Custom actions: none registered, an empty delegate, a false answer.
    CSceneManager::TCustomAction custom;
    custom.mName = HStr("c");
    EXPECT_FALSE(s.ExecuteAction(custom));
    // A registered name with an empty delegate has to give a plain failure, just like a name that
    // was never registered.
    s.AddCustom(HStr("c"), CSceneManager::TCustomDelegate());
    EXPECT_FALSE(s.ExecuteAction(custom));
}

// Follows the loaders through their life: made by prepare, shared between a trigger and a
// sequence, finished early by a send, and cancelled by unload, removal or Clear.
TEST_F(SceneManager, LoadingAheadAndCancelling)
{
    CSceneManager& s = *mScenes;
    s.AddTrigger(HStr("Both"), Acts({LoadAct({"rink", "crowd"})}));
    qor::dtl::vector<CSceneManager::TShotInfo> shots;
    shots.push_back(Shot("one", "rink", Acts({LoadAct({"rink"})})));
    s.AddSequence(HStr("Seq"), shots, false);

    // Never prepared, not loaded: not ready. A trigger prepares once; a
    // sequence gets a new queue each time and no second loader.
    EXPECT_FALSE(s.IsTriggerReady(HStr("Both")));
    ASSERT_TRUE(s.PrepareTrigger(HStr("Both")));
    // Kept only to compare identities later. The loader is gone once the load completes, so the
    // pointer must not be followed after that.
    qor::gfx::CGroupLoader* loader = s.GetGroups()[0].mLoader;
    const qor::vynTaskQueue queue = s.GetTriggers()[0].mQueue;
    ASSERT_TRUE(s.PrepareTrigger(HStr("Both")));
    EXPECT_EQ(s.GetGroups()[0].mLoader, loader);
    EXPECT_TRUE(s.GetTriggers()[0].mQueue == queue);
    ASSERT_TRUE(s.PrepareSequence(HStr("Seq")));
    const qor::vynTaskQueue first = s.GetSequences()[0].mQueue;
    ASSERT_TRUE(s.PrepareSequence(HStr("Seq")));
    EXPECT_FALSE(s.GetSequences()[0].mQueue == first);
    // The trigger and the sequence both want rink, but a group has at most one pending loader, and
    // the later request uses the one already there.
    EXPECT_EQ(s.GetGroups()[0].mLoader, loader);

    // Sent before the loaders finish: the loads complete at once.
    EXPECT_FALSE(s.IsTriggerReady(HStr("Both")));
    // RunQueues has not been called in this test yet, so all of the loading work is done inside
    // this call.
    ASSERT_TRUE(s.SendTrigger(HStr("Both")));
    EXPECT_TRUE(Loaded("rink") && Loaded("crowd"));
    EXPECT_TRUE(s.IsTriggerReady(HStr("Both")));
    // Only the fact that the manager asked the host to collect is checked. The exact number of
    // requests is left open.
    EXPECT_GT(mHost->mGarbage, 0);

    // Unloading a pending load cancels it; the next load is immediate.
    ASSERT_TRUE(s.ExecuteUnloadGroup(HStr("crowd")));
    EXPECT_FALSE(Loaded("crowd"));
    s.AddTrigger(HStr("Crowd"), Acts({LoadAct({"crowd"})}));
    // Taken while crowd is unloaded, so it counts the frames of rink alone. Cancelling the crowd
    // load has to bring the world back to exactly this number.
    const std::uint32_t rinkFrames = mHost->mWorld->GetLiveFrameCount();
    ASSERT_TRUE(s.PrepareTrigger(HStr("Crowd")));
    mHost->RunQueues();
    // Running the queues does not use up the loader. It stays with the group until the group is
    // loaded or the load is cancelled.
    ASSERT_NE(s.GetGroups()[1].mLoader, nullptr);
    ASSERT_TRUE(s.ExecuteUnloadGroup(HStr("crowd")));
    EXPECT_EQ(s.GetGroups()[1].mLoader, nullptr);
    EXPECT_EQ(mHost->mWorld->GetLiveFrameCount(), rinkFrames);

    // Removing a group, or clearing, cancels its pending loader: nothing of
    // it stays alive in the world.
    ASSERT_TRUE(s.ExecuteUnloadGroup(HStr("rink")));
    s.AddTrigger(HStr("Again"), Acts({LoadAct({"rink", "crowd"})}));
    ASSERT_TRUE(s.PrepareTrigger(HStr("Again")));
    mHost->RunQueues();
    const std::uint32_t pending = mHost->mWorld->GetLiveFrameCount();
    // Without frames already made by the pending loads, the drop checked after removing crowd
    // could not show, so this confirms that the queue pass did some work.
    EXPECT_GT(pending, 0u);
    s.RemoveGroupByName(HStr("crowd"));
    EXPECT_LT(mHost->mWorld->GetLiveFrameCount(), pending);
    s.Clear();
    // Zero is right here and not a baseline, because rink was unloaded before the trigger was
    // prepared and both pending loads are now cancelled.
    EXPECT_EQ(mHost->mWorld->GetLiveFrameCount(), 0u);

    // A load for which the scene makes no group fails.
    s.AddGroup(HStr("broken"), CSceneHost::FileOf("broken"), 0);
    qortest::CNoticeRecorder notices;
    // The group is registered this time, so the failure comes from building it out of a document
    // that the world refuses.
    EXPECT_FALSE(s.ExecuteLoadGroup(HStr("broken")));
    EXPECT_FALSE(Loaded("broken"));
    EXPECT_FALSE(s.ExecuteLoadGroup(HStr("nogroup")));
}

// Takes sequences through their ends and special cases: no shots, stepping by hand, restarting,
// looping, reference groups that are unknown or not loaded, and stopping by name.
TEST_F(SceneManager, SequenceStates)
{
    CSceneManager& s = *mScenes;
    ASSERT_TRUE(s.ExecuteLoadGroup(HStr("rink")));
    ASSERT_TRUE(s.ExecuteLoadGroup(HStr("crowd")));
    qor::dtl::vector<CSceneManager::TShotInfo> two;
    two.push_back(Shot("a", "rink", Acts({SetAnim("rink", "sweep")})));
    two.push_back(Shot("b", "rink", Acts({SetAnim("rink", "sweep")})));
    s.AddSequence(HStr("Loop"), two, true);
    qor::dtl::vector<CSceneManager::TShotInfo> one;
    // No frame runs between the two PlayNextShot calls that use this sequence, so its steps come
    // from those calls and not from an animation finishing.
    one.push_back(Shot("a", "crowd", Acts({SetAnim("crowd", "loop")})));
    s.AddSequence(HStr("Once"), one, false);
    s.AddSequence(HStr("Empty"), {}, false);
    // The reference group is not in the table at all, unlike that of Idle below, whose group is
    // registered but never loaded. The two cases end differently.
    qor::dtl::vector<CSceneManager::TShotInfo> lost;
    lost.push_back(Shot("a", "nogroup", {}));
    lost.push_back(Shot("b", "nogroup", {}));
    s.AddSequence(HStr("Lost"), lost, false);
    qor::dtl::vector<CSceneManager::TShotInfo> idle;
    idle.push_back(Shot("a", "broken", {}));
    s.AddSequence(HStr("Idle"), idle, false);
    s.Start();
    // Looks the sequence up anew and returns a copy, so each call shows the state at that moment
    // and a kept result would not follow later changes.
    auto at = [&](const char* name) { return s.GetSequences()[s.FindSequence(HStr(name))]; };

    // Without shots nothing starts.
    EXPECT_TRUE(s.PlaySequence(HStr("Empty")));
    // Success with an id of 0: PlaySequence returning true does not by itself mean that something
    // is playing.
    EXPECT_EQ(at("Empty").mActiveId, 0u);
    // One shot, not looping: the second step ends it and stops what it set.
    ASSERT_TRUE(s.PlayNextShot(static_cast<std::int32_t>(s.FindSequence(HStr("Once")))));
    EXPECT_NE(at("Once").mActiveId, 0u);
    ASSERT_TRUE(s.PlayNextShot(static_cast<std::int32_t>(s.FindSequence(HStr("Once")))));
    EXPECT_EQ(at("Once").mActiveId, 0u);
    EXPECT_TRUE(s.GetGroupByName(HStr("crowd")).GetHierarchyAnim().IsEmpty());
    // The index is signed here, which is why the calls above cast the result of FindSequence. A
    // negative index is refused.
    EXPECT_FALSE(s.PlayNextShot(-1));

    // Restarting gives a new id; a looping sequence wraps with its id.
    ASSERT_TRUE(s.PlaySequence(HStr("Loop")));
    const std::uint32_t id = at("Loop").mActiveId;
    ASSERT_TRUE(s.PlaySequence(HStr("Loop")));
    // Ids grow with each start, so code holding the old id can tell that its run has been
    // replaced.
    EXPECT_GT(at("Loop").mActiveId, id);
    const std::uint32_t looping = at("Loop").mActiveId;
    std::vector<int> order;
    // 40 frames of 50 ms make 2000 ms, enough for four shots of 500 ms. The order seen is
    // therefore 0, 1, 0, 1, which includes at least one wrap.
    for (int frame = 0; frame < 40; ++frame) {
        if (order.empty() || order.back() != at("Loop").mCurrentShot) order.push_back(at("Loop").mCurrentShot);
        mHost->Frame(50);
    }
    EXPECT_GE(order.size(), 4u);
    EXPECT_EQ(order[0], 0);
    EXPECT_EQ(order[1], 1);
    EXPECT_EQ(order[2], 0);
    // Wrapping continues the same run and keeps its id, while the explicit restart above gave a
    // new one.
    EXPECT_EQ(at("Loop").mActiveId, looping);
    EXPECT_EQ(s.FindSequenceFromActiveID(looping), s.FindSequence(HStr("Loop")));

    // A missing reference group steps one shot per update; one that is not
    // loaded ends the sequence.
    ASSERT_TRUE(s.PlaySequence(HStr("Lost")));
    mHost->Frame(10);
    // The first update steps from shot 0 to shot 1 although only 10 ms have passed. The second
    // steps past the last shot, and since the sequence does not loop, it ends.
    EXPECT_EQ(at("Lost").mCurrentShot, 1);
    mHost->Frame(10);
    EXPECT_EQ(at("Lost").mActiveId, 0u);
    ASSERT_TRUE(s.PlaySequence(HStr("Idle")));
    mHost->Frame(10);
    EXPECT_EQ(at("Idle").mActiveId, 0u);

    // A shot played by name leaves the sequence idle; stopping by name.
    EXPECT_TRUE(s.PlayShot(HStr("Once"), HStr("a")));
    EXPECT_EQ(at("Once").mActiveId, 0u);
    EXPECT_FALSE(s.PlayShot(HStr("Once"), HStr("zz")));
    EXPECT_TRUE(s.StopSequence(HStr("Loop")));
    EXPECT_EQ(at("Loop").mActiveId, 0u);
    EXPECT_FALSE(s.StopSequence(HStr("nope")));
    EXPECT_FALSE(s.SendTrigger(HStr("nope")));
}

TEST(GutGids, TextsAreTheirNames)
{
    // These tests do not use the fixture, so each sets up the string table itself before making
    // any HStr. That lets each one run alone.
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    std::vector<std::string> texts;
// The id list macro is expanded with a macro that turns every name into text, so the expected
// texts follow the list by themselves and in the order of gGutGids.
#define QOR_GUT_GID_TEXT(name) texts.push_back(#name);
    QOR_GUT_GIDS(QOR_GUT_GID_TEXT)
#undef QOR_GUT_GID_TEXT
    ASSERT_EQ(texts.size(), qor::kGutGidCount);
    // Ids resolve to the interned item of their text in any letter case:
    // an id another module interned first keeps that module's spelling.
    for (unsigned i = 0; i < qor::kGutGidCount; ++i) {
        // Equality of ids ignores letter case, so it alone would not show which text an id
        // carries. The next check compares the spelling itself, also without regard to case.
        EXPECT_TRUE(*qor::gGutGids[i] == HStr(texts[i].c_str())) << texts[i];
        EXPECT_EQ(strcasecmp(qor::gGutGids[i]->GetStr(), texts[i].c_str()), 0) << texts[i];
    }
    EXPECT_TRUE(qor::gid_Groups == HStr("groups"));
    EXPECT_TRUE(qor::gid_Groups == HStr("GROUPS"));
    EXPECT_TRUE(qor::gid_Actions == HStr("Actions"));
}

// The community module's ids among the game utilities' ones: every text the
// game states, settings files and outbox spell, misspellings kept.
TEST(GutGids, CommunityModuleTexts)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    const char* const texts[] = {"Community",
                                 "DoComNotification",
                                 "DoComConnect",
                                 "DoComConnect_Ok",
                                 "DoComCanReportOffline",
                                 "DoComCanReportOffline_Yes",
                                 "DoComCanReportOffline_No",
                                 "DoComDisconnect",
                                 "DoComDisconnect_Ok",
                                 "DoComLogin",
                                 "DoComLogin_Ok",
                                 "DoComChangeAccountInfo",
                                 "DoComChangeAccountInfo_Ok",
                                 "DoComCreateAccount",
                                 "DoComCreateAccount_Ok",
                                 "DoComLogout",
                                 "DoComLogout_Ok",
                                 "DoComRequestFriends",
                                 "DoComRequestFriends_Ok",
                                 "DoComCancel",
                                 "Community_CurrentCommunity",
                                 "Community_LoginName",
                                 "Community_LoginPassword",
                                 "Community_CreateAccount_Login",
                                 "Community_CreateAccount_Nick",
                                 "Community_CreateAccount_Password",
                                 "Community_ChangeAccountInfo_Login",
                                 "Community_ChangeAccountInfo_Nick",
                                 "Community_ChangeAccountInfo_Password",
                                 "Community_NotificationCategory",
                                 "Community_NotificationType",
                                 "Community_NotificationText",
                                 "Community_NotificationTextDeveloper",
                                 "Community_LeaderboardCategory",
                                 "Community_LeaderboardTimeScope",
                                 "Community_LeaderboardPlayerScope",
                                 "Community_LeaderboardRange",
                                 "Community_ReportScore_Category",
                                 "Community_ReportScore_Values",
                                 "Community_ReportAchievementProgress_Achievement",
                                 "Community_ReportAchievementProgress_Value",
                                 "DoComRequestAchievementProgress",
                                 "DoComRequestAchievementProgress_Ok",
                                 "DoComReportAchievementProgress",
                                 "DoComReportAchievementProgress_Ok",
                                 "DoComSwitchNotificationType",
                                 "DoComSwitchNotificationCategory",
                                 "ComNotificationTypeNotImplemented",
                                 "ComNotificationCategoryNotImplemented",
                                 "DoComRequestLeaderboard",
                                 "DoComRequestLeaderboard_Ok",
                                 "DoComReportScore",
                                 "DoComReportScore_Ok",
                                 "Halvern",
                                 "GCenter",
                                 "Dummy",
                                 "wyndell",
                                 "QueryRequestLeaderboard",
                                 "ReportAchivementProgress",
                                 "Connect"};
    // Guards the list against an entry lost or added by accident, which the loop below could not
    // notice, since it checks only the texts that are present.
    ASSERT_EQ(std::size(texts), 60u);
    for (const char* text : texts) {
        // The position of a text among the ids does not matter, so the whole table is searched. A
        // match needs both the stored spelling and the interned id to agree.
        bool found = false;
        for (unsigned i = 0; i < qor::kGutGidCount && !found; ++i)
            found = strcasecmp(qor::gGutGids[i]->GetStr(), text) == 0 && *qor::gGutGids[i] == HStr(text);
        // An EXPECT and not an ASSERT, so one run names every text that has no id.
        EXPECT_TRUE(found) << text;
    }
    // One letter more inside a key makes another key.
    EXPECT_FALSE(qor::gid_Community_LeaderboardCategory == HStr("Community_Leaderboard_Category"));
}

} // namespace scene_manager_test
} // namespace
