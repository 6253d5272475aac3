// The game-state machine: state changes, "FINISH" and "START", modules by
// mask, pop-up and screen states, the clock and its catch-up, "resetclock",
// listeners, triggers and the default key and touch handlers.
#include <cctype>

#include "NoticeRecorder.h"
#include "gamestate_fixture.h"

namespace gstest {
namespace {

using qor::CGameModuleManager;
using qor::CGameStates;
using qor::vyn::input::TKeyboardEvent;
using qor::vyn::input::TMouseEvent;

// Drives a CGameStates machine through small text documents and compares the order of its effects
// with one shared log. Load builds the states, SetState or RaiseAction moves between them, and Run
// advances the fake clock, whose frames reach the machine's Update before the modules. GUI calls,
// module enters and leaves, triggers and, once AddListener is called, raised actions append to the
// same mLog, so a comparison checks order across all of them. Tests often clear the log after the
// first SetState, because entering a state already logs a GUI call.
class GameStatesTest : public CStatesTest {
public:
    // Records every action raised (the listener answers `mListenerTakes`).
    bool Listen(const Name& action)
    {
        std::string line = std::string("raise:") + action.c_str();
        const CGameStates* watched = mWatched ? mWatched : mStates;
        // The machine stores the second before raising "clock", so the listener can read which
        // second is being raised. It must ask the machine that is raising, hence mWatched.
        if (action == Name("clock")) line += " " + std::to_string(watched->GetLastClockSecond());
        mLog.push_back(line);
        return mListenerTakes;
    }

protected:
    void AddListener() { mStates->RegisterActionListener(CGameStates::TActionListener(this, &GameStatesTest::Listen)); }

    // Answering true keeps the action from the state's rows, and false lets the lookup go on.
    bool mListenerTakes = false;
    const CGameStates* mWatched = nullptr; // the machine Listen hears, when not the fixture's
};

TEST_F(GameStatesTest, NoStateBeforeTheFirstSetState)
{
    Load("{ .start { .Actions { .OK next } } .next { } }");
    EXPECT_EQ(Current(), Name());
    EXPECT_EQ(mStates->GetCurrentStateIndex(), -1);
    EXPECT_FALSE(mStates->RaiseAction("OK"));
    // Two seconds of frames show that the clock raises nothing that could enter a state while the
    // index is -1.
    Run(2000);
    EXPECT_EQ(Current(), Name());
    EXPECT_EQ(mStates->GetName(), Name("gamestates"));
    EXPECT_EQ(mStates->GetTypeId(), CGameStates::GetClassType());
}

// An action is looked up only in the current state's rows: "OK" works in "start" and fails in
// "menu", where RaiseAction returns false and the state stays.
TEST_F(GameStatesTest, ActionRowsMoveBetweenStates)
{
    Load("{ .start { .Actions { .OK menu .ESC start } } .menu { .Actions { .ESC start } } }");
    EXPECT_TRUE(mStates->SetState("START")); // names are case-insensitive
    EXPECT_EQ(Current(), Name("start"));
    EXPECT_TRUE(mStates->RaiseAction("ok"));
    EXPECT_EQ(Current(), Name("menu"));
    EXPECT_FALSE(mStates->RaiseAction("OK")); // no such row in "menu"
    EXPECT_EQ(Current(), Name("menu"));
    EXPECT_TRUE(mStates->RaiseAction("ESC"));
    EXPECT_EQ(Current(), Name("start"));
}

TEST_F(GameStatesTest, UnknownStatesAreIgnored)
{
    Load("{ .start { .Actions { .OK nowhere } } }");
    EXPECT_FALSE(mStates->SetState("nowhere"));
    EXPECT_EQ(Current(), Name());
    ASSERT_TRUE(mStates->SetState("start"));
    // RaiseAction reports that a row matched, not that the state changed, so it returns true here
    // although SetState with the same target returned false.
    mLog.clear();
    // The row is taken, its target names nothing: nothing changes.
    EXPECT_TRUE(mStates->RaiseAction("OK"));
    EXPECT_EQ(Current(), Name("start"));
    EXPECT_TRUE(mLog.empty());
}

TEST_F(GameStatesTest, TheFirstOfTwoEqualRowsWins)
{
    // A document holds each key once, but an id "clock" and the number 0
    // make two rows of one action; code may add rows of its own.
    Load("{ .start { .Actions { .clock first .0 second } } .first { } .second { } }");
    // Rows added from code skip the document's unique keys, which gives two true duplicates of
    // "OK". Lookup goes in table order and stops at the first match.
    CGameStates::TState& coded = mStates->AddState("coded");
    ASSERT_TRUE(coded.mActions.push_back({Name("OK"), Name("first"), 0}));
    ASSERT_TRUE(coded.mActions.push_back({Name("OK"), Name("second"), 0}));

    mStates->SetState("start");
    Run(50);
    EXPECT_EQ(Current(), Name("first"));
    mStates->SetState("coded");
    mStates->RaiseAction("OK");
    EXPECT_EQ(Current(), Name("first"));
}

TEST_F(GameStatesTest, StartIsRaisedOnEveryEntry)
{
    Load("{ .start { .Actions { .START menu } } .menu { } }");
    AddListener();
    EXPECT_TRUE(mStates->SetState("start"));
    // "start" moved on at once through its own "START" row.
    EXPECT_EQ(Current(), Name("menu"));
    // The second pair comes from the nested entry into "menu", made while the "START" of "start"
    // is still being raised. SetState returns only after the whole chain, so the current state may
    // differ from the one asked for.
    EXPECT_EQ(mLog, (TLog{"gui:screen", "raise:START", "gui:screen", "raise:START"}));
}

TEST_F(GameStatesTest, AUIThatDidNotLoadIsKnownAndTheStateIsStillEntered)
{
    Load("{ .start { .ui @\"a.gui\" } .menu { .ui @\"b.gui\" } }");
    // A failed LoadUI does not cancel the entry: the state changes and SetState returns true, and
    // only IsUILoaded tells of the failure. The next entry overwrites that answer.
    mGui.mLoadResult = false;
    EXPECT_TRUE(mStates->SetState("start"));
    EXPECT_EQ(Current(), Name("start"));
    EXPECT_FALSE(mStates->IsUILoaded());
    mGui.mLoadResult = true;
    EXPECT_TRUE(mStates->SetState("menu"));
    EXPECT_TRUE(mStates->IsUILoaded());
}

TEST_F(GameStatesTest, FinishRowsRunTheirTriggersWhenTheStateIsLeft)
{
    Load("{ .start { .Actions { .FINISH saved .OK menu } } .menu { .ui @\"menu.gui\" .Actions { .FINISH start } } "
         ".last { .Actions { .FINISH nothing } } }");
    AddTrigger("saved");
    ASSERT_TRUE(mStates->SetState("start"));
    mLog.clear();
    EXPECT_TRUE(mStates->SetState("menu"));
    // The trigger runs before the new state is entered.
    EXPECT_EQ(mLog, (TLog{"trigger:saved", "gui:screen menu.gui"}));
    EXPECT_EQ(Current(), Name("menu"));
    // A "FINISH" row naming a real state, or nothing, does nothing.
    mLog.clear();
    // Leaving "menu" meets a "FINISH" row that names the state "start". If it were followed, the
    // machine would go to "start" in the middle of a change to "last", and the log would hold one
    // more screen load.
    EXPECT_TRUE(mStates->SetState("last"));
    EXPECT_TRUE(mStates->SetState("menu"));
    EXPECT_EQ(mLog, (TLog{"gui:screen", "gui:screen menu.gui"}));
}

TEST_F(GameStatesTest, EnteringTheCurrentStateAgainRestartsIt)
{
    Load("{ .start { .Actions { .FINISH saved } } }");
    AddTrigger("saved");
    AddListener();
    ASSERT_TRUE(mStates->SetState("start"));
    // 25 frames of 50 ms put the clock at 1250 ms, past second 1, so the reset checked below is
    // visible.
    Run(1250);
    EXPECT_GT(mStates->GetStateClock(), 1000);
    mLog.clear();

    // False means the state did not change, yet the entry work is done again: the UI is loaded,
    // the clock starts over and "START" is raised. The last second goes back to -1 so that second
    // 0 can be raised again.
    EXPECT_FALSE(mStates->SetState("start"));
    EXPECT_EQ(mStates->GetStateClock(), 0);
    EXPECT_EQ(mStates->GetLastClockSecond(), -1);
    EXPECT_EQ(mLog, (TLog{"gui:screen", "raise:START"})); // no "FINISH"
}

TEST_F(GameStatesTest, PopupAndScreenStatesGoToTheGuiDifferently)
{
    Load("{ .game { .ui [ @\"hud.gui\" @\"score.gui\" ] } .pause { .mode popup .ui @\"pause.gui\" } .empty { } }");
    mStates->SetState("game");
    mStates->SetState("pause");
    mStates->SetState("empty");
    // A state without a UI still calls LoadUI, with an empty file list, and a state without a mode
    // counts as a screen.
    EXPECT_EQ(mLog, (TLog{"gui:screen hud.gui score.gui", "gui:popup pause.gui", "gui:screen"}));
}

TEST_F(GameStatesTest, ModulesFollowTheStateMask)
{
    CTestModule* game = AddModule("Game");
    CTestModule* hud = AddModule("Hud");
    CTestModule* menu = AddModule("Menu");
    Load("{ .play { .Modules [ Game Hud ] } .pause { .Modules [ Hud Menu ] } .title { .Modules [ Menu ] } }");

    // Modules are switched before the UI is loaded, so a module's OnEnter runs ahead of the GUI
    // call for the same state.
    mStates->SetState("play");
    EXPECT_EQ(mLog, (TLog{"Game:enter", "Hud:enter", "gui:screen"}));
    mLog.clear();
    // In module-list order (Game, Hud, Menu): disabling and enabling
    // interleave, and "Hud", wanted by both states, is not touched.
    mStates->SetState("pause");
    EXPECT_EQ(mLog, (TLog{"Game:leave", "Menu:enter", "gui:screen"}));
    mLog.clear();
    mStates->SetState("title");
    EXPECT_EQ(mLog, (TLog{"Hud:leave", "gui:screen"}));
    EXPECT_EQ(hud->mEnters, 1);
    EXPECT_EQ(menu->mEnters, 1);
    EXPECT_EQ(game->mLeaves, 1);

    // Enabled modules run as scheduler processes.
    Run(100);
    // Run(100) makes two 50 ms frames, so the enabled "Menu" is updated twice and the disabled
    // "Game" not at all.
    EXPECT_EQ(menu->mUpdates, 2);
    EXPECT_EQ(game->mUpdates, 0);
}

TEST_F(GameStatesTest, ModuleTheManagerNoLongerKnowsIsPassedOver)
{
    CTestModule* removed = AddModule("Game");
    CTestModule* hud = AddModule("Hud");
    Load("{ .play { .Modules [ Game Hud ] } .menu { } }");
    // The module is removed after Load, so the state still refers to it when entered. The machine
    // has to skip that entry and go on to "Hud" rather than stop or use the missing module.
    mManager.RemoveGameModule(0);
    mStates->SetState("play");
    EXPECT_EQ(mLog, (TLog{"Hud:enter", "gui:screen"}));
    EXPECT_EQ(hud->mEnters, 1);
    EXPECT_EQ(CTestModule::sDestroyed, 0);
    qor::vyn::mem::Delete(removed); // whoever removes a module disposes of it
}

TEST_F(GameStatesTest, ClockRowZeroFiresAtTheFirstUpdate)
{
    Load("{ .start { .Actions { .0 next } } .next { } }");
    mStates->SetState("start");
    // Entering a state does not raise second 0 by itself. The clock is raised from Update, so even
    // a row for 0 waits for the next frame.
    EXPECT_EQ(Current(), Name("start"));
    Run(50);
    EXPECT_EQ(Current(), Name("next"));
}

TEST_F(GameStatesTest, ClockRowTwoFiresTwoSecondsAfterEntry)
{
    Load("{ .start { .Actions { .2 next } } .next { } }");
    mStates->SetState("start");
    // 39 frames give 1950 ms, still within second 1. The 40th reaches exactly 2000 ms and raises
    // second 2, so the row fires on the boundary and not a frame later.
    Run(1950);
    EXPECT_EQ(Current(), Name("start"));
    EXPECT_EQ(mStates->GetLastClockSecond(), 1);
    Run(50);
    EXPECT_EQ(Current(), Name("next"));
    EXPECT_EQ(mStates->GetStateClock(), 0); // the new state runs its own clock
}

TEST_F(GameStatesTest, ClockIsRaisedOncePerSecond)
{
    Load("{ .start { } }");
    AddListener();
    mStates->SetState("start");
    mLog.clear();
    // Three seconds give four raises, because second 0 is raised by the first frame and second 3
    // by the last, at exactly 3000 ms.
    Run(3000);
    EXPECT_EQ(mLog, (TLog{"raise:clock 0", "raise:clock 1", "raise:clock 2", "raise:clock 3"}));
}

TEST_F(GameStatesTest, LongFrameRaisesTheMissedSecondsUntilOneIsTaken)
{
    struct TCase {
        const char* table;
        TLog raised;
        const char* state;
    };
    const TCase cases[] = {
        {"{ .start { } }", {"raise:clock 0", "raise:clock 1", "raise:clock 2", "raise:clock 3"}, "start"},
        {"{ .start { .Actions { .2 next } } .next { } }",
         {"raise:clock 0", "raise:clock 1", "raise:clock 2", "raise:START"},
         "next"},
    };
    // 3500 ms in one step covers seconds 0 to 3. Without a row all four are raised in order. With
    // a row for 2 the state changes there, and second 3 is dropped, since it belonged to the state
    // that was left. Null GUI and module manager keep other lines out of the log.
    for (const TCase& c : cases) {
        // A machine of its own per case, driven by hand with one 3.5 s update.
        CGameStates states(nullptr, nullptr);
        mWatched = &states;
        states.RegisterActionListener(CGameStates::TActionListener(this, &GameStatesTest::Listen));
        CTestRes res;
        ASSERT_TRUE(LoadBinary(BuildBinary(c.table), res));
        states.Load(qor::res::CResLock(&res));
        states.SetState("start");
        mLog.clear();
        states.Update(qor::MakeStepRecord(3500));
        // The machine is destroyed at the end of each pass, so the listener must not keep pointing
        // at it.
        mWatched = nullptr;
        EXPECT_EQ(mLog, c.raised) << c.table;
        EXPECT_EQ(states.GetCurrentStateName(), Name(c.state)) << c.table;
    }
}

TEST_F(GameStatesTest, ResetClockMakesRowZeroFireAgain)
{
    Load("{ .start { .Actions { .0 tick } } }");
    int ticks = 0;
    AddTrigger("tick", [&] { ++ticks; });
    mStates->SetState("start");
    // Seconds 0, 1 and 2 pass, but the row matches only 0, so the trigger has run once. As a
    // trigger does not change the state, the clock runs on and would not reach 0 again without the
    // reset.
    Run(2400);
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(mStates->RaiseAction("ResetClock"));
    EXPECT_EQ(mStates->GetStateClock(), 0);
    Run(50);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(Current(), Name("start"));
}

TEST_F(GameStatesTest, ResetClockIsNeverLookedUpInRowsOrListeners)
{
    Load("{ .start { .Actions { .resetclock other } } .other { } }");
    // A listener that takes every action would block this one if it were asked, and the row would
    // lead to "other". The true result, the unchanged state and the empty log show that the
    // machine handles the name before both.
    mListenerTakes = true;
    AddListener();
    mStates->SetState("start");
    mLog.clear();
    EXPECT_TRUE(mStates->RaiseAction("resetclock"));
    EXPECT_EQ(Current(), Name("start"));
    EXPECT_TRUE(mLog.empty());
}

TEST_F(GameStatesTest, OnlyTheLastListenersAnswerCounts)
{
    Load("{ .start { .Actions { .OK next } } .next { } }");
    struct TListener {
        bool answer;
        int calls = 0;
        bool Hear(const Name&)
        {
            ++calls;
            return answer;
        }
    };
    TListener first{true}, last{false};
    mStates->RegisterActionListener(CGameStates::TActionListener(&first, &TListener::Hear));
    mStates->RegisterActionListener(CGameStates::TActionListener(&last, &TListener::Hear));
    // Registering the same delegate twice must not add it again or move it to the end. Otherwise
    // "first" would answer last, its true would block the "OK" below, and its call count would run
    // ahead.
    mStates->RegisterActionListener(CGameStates::TActionListener(&first, &TListener::Hear)); // already there
    mStates->SetState("start");

    EXPECT_TRUE(mStates->RaiseAction("OK"));
    EXPECT_EQ(Current(), Name("next"));

    first.answer = false;
    last.answer = true;
    mStates->SetState("start");
    // Here the last listener takes the action, so the row is not looked up and RaiseAction returns
    // false. Both listeners are still called, as the equal counts show.
    EXPECT_FALSE(mStates->RaiseAction("OK"));
    EXPECT_EQ(Current(), Name("start"));
    EXPECT_EQ(first.calls, last.calls);

    mStates->UnregisterActionListener(CGameStates::TActionListener(&last, &TListener::Hear));
    EXPECT_TRUE(mStates->RaiseAction("OK"));
    EXPECT_EQ(Current(), Name("next"));
}

TEST_F(GameStatesTest, GuiActionsReachTheMachine)
{
    Load("{ .start { .Actions { .Play game } } .game { } }");
    mStates->SetState("start");
    ASSERT_FALSE(mGui.mListener.empty());
    // The delegate the machine gave the GUI leads into its action handling, so a control's action
    // uses the same rows as a direct RaiseAction.
    EXPECT_TRUE(mGui.mListener(Name("play")));
    EXPECT_EQ(Current(), Name("game"));
}

TEST_F(GameStatesTest, TriggersRunWithoutChangingTheState)
{
    CTestModule* game = AddModule("Game");
    Load("{ .start { .Modules [ Game ] .Actions { .OK save .Go jump } } .other { } }");
    AddTrigger("save");
    AddTrigger("jump", [&] { mStates->SetState("other"); });
    mStates->SetState("start");
    Run(100);
    mLog.clear();

    // A trigger name given to SetState runs the trigger instead of entering a state. The result
    // tells whether the current state changed: false for "save", true for "jump", whose callback
    // calls SetState itself.
    EXPECT_FALSE(mStates->SetState("save"));
    EXPECT_EQ(Current(), Name("start"));
    EXPECT_EQ(mStates->GetStateClock(), 100);
    EXPECT_EQ(mLog, (TLog{"trigger:save"})); // no UI, no modules, no "START"
    EXPECT_EQ(game->mLeaves, 0);

    // A row naming a trigger is taken; the trigger may change the state.
    EXPECT_TRUE(mStates->RaiseAction("OK"));
    EXPECT_EQ(Current(), Name("start"));
    EXPECT_TRUE(mStates->SetState("jump"));
    EXPECT_EQ(Current(), Name("other"));
    EXPECT_EQ(game->mLeaves, 1);
}

TEST_F(GameStatesTest, TriggerHidesAStateOfTheSameNameUntilRemoved)
{
    Load("{ .start { .Actions { .OK menu } } .menu { .Actions { .OK start } } }");
    mStates->SetState("start");
    AddTrigger("menu");
    // Also a trigger named like the current state: the state stays current
    // with its rows.
    AddTrigger("start");
    EXPECT_EQ(Current(), Name("start"));
    mLog.clear();
    EXPECT_TRUE(mStates->RaiseAction("OK"));
    EXPECT_EQ(mLog, (TLog{"trigger:menu"}));
    EXPECT_EQ(Current(), Name("start"));

    mStates->RemoveTrigger("menu");
    // RemoveTrigger takes away only triggers. The first call uncovers the state "menu", and the
    // second finds a state under that name and must leave it, or the row below would lead nowhere.
    mStates->RemoveTrigger("menu"); // a state: stays
    EXPECT_TRUE(mStates->RaiseAction("OK"));
    EXPECT_EQ(Current(), Name("menu"));
    EXPECT_GE(mStates->FindState("menu"), 0);
}

TEST_F(GameStatesTest, RowsThatLeadInACircleAreStopped)
{
    qortest::CNoticeRecorder notices;
    // Each entry raises "START", which enters the other state, so without a limit SetState would
    // call itself until the stack ran out. The test expects a notice and leaves open whether the
    // machine stops in "a" or "b".
    Load("{ .a { .Actions { .START b } } .b { .Actions { .START a } } .c { } }");
    mStates->SetState("a");
    EXPECT_GE(notices.sCount, 1);
    // The machine still works afterwards.
    EXPECT_TRUE(mStates->SetState("c"));
    EXPECT_EQ(Current(), Name("c"));
}

TEST_F(GameStatesTest, DefaultKeysRaiseTheirActions)
{
    Load("{ .start { .Actions { .LEFT l .RIGHT r .OK o .LSK ls .RSK rs .ESC e } } .l { } .r { } .o { } .ls { } .rs { } "
         ".e { } }");
    struct TCase {
        std::uint32_t key;
        const char* state;
    };
    const TCase cases[] = {{14, "l"}, {15, "r"}, {16, "o"}, {19, "ls"}, {20, "rs"}, {24, "e"}};
    // Each pass starts again from "start", the only state with rows. The target shows which action
    // a key raised: 14 ends in "l", so it raised "LEFT".
    for (const TCase& c : cases) {
        mStates->SetState("start");
        TKeyboardEvent key;
        key.mEvent = qor::vyn::input::eKeyPressed;
        key.mKey = static_cast<qor::vyn::input::EKeyCode>(c.key);
        EXPECT_TRUE(CGameStates::DefaultKeyboardEvent(*mStates, key)) << c.key;
        EXPECT_EQ(key.mHandled, 1u) << c.key;
        EXPECT_EQ(Current(), Name(c.state)) << c.key;
    }
}

TEST_F(GameStatesTest, DefaultKeysIgnoreWhatTheyMustNotTake)
{
    Load("{ .start { .Actions { .OK next } } .next { } .other { } }");
    mStates->SetState("other"); // no "OK" row
    TKeyboardEvent ok;
    ok.mEvent = qor::vyn::input::eKeyPressed;
    ok.mKey = qor::vyn::input::eKeyOk;
    // No row takes "OK" in this state, so the key must stay unmarked for later readers. The copies
    // made below also rely on mHandled still being 0.
    EXPECT_FALSE(CGameStates::DefaultKeyboardEvent(*mStates, ok));
    EXPECT_EQ(ok.mHandled, 0u);

    mStates->SetState("start");
    TKeyboardEvent other = ok;
    other.mKey = static_cast<qor::vyn::input::EKeyCode>(17);
    TKeyboardEvent released = ok;
    released.mEvent = qor::vyn::input::eKeyReleased;
    TKeyboardEvent handled = ok;
    handled.mHandled = 1;
    // Each copy differs from a key that would be taken in one field: the code, the event kind or
    // the handled mark. So each refusal has a single cause.
    for (const TKeyboardEvent* e : {&other, &released, &handled})
        EXPECT_FALSE(CGameStates::DefaultKeyboardEvent(*mStates, *e));
    EXPECT_EQ(Current(), Name("start"));
}

TEST_F(GameStatesTest, EndedTouchRaisesAnyKey)
{
    Load("{ .start { .Actions { .ANYKEY next } } .next { } }");
    mStates->SetState("start");
    TMouseEvent press;
    press.mAction = qor::vyn::input::eMousePress;
    // Only the release counts. Reacting to the press as well would raise the action twice for one
    // touch, the second time in the state just entered.
    EXPECT_FALSE(CGameStates::DefaultMouseEvent(*mStates, press));
    EXPECT_EQ(Current(), Name("start"));
    TMouseEvent release;
    release.mAction = qor::vyn::input::eMouseRelease;
    EXPECT_TRUE(CGameStates::DefaultMouseEvent(*mStates, release));
    EXPECT_EQ(Current(), Name("next"));
}

TEST_F(GameStatesTest, DestroyedMachineLeavesItsModulesAlone)
{
    CTestModule* game = AddModule("Game");
    Load("{ .start { .Modules [ Game ] .Actions { .FINISH saved } } }");
    AddTrigger("saved");
    mStates->SetState("start");
    mLog.clear();
    qor::vyn::mem::Delete(mStates);
    // The fixture's LogicStep checks this pointer before each update, so it must be null before
    // the last Run, which steps the modules without a machine.
    mStates = nullptr;
    EXPECT_TRUE(mLog.empty()); // no "FINISH", no module left
    EXPECT_EQ(game->mLeaves, 0);
    Run(100);
}

// The log sink hears what the machine logs, in order, without taking part:
// entering a state, a trigger called, an action taken and one ignored.
TEST_F(GameStatesTest, TheLogSinkHearsTheFlowInOrder)
{
    Load("{ .start { .Actions { .OK work .DONE next } } .next { } }");
    // The trigger raises an action while "OK" is still being handled, so the log must show the
    // nested "DONE" and the entry into "next" after the trigger's own line.
    AddTrigger("work", [this] { mStates->RaiseAction("DONE"); });
    struct TSink {
        std::vector<std::string> lines;
        // Names read in the spelling the process first met: compared in
        // lower case.
        void Hear(const char* label, const char* text)
        {
            std::string line = std::string(label) + ":" + text;
            for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            lines.push_back(line);
        }
    } sink;
    CGameStates::SetLogSink(CGameStates::TLogSink(&sink, &TSink::Hear));
    mStates->SetState("start");
    EXPECT_TRUE(mStates->RaiseAction("OK"));
    EXPECT_FALSE(mStates->RaiseAction("nothing"));
    // The sink is static and points at a local object, so it must be cleared before the test ends,
    // or a later machine would call into a dead object. The action raised next must add no line.
    CGameStates::SetLogSink(CGameStates::TLogSink());
    EXPECT_FALSE(mStates->RaiseAction("unheard"));
    // "START" is raised on both entries and has no row, so it appears twice as ignored. "OK" is
    // logged before its trigger runs.
    const std::vector<std::string> expected = {
        "entering state:start",        "raised action ignored:start",  "raised action:ok",
        "executed trigger:work",       "raised action:done",           "entering state:next",
        "raised action ignored:start", "raised action ignored:nothing"};
    EXPECT_EQ(sink.lines, expected);
}

} // namespace
} // namespace gstest
