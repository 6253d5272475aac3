// The application's input routing and its debug keys.
#include "app_fixture.h"
#include "sal/display/CReferenceResolution.h"

#include <vector>

#include "gut/app/Engine.h"
#include "gut/app/GameModule.h"
#include "gut/app/GameModuleManager.h"
#include "gfx/api/CScnFrame.h"
#include "gut/app/modules/GfxDebugMode.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/Expose.h"
#include "RecordingGuiDebugObj.h"
#include "gui/base/CLayoutCreator.h"
#include "gui/base/GuiSystem.h"
#include "sal/display/IDisplay.h"
#include "vyn/input/InputDispatcher.h"
#include "vyn/InputEvents.h"

namespace qor::apptest {
namespace {

using vyn::input::TInputEvent;
using vyn::input::TKeyboardEvent;

// Where an event went, in order.
std::vector<const char*> gSeen;
// The last pointer event a recording module saw.
vyn::input::TMouseEvent gLastMouse;

// Takes the GUI's place at the end of the routing: it notes its turn in gSeen and claims every
// event, without passing it to the real GUI code.
class CRecordingGui : public gui::CGuiSystem {
public:
    using CGuiSystem::CGuiSystem;
    bool OnInputEvent(gui::TGuiInputEvent&) override
    {
        gSeen.push_back("gui");
        return true;
    }
};

// Stands in the routing ahead of the GUI. All three event handlers answer through Seen, so each
// event offered leaves one entry in gSeen and a single flag decides whether it goes on.
class CRecordingModule : public CGameModule<CRecordingModule> {
public:
    explicit CRecordingModule(bool take) : mTake(take) {}
    void OnEnter() override {}
    void OnLeave() override {}
    void Update(const TStepRecord&) override {}
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent&) override { return Seen(); }
    bool OnMouseEvent(const vyn::input::TMouseEvent& event) override
    {
        // Kept as received, so a test can compare the coordinates that arrived with those it sent.
        gLastMouse = event;
        return Seen();
    }
    bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent&) override { return Seen(); }
    HStrNS GetName() const override { return HStrNS("Recorder"); }
    // True claims the event and ends its way here; false lets it go on to the GUI.
    bool Seen()
    {
        gSeen.push_back("module");
        return mTake;
    }
    bool mTake;
};

class AppInput : public CAppFixture {
protected:
    void SetUp() override
    {
        CAppFixture::SetUp();
        // The list is global and outlives each case, so entries from the case before must go.
        gSeen.clear();
        mApp = Start(nullptr);
        ASSERT_TRUE(mApp->Init());
        // The recording GUI takes the place of the one the application made.
        mApp->ReplaceGuiSystem(
            vyn::mem::New<CRecordingGui>(*mApp->GetLayoutCreator(), mApp->GetEngine()->GetReferenceResolution()));
    }
    // Adding alone does not put the module to work: it is enabled by the id that AddGameModule
    // returns.
    void AddModule(bool take)
    {
        CGameModuleManager* modules = mApp->GetModuleManager();
        modules->EnableModule(modules->AddGameModule(vyn::mem::New<CRecordingModule>(take)));
    }
    // The key comes as a number because the application's key constants are passed in as such. The
    // tests set flags to 1 for a debug key and to 0 for an ordinary one.
    static TKeyboardEvent Key(std::uint32_t key, vyn::input::EKeyboardEventType what, std::uint32_t flags)
    {
        TKeyboardEvent e;
        e.mKey = static_cast<vyn::input::EKeyCode>(key);
        e.mEvent = what;
        e.mFlags = flags;
        return e;
    }
    CGameApp* mApp = nullptr;
};

TEST_F(AppInput, EventsNobodyTakesGoToTheModulesThenTheGui)
{
    // The module declines everything, so each of the three events leaves the pair "module", "gui":
    // six entries in all.
    AddModule(false);
    mApp->OnInputEvent(TInputEvent(vyn::input::TAccelerometerEvent()));
    mApp->OnInputEvent(TInputEvent(vyn::input::TMouseEvent()));
    // A debug key without its flag is an ordinary key.
    mApp->OnInputEvent(TInputEvent(Key(CGameApp::kKeyTogglePause, vyn::input::eKeyPressed, 0)));
    // Without its flag the pause key went through the routing like any other and paused nothing.
    EXPECT_FALSE(mApp->GetScheduler().IsTimePaused());
    const std::vector<const char*> expected = {"module", "gui", "module", "gui", "module", "gui"};
    // Stops the test on a wrong count, so the loop below cannot index past the end of gSeen. The
    // texts are compared, not the pointers, as equal literals need not share an address.
    ASSERT_EQ(gSeen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_STREQ(gSeen[i], expected[i]);
}

TEST_F(AppInput, ModuleThatTakesAnEventKeepsItFromTheGui)
{
    AddModule(true);
    mApp->OnInputEvent(TInputEvent(vyn::input::TAccelerometerEvent()));
    // One entry means the GUI was not asked after the module took the event.
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_STREQ(gSeen[0], "module");
}

TEST_F(AppInput, DispatcherHandsQueuedEventsToTheApplication)
{
    // Sending only queues the event; it reaches the application during Update. No recording module
    // is added here, so the GUI's entry is the only one.
    vyn::input::InputDispatcher::SendEvent(TInputEvent(vyn::input::TAccelerometerEvent()));
    EXPECT_TRUE(mApp->Update());
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_STREQ(gSeen[0], "gui");
}

TEST_F(AppInput, TouchesArriveInTheUnitsOfTheEnginesReferenceResolution)
{
    const sal::IDisplay* display = mApp->GetDisplay();
    ASSERT_NE(display, nullptr);
    sal::CReferenceResolution& reference = mApp->GetEngine()->GetReferenceResolution();
    // Half the display's size makes reference units differ from pixels. With equal sizes both
    // conversions would agree and the test could not tell which one was used.
    reference.SetResolution(display->GetOrientedWidth() / 2, display->GetOrientedHeight() / 2);
    AddModule(true);
    vyn::input::TMouseEvent touch;
    touch.mAction = vyn::input::eMousePress;
    touch.mX = 40;
    touch.mY = 60;
    vyn::input::InputDispatcher::SendEvent(TInputEvent(touch));
    EXPECT_TRUE(mApp->Update());

    // The expected position comes from the same conversion the routing should use. It changes the
    // event in place, so each variant works on its own copy: one with the reference resolution,
    // one without.
    vyn::input::TMouseEvent scaled = touch;
    vyn::input::ApplyDisplayOrientation(scaled, display, &reference);
    vyn::input::TMouseEvent pixels = touch;
    vyn::input::ApplyDisplayOrientation(pixels, display, nullptr);
    // Guards the test itself: if the two results were equal, the last comparisons would pass even
    // with an unscaled touch.
    ASSERT_NE(scaled.mX, pixels.mX) << "half the display's size scales the touch";
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gLastMouse.mX, scaled.mX);
    EXPECT_EQ(gLastMouse.mY, scaled.mY);
}

TEST_F(AppInput, PauseAndStepKeys)
{
    vyn::time::CScheduler& s = mApp->GetScheduler();
    // Stepping while time runs is not the application's.
    EXPECT_FALSE(mApp->OnKeyboardEvent(Key(CGameApp::kKeyStep, vyn::input::eKeyPressed, 1)));
    EXPECT_TRUE(mApp->OnKeyboardEvent(Key(CGameApp::kKeyTogglePause, vyn::input::eKeyPressed, 1)));
    EXPECT_TRUE(s.IsTimePaused());
    // A release of the pause key is not taken.
    EXPECT_FALSE(mApp->OnKeyboardEvent(Key(CGameApp::kKeyTogglePause, vyn::input::eKeyReleased, 1)));
    // Read while time is paused, so only the explicit steps below move it and the differences can
    // be exact.
    const unsigned int before = s.GetLastUpdateTime();
    EXPECT_TRUE(mApp->OnKeyboardEvent(Key(CGameApp::kKeyStep, vyn::input::eKeyPressed, 1)));
    // The step key advances paused time by exactly one kStepMs.
    EXPECT_EQ(s.GetLastUpdateTime() - before, CGameApp::kStepMs);
    mApp->UpdateStep(10);
    // A step made by call adds to the key's step: kStepMs, then 10 more.
    EXPECT_EQ(s.GetLastUpdateTime() - before, CGameApp::kStepMs + 10);
    // Taken keys go no further.
    mApp->OnInputEvent(TInputEvent(Key(CGameApp::kKeyTogglePause, vyn::input::eKeyPressed, 1)));
    // A second press of the same key lets time run again.
    EXPECT_FALSE(s.IsTimePaused());
    // Only the last key went through OnInputEvent, the others being handed straight to
    // OnKeyboardEvent. An empty list therefore shows that this one stopped at the application.
    EXPECT_TRUE(gSeen.empty());
    mApp->UpdateStep(10);
    // With time running, UpdateStep does nothing: the difference is still kStepMs + 10, not
    // kStepMs + 20.
    EXPECT_EQ(s.GetLastUpdateTime() - before, CGameApp::kStepMs + 10);
}

TEST_F(AppInput, DebugModuleKeyTogglesTheModuleAndTheResolution)
{
    CGameModuleManager* modules = mApp->GetModuleManager();
    const int id = modules->GetGameModuleIDFromType(CGfxDebugMode::GetClassType());
    ASSERT_NE(id, CGameModuleManager::kInvalidId);
    EXPECT_EQ(modules->GetModuleState(id), CGameModuleManager::eDisabled);
    // A known size to return to, distinct from the 1024 by 768 that the debug module sets.
    mApp->GetEngine()->SetResolution(480, 320, true);

    // This key acts on its release, whereas the pause key acts on its press.
    const TKeyboardEvent key = Key(CGameApp::kKeyToggleGfxDebug, vyn::input::eKeyReleased, 1);
    // The engine sees the key as well.
    EXPECT_FALSE(mApp->OnKeyboardEvent(key));
    EXPECT_EQ(modules->GetModuleState(id), CGameModuleManager::eEnabled);
    EXPECT_EQ(mApp->GetEngine()->GetResolution().mWidth, 1024);
    EXPECT_EQ(mApp->GetEngine()->GetResolution().mHeight, 768);
    EXPECT_FALSE(mApp->OnKeyboardEvent(key));
    EXPECT_EQ(modules->GetModuleState(id), CGameModuleManager::eDisabled);
    // Leaving brings back the 480 set above, so the earlier resolution was kept underneath and not
    // overwritten.
    EXPECT_EQ(mApp->GetEngine()->GetResolution().mWidth, 480);

    // However it is switched, the resolution is pushed on entering and
    // popped on leaving, once.
    const size_t stacked = mApp->GetEngine()->GetResolutions().size();
    // The second call must change nothing. Another push would leave 1024 by 768 in force after one
    // pop, and another pop on hiding would remove the 480 by 320 below it.
    mApp->ShowGfxDebugModule();
    mApp->ShowGfxDebugModule();
    EXPECT_EQ(modules->GetModuleState(id), CGameModuleManager::eEnabled);
    EXPECT_EQ(mApp->GetEngine()->GetResolution().mWidth, 1024);
    EXPECT_EQ(mApp->GetEngine()->GetResolutions().size(), stacked + 1);
    mApp->HideGfxDebugModule();
    mApp->HideGfxDebugModule();
    EXPECT_EQ(modules->GetModuleState(id), CGameModuleManager::eDisabled);
    EXPECT_EQ(mApp->GetEngine()->GetResolution().mWidth, 480);
    EXPECT_EQ(mApp->GetEngine()->GetResolutions().size(), stacked);
    // Switched through the manager, past the application's own show and hide calls: the push and
    // pop must follow the module's entering and leaving, whoever causes them.
    modules->EnableModule(id);
    EXPECT_EQ(mApp->GetEngine()->GetResolution().mWidth, 1024);
    EXPECT_TRUE(modules->DisableModule(id));
    EXPECT_EQ(mApp->GetEngine()->GetResolution().mWidth, 480);
    EXPECT_EQ(mApp->GetEngine()->GetResolutions().size(), stacked);
    // Only once, whatever the passes.
    mApp->Initialize();
    // A further Initialize must find the module already there; the id stays the same.
    EXPECT_EQ(modules->GetGameModuleIDFromType(CGfxDebugMode::GetClassType()), id);
}

// Selection from outside reaches the application's module only while it is
// enabled, and without force only when nothing is selected yet.
TEST_F(AppInput, SelectionFromOutsideGoesToTheEnabledModule)
{
    CGameModuleManager* modules = mApp->GetModuleManager();
    const int id = modules->GetGameModuleIDFromType(CGfxDebugMode::GetClassType());
    // The manager hands back the base type. The cast is valid because the id was looked up by this
    // very class type.
    auto* module = static_cast<CGfxDebugMode*>(modules->GetGameModule(id));
    ASSERT_NE(module, nullptr);
    const gfxScnFrame first(vyn::mem::New<gfx::CScnFrame>(gfx::eFrameType_Frame, 0u));
    const gfxScnFrame second(vyn::mem::New<gfx::CScnFrame>(gfx::eFrameType_Frame, 0u));

    // The call names no module, so it has to find the enabled one itself. While the module is
    // disabled, even a forced selection is dropped.
    CGfxDebugMode::Select(first, true);
    EXPECT_FALSE(module->GetSelection().IsOk()) << "disabled: nothing";
    mApp->ShowGfxDebugModule();
    struct TCase {
        const gfxScnFrame* mFrame;
        bool mForce;
        const gfxScnFrame* mExpect;
    };
    // The rows build on each other and must keep their order. The first fills an empty selection,
    // the second finds it taken and leaves it alone, and the third replaces it by force.
    const TCase cases[] = {{&first, false, &first}, {&second, false, &first}, {&second, true, &second}};
    for (const TCase& c : cases) {
        CGfxDebugMode::Select(*c.mFrame, c.mForce);
        EXPECT_EQ(module->GetSelection().Get(), c.mExpect->Get()) << c.mForce;
    }
    mApp->HideGfxDebugModule();
    EXPECT_FALSE(module->GetSelection().IsOk()) << "leaving clears the selection";
    // Set through a static call and not on this application, so it is emptied by hand for the
    // cases that follow.
    vynExpose::SetSelectedObj(vynBindedObj());
}

// A desktop over a recording debug-draw object (the fixture's engine has no
// graphics of its own), with one tool bar.
struct TDesktopClicks {
    // The argument is there only to fit the tool button's callback type; the count is all that
    // matters.
    void OnClick(void*) { ++mClicks; }
    int mClicks = 0;
};

class AppDebugDesktop : public AppInput {
protected:
    void SetUp() override
    {
        // Registered before the application starts and removed after the base class has torn down,
        // so the drawing object is there for the whole run and no pointer to this member remains
        // afterwards.
        vyn::dbg::AddGuiDebug(&mDraw);
        AppInput::SetUp();
    }
    void TearDown() override
    {
        AppInput::TearDown();
        vyn::dbg::RemoveGuiDebug(&mDraw);
    }
    // buttons holds the buttons down after the event: the tests pass 1 with a press and 0 with the
    // matching release.
    static TInputEvent Mouse(std::uint32_t action, int x, int y, std::uint32_t buttons)
    {
        vyn::input::TMouseEvent e;
        e.mAction = action;
        e.mX = x;
        e.mY = y;
        e.mButtons = buttons;
        return TInputEvent(e);
    }
    ::qortest::CRecordingGuiDebugObj mDraw;
};

TEST_F(AppDebugDesktop, TheShownDesktopIsOfferedEventsFirstAndDrawnEveryFrame)
{
    // This module claims whatever it is offered, so an entry in gSeen means the desktop let the
    // event pass, and the GUI never adds one.
    AddModule(true);
    vynDebugDesktop desk = mApp->GetEngine()->GetDebugDesktop();
    ASSERT_TRUE(desk.IsOk());
    TDesktopClicks clicks;
    vynDebugWidgetToolBar bar = desk.CreateToolBar(vyn::HashString<vyn::CHStrMgrNS>("T"), vynDebugWidget::TParams());
    ASSERT_TRUE(bar.AddToolButton("Go", vynDebugWidget::TOnClick(&clicks, &TDesktopClicks::OnClick), nullptr));
    bar.SetPos(GVec2<float>(100, 100));
    desk.Update(0.0);
    desk.Update(0.0);
    // The button: the window at (100, 110) on the desktop at (0, 10), under
    // a head bar of 13 and a gap of 3.
    const int x = 104, y = 130;

    // Hidden: the desktop sees nothing, the module everything.
    mApp->OnInputEvent(Mouse(vyn::input::eMousePress, x, y, 1));
    mApp->OnInputEvent(Mouse(vyn::input::eMouseRelease, x, y, 0));
    EXPECT_EQ(clicks.mClicks, 0);
    // Press and release each reached the module and stopped there: two entries, not four.
    EXPECT_EQ(gSeen.size(), 2u);

    // False does not mean the key was ignored: it shows the desktop and is still left for the
    // engine to see.
    ASSERT_FALSE(mApp->OnKeyboardEvent(Key(CGameApp::kKeyToggleGfxDebug, vyn::input::eKeyReleased, 1)));
    // Drops the two entries from the hidden phase, so the list speaks only for the shown desktop.
    gSeen.clear();
    // The same point as before. The button's top edge is at 110 + 13 + 3 = 126, so y = 130 lies 4
    // below it, and press and release there now make one click.
    mApp->OnInputEvent(Mouse(vyn::input::eMousePress, x, y, 1));
    mApp->OnInputEvent(Mouse(vyn::input::eMouseRelease, x, y, 0));
    EXPECT_EQ(clicks.mClicks, 1);
    EXPECT_TRUE(gSeen.empty()) << "the desktop took both";
    // Outside the windows the events go on.
    mApp->OnInputEvent(Mouse(vyn::input::eMousePress, 900, 600, 1));
    // The point is well away from the tool bar, so the desktop declines the press and the module
    // takes it.
    EXPECT_EQ(gSeen.size(), 1u);

    // Each frame updates and draws it: the tool bar's text is queued.
    mDraw.Reset();
    // The recording was emptied just before, so any text found below was drawn by this frame.
    mApp->GetEngine()->Render(16, mApp->GetScheduler());
    EXPECT_NE(mDraw.FindText("Go"), nullptr);
    EXPECT_NE(mDraw.FindText("T"), nullptr);

    // Hidden again: no drawing, no events.
    ASSERT_FALSE(mApp->OnKeyboardEvent(Key(CGameApp::kKeyToggleGfxDebug, vyn::input::eKeyReleased, 1)));
    // Without this the text of the shown frame would still be found and the check below would
    // fail.
    mDraw.Reset();
    mApp->GetEngine()->Render(16, mApp->GetScheduler());
    EXPECT_EQ(mDraw.FindText("Go"), nullptr);
    mApp->OnInputEvent(Mouse(vyn::input::eMousePress, x, y, 1));
    mApp->OnInputEvent(Mouse(vyn::input::eMouseRelease, x, y, 0));
    // Still the one click from before: a hidden desktop is not offered the press or the release.
    EXPECT_EQ(clicks.mClicks, 1);
}

} // namespace
} // namespace qor::apptest
