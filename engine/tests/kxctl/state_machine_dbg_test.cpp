// The state machine's debug view: its windows and their titles, a request
// sent and a state forced from it, the states tree, closing the main bar,
// and the event buffers it drains.
#include <string>

#include "RecordingGuiDebugObj.h"
#include "ctl_fixture.h"
#include "gut/anm/CStateMachine.h"
#include "gut/anm/StateMachineDebug.h"
#include "kxNetwork.h"
#include "kxRig.h"
#include "vyn/GuiDebug.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/dbg/dsk/Widget.h"

namespace ctltest {
namespace {

// Counts the 3D lines too (the hierarchy drawing).
class CDraw : public qortest::CRecordingGuiDebugObj {
public:
    using CRecordingGuiDebugObj::DrawLine;
    void DrawLine(const Vec3&, const Vec3&, const Vec4&) override { ++mLines3D; }
    unsigned mLines3D = 0;
};

// A two-state machine ("Idle", "Move", joined by the request "Move") on a
// hero, over a desktop drawn into a recording debug-draw object.
class MachineView : public CCtlTest {
protected:
    void SetUp() override
    {
        CCtlTest::SetUp();
        vyn::dbg::AddGuiDebug(&mDraw);
        mRes = mMachines.GetRes(PutSkater("machine.kxb", TSkater::eMachine));
        ASSERT_TRUE(mRes.IsValid());
        mHero = std::make_unique<THero>();
        mMachine = gutStateMachine(mRes);
        mHero->mObj->SetAnimController(mMachine.GetAnimController());
        mMachine.Update(40);
    }
    void TearDown() override
    {
        mHero.reset();
        mMachine = gutStateMachine();
        mRes = gutStateMachineRes();
        vynGetDebugDesktop().Destroy();
        vyn::dbg::RemoveGuiDebug(&mDraw);
        CCtlTest::TearDown();
    }
    CStateMachineDbg* View()
    {
        mMachine.ShowDbgInfo();
        return mMachine.Get()->GetDbgInfo();
    }
    std::string Active() const
    {
        const unsigned depth = mMachine.GetActiveStateDepth();
        return depth ? mMachine.GetActiveStateList()[depth - 1].GetName() : "";
    }
    static const char* TitleOf(const vynDebugWidget& w) { return w.IsOk() ? w.Get()->GetTitle() : ""; }

    CDraw mDraw;
    gutStateMachineRes mRes;
    std::unique_ptr<THero> mHero;
    gutStateMachine mMachine;
};

void* User(std::uintptr_t v) { return reinterpret_cast<void*>(v); }

TEST_F(MachineView, WindowsAreTitledByTheObjectAndOpenOnce)
{
    CStateMachineDbg* view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(View(), view);
    view->OnShowControlParams(nullptr);
    view->OnShowRequests(nullptr);
    view->OnShowStates(nullptr);
    const struct {
        const vynDebugWidget& window;
        const char* title;
    } cases[] = {{view->GetMainBar(), "Hero State Machine"},
                 {view->GetParamsPanel(), "Hero Control Params"},
                 {view->GetRequestsBar(), "Hero Requests"},
                 {view->GetStatesView(), "Hero States"}};
    for (const auto& c : cases) EXPECT_STRCASEEQ(TitleOf(c.window), c.title);

    // A button whose window is open does nothing; closed, it opens anew.
    const vynDebugWidget states = view->GetStatesView();
    view->OnShowStates(nullptr);
    EXPECT_EQ(view->GetStatesView().Get(), states.Get());
    vynDebugWidget closing = states;
    EXPECT_TRUE(closing.Destroy());
    EXPECT_FALSE(view->GetStatesView().IsOk());
    view->OnShowStates(nullptr);
    EXPECT_TRUE(view->GetStatesView().IsOk());

    // A machine without object: the bare titles.
    gutStateMachine bare(mRes);
    bare.ShowDbgInfo();
    CStateMachineDbg* bareView = bare.Get()->GetDbgInfo();
    ASSERT_NE(bareView, nullptr);
    bareView->OnShowRequests(nullptr);
    EXPECT_STRCASEEQ(TitleOf(bareView->GetMainBar()), "State Machine");
    EXPECT_STRCASEEQ(TitleOf(bareView->GetRequestsBar()), "Requests");
}

TEST_F(MachineView, ARequestOrAStateChosenInTheViewChangesTheActiveState)
{
    CStateMachineDbg* view = View();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(Active(), "Idle");
    view->ApplyRequest(User(7)); // past the request table: nothing
    mMachine.Update(40);
    EXPECT_EQ(Active(), "Idle");
    view->ApplyRequest(User(0)); // "Move"
    mMachine.Update(40);
    EXPECT_EQ(Active(), "Move");

    // The tree lists the machine's states below it; "+" forces one.
    view->OnShowStates(nullptr);
    vynDebugWidgetTreeView tree(view->GetStatesView().Get());
    const gutStateInfo machine = mRes.GetStateInfo("Locomotion");
    const gutStateInfo idle = mRes.GetStateInfo("Idle");
    ASSERT_FALSE(machine.IsEmpty());
    ASSERT_FALSE(idle.IsEmpty());
    const unsigned top = tree.FindByUserData(User(machine.GetID()), 0);
    ASSERT_NE(top, vynDebugWidgetTreeView::kNotFound);
    EXPECT_NE(tree.FindByUserData(User(idle.GetID()), top), vynDebugWidgetTreeView::kNotFound);
    view->OnActivateState(User(idle.GetID()));
    mMachine.Update(40);
    EXPECT_EQ(Active(), "Idle");
}

TEST_F(MachineView, ClosingTheMainBarDeletesTheView)
{
    CStateMachineDbg* view = View();
    ASSERT_NE(view, nullptr);
    view->OnToogleHierarchyDraw(nullptr);
    view->LogEvent(HStrNS("Sounds"), true);
    view->OnShowRequests(nullptr);
    vynDebugWidget bar = view->GetMainBar();
    EXPECT_TRUE(bar.Destroy());
    EXPECT_EQ(mMachine.Get()->GetDbgInfo(), nullptr);
    view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->GetDrawHierarchy());
    EXPECT_EQ(view->GetEventLogCount(), 0u);
    EXPECT_FALSE(view->GetRequestsBar().IsOk());
    // The machine keeps the tracking the old view turned on.
    EXPECT_TRUE(mMachine.IsEventTracked(HStrNS("Sounds")));
}

TEST_F(MachineView, TrackedEventsAreDrainedAndOthersLeftAlone)
{
    const HStrNS sounds("Sounds"), particles("Particles");
    mMachine.TrackEvents(particles, true); // someone else's
    CStateMachineDbg* view = View();
    ASSERT_NE(view, nullptr);
    view->LogEvent(particles, true);
    EXPECT_EQ(view->GetEventLogCount(), 0u);
    view->LogEvent(sounds, true);
    view->LogEvent(sounds, true);
    EXPECT_EQ(view->GetEventLogCount(), 1u);
    EXPECT_EQ(view->FindEventLog(particles), 1);

    // Many updates leave nothing pending for the view's name.
    for (int i = 0; i < 30; ++i) mMachine.Update(100);
    EXPECT_EQ(mMachine.GetEventBufferSize(sounds), 0u);

    view->LogEvent(particles, false); // not the view's: still tracked
    EXPECT_TRUE(mMachine.IsEventTracked(particles));
    view->LogEvent(sounds, false);
    EXPECT_FALSE(mMachine.IsEventTracked(sounds));
    EXPECT_EQ(view->GetEventLogCount(), 0u);
}

TEST_F(MachineView, TheActiveStateAndTheHierarchyAreDrawn)
{
    CStateMachineDbg* view = View();
    ASSERT_NE(view, nullptr);
    mDraw.Reset();
    mMachine.Update(40);
    EXPECT_NE(mDraw.FindText("Idle"), nullptr);
    EXPECT_EQ(mDraw.mLines3D, 0u);
    view->OnToogleHierarchyDraw(nullptr);
    mMachine.Update(40);
    // The hero's five bones each hang from a parent.
    EXPECT_EQ(mDraw.mLines3D, 5u);
}

TEST_F(MachineView, TheNetworksPoseIsDrawnInCharacterSpace)
{
    CStateMachineDbg* view = View();
    ASSERT_NE(view, nullptr);
    view->OnTooglePoseDraw(nullptr);
    EXPECT_TRUE(view->GetDrawPose());
    mDraw.Reset();
    mDraw.mLines3D = 0;
    mMachine.Update(40);
    // The rig's root and its four children: one line for each child.
    EXPECT_EQ(mDraw.mLines3D, 4u);
    view->OnTooglePoseDraw(nullptr);
    mDraw.mLines3D = 0;
    mMachine.Update(40);
    EXPECT_EQ(mDraw.mLines3D, 0u);
}

// A rig damaged or shortened under a running network: the pose still holds
// the bones the rig had, and a parent may name a bone past the rig. The
// view draws the bones whose parent is inside the rig and reads nothing
// past it.
TEST_F(MachineView, ThePoseDrawReadsNoBonePastTheRig)
{
    CStateMachineDbg* view = View();
    ASSERT_NE(view, nullptr);
    KX::Network* network = mMachine.Get()->GetNetwork();
    ASSERT_NE(network, nullptr);
    ASSERT_NE(network->getActiveRig(), nullptr);
    auto* hierarchy = const_cast<KX::AnimRigDef::Hierarchy*>(network->getActiveRig()->getHierarchy());
    auto* parents = const_cast<std::uint32_t*>(hierarchy->getParentIndices());
    ASSERT_EQ(hierarchy->m_numBones, 5u);
    ASSERT_EQ(parents[4], 0u);

    const struct {
        const char* what;
        std::uint32_t bones;  // the rig's count
        std::uint32_t bone;   // whose parent changes
        std::uint32_t parent; // to this
        unsigned lines;
    } cases[] = {
        {"as built", 5, 4, 0, 4},
        {"a parent just past the rig", 5, 4, 5, 3},
        {"a parent far past the rig", 5, 4, 1u << 20, 3},
        {"the rig shortened below the pose", 3, 4, 0, 2},
        {"shortened, a parent past its new end", 3, 2, 4, 1},
    };
    for (const auto& c : cases) {
        const std::uint32_t kept = parents[c.bone];
        hierarchy->m_numBones = c.bones;
        parents[c.bone] = c.parent;
        mDraw.mLines3D = 0;
        view->DrawKXHierarchy();
        hierarchy->m_numBones = 5;
        parents[c.bone] = kept;
        EXPECT_EQ(mDraw.mLines3D, c.lines) << c.what;
    }
}

TEST_F(MachineView, TheViewOutlivesTheDesktopItsWindowsWereOn)
{
    CStateMachineDbg* view = View();
    ASSERT_NE(view, nullptr);
    view->OnShowRequests(nullptr);
    view->OnShowStates(nullptr);
    // The engine ends its desktop before the scene: no close delegate runs.
    vynGetDebugDesktop().Destroy();
    view->OnShowStates(nullptr); // the old window is gone: a new one
    EXPECT_TRUE(view->GetStatesView().IsOk());
    mMachine.Update(40);
    vynGetDebugDesktop().Destroy();
    mMachine.Get()->DestroyDbgInfo();
    EXPECT_EQ(mMachine.Get()->GetDbgInfo(), nullptr);
}

} // namespace
} // namespace ctltest
