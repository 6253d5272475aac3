// The GUI state machine: descriptions read from files, state changes,
// triggers, modules and their dependencies, actions, the state clock and
// the per-frame input, with a recording host, recording modules and frame
// times handed in by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame_input_fixture.h"
#include "gamedata_fixture.h"
#include "gui/game/IGameModule.h"
#include "gui/game/StateManager.h"
#include "gui/game/StateManagerHost.h"
#include "sal/DebugLog.h"
#include "vyn/Notify.h"
#include "vyn/InputEvents.h"

namespace {
namespace state_manager_test {

using namespace qor;
using gui::CStateManager;
using HStrNS = CStateManager::HStrNS;
using Log = std::vector<std::string>;

// What every part of the fixture did, in order.
Log gLog;

// Records the calls it receives as a line in gLog, so a test compares one list to check both which
// modules were called and in what order. Key and mouse lines carry the key code or the action
// number, and update lines carry the time handed in.
class CModule : public gui::IGameModule {
public:
    // Only the pointers of the dependency names are kept, so the strings must outlive the module;
    // the tests pass literals.
    explicit CModule(const char* name, std::vector<const char*> dependencies = {})
        : mName(name), mDependencies(std::move(dependencies))
    {}
    void OnEnter() override { gLog.push_back(std::string("enter ") + mName.c_str()); }
    void OnLeave() override { gLog.push_back(std::string("leave ") + mName.c_str()); }
    void Render() override { gLog.push_back(std::string("render ") + mName.c_str()); }
    void Update(std::uint32_t time) override
    {
        gLog.push_back(std::string("update ") + mName.c_str() + " " + std::to_string(time));
    }
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent& event) override
    {
        gLog.push_back(std::string("key ") + mName.c_str() + " " + std::to_string(event.mKey));
        // The event arrives as const, yet taking a key means marking it in the caller's own table.
        // The cast is valid because the events the tests hand in are not const objects. Both
        // signals are given together: the mark on the event and the true result.
        if (mTakeKeys) const_cast<vyn::input::TKeyboardEvent&>(event).mHandled = 1;
        return mTakeKeys;
    }
    bool OnMouseEvent(const vyn::input::TMouseEvent& event) override
    {
        gLog.push_back(std::string("mouse ") + mName.c_str() + " " + std::to_string(event.mAction));
        // Pointer events are recorded but not taken, so a press can still go on to raise "ANYKEY"
        // after the module has seen it.
        return false;
    }
    void Shutdown() override { gLog.push_back(std::string("shutdown ") + mName.c_str()); }
    std::uint32_t GetDependencyCount() override { return static_cast<std::uint32_t>(mDependencies.size()); }
    // The index must be below GetDependencyCount(); it is not checked here.
    HStrNS GetDependency(std::uint32_t index) override { return HStrNS(mDependencies[index]); }
    const HStrNS& GetName() override { return mName; }

    bool mTakeKeys = false;

private:
    HStrNS mName;
    std::vector<const char*> mDependencies;
};

// The GUI system and the frame's input, recorded and given by the test.
class CHost : public guitest::TScriptedFrameInput<gui::IStateManagerHost> {
public:
    bool ParseVirtualGUIs(const res::CResLock& value) override
    {
        // Only the number of entries is recorded: a table holding .one and .two gives "virtual uis
        // 2".
        gLog.push_back("virtual uis " + std::to_string(value.GetCount()));
        return true;
    }
    bool LoadUI(const vyn::io::CFileId* files, std::uint32_t count, bool popup) override
    {
        // One call makes one line, the mode first and then the files in the order given, as in
        // "popup gui/title.ui". The true result tells the state machine that the UI was shown.
        std::string line = popup ? "popup" : "screen";
        for (std::uint32_t i = 0; i < count; ++i) line += std::string(" ") + files[i].GetFullNameNoCopy();
        gLog.push_back(line);
        return true;
    }
};

// Keeps the text of each log entry, so a test can check how many lines a refused description wrote
// and what they say.
class CLines : public vyn::dbg::CLogger {
public:
    CLogger* AddEntry(const TEntry& entry) override
    {
        const char* text = entry.mText;
        // The text is copied into a string, so the line stays readable after the entry itself is
        // gone.
        mLines.emplace_back(text);
        return mNext;
    }
    std::vector<std::string> mLines;
};

// The notify callback is a plain function with no user pointer, so its count has to live at
// namespace scope.
int gNotices = 0;
void CountNotice(bool*, int, int, unsigned, const char*, int, const char*, const char*) { ++gNotices; }

// One state machine with a recording host, a temporary folder for descriptions and a hand-driven
// clock. Tests write a description with LoadText, enter a state, run frames with Frame and then
// compare gLog, Current and Previous.
class UIStates : public ::testing::Test {
protected:
    // The callback is swapped in the initializer list, so the former one is already kept when the
    // body runs and the destructor can put it back.
    UIStates() : mPrevious(vyn::dbg::SetNotifyCallback(&CountNotice))
    {
        // The log and the notice count are globals shared by the tests, so what an earlier test
        // left in them has to be cleared.
        gLog.clear();
        gNotices = 0;
        // A constructor cannot use ASSERT_TRUE, which returns from the function, so a failure is
        // only recorded here.
        EXPECT_TRUE(vyn::dbg::AddLogger(&mLines));
        mStates.SetResManager(mDocs.Get());
    }
    ~UIStates() override
    {
        // The logger was registered by address, so it is taken out in the destructor's body, which
        // runs before mLines is destroyed.
        vyn::dbg::RemoveLogger(&mLines);
        (void)vyn::dbg::SetNotifyCallback(mPrevious);
    }

    // Writes `text` (with ' for ") as a binary description file of a new
    // name (the resource manager keeps what it loaded by name) and answers
    // its id.
    vyn::io::CFileId Write(const char* text)
    {
        std::string quoted = text;
        // Descriptions use ' so that the C++ literals need no escapes; as a result, a description
        // cannot hold an apostrophe of its own.
        for (char& c : quoted)
            if (c == '\'') c = '"';
        qortest::CBinDoc binary;
        // The counter is raised first, so a test's files are states1.qdf, states2.qdf and so on.
        // The bare name is kept in mLastFile so that a test can look for it in a logged line.
        mLastFile = "states" + std::to_string(++mFiles) + ".qdf";
        const std::string path = mFolder.File(mLastFile.c_str());
        vyn::CMemInputStream in(quoted.data(), static_cast<unsigned int>(quoted.size()));
        // EXPECT rather than ASSERT, because this function returns a value; after a failure it
        // still answers the path.
        EXPECT_TRUE(res::CTextParser::Load(&in, binary)) << text;
        EXPECT_TRUE(res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(path.c_str()), binary,
                                 res::eCompressionNone, false));
        return vyn::io::CFileId(path.c_str());
    }
    bool LoadText(const char* text) { return mStates.Load(Write(text)); }
    // A module that lives as long as the fixture.
    CModule& Add(const char* name, std::vector<const char*> dependencies = {})
    {
        // The module is held through a pointer, so the reference answered below and the address
        // given to the state machine stay valid when the vector grows.
        mModules.push_back(std::make_unique<CModule>(name, std::move(dependencies)));
        mStates.AddModule(mModules.back().get());
        return *mModules.back();
    }
    // Gives an empty string while no state has been entered.
    std::string Current() const { return mStates.GetCurrentStateName().c_str(); }
    std::string Previous() const { return mStates.GetPreviousStateName().c_str(); }
    // Advances the frame time and runs one frame.
    void Frame(unsigned ms)
    {
        // PreUpdate takes the running total, not the step: Frame(1999) and then Frame(1) hand it
        // 1999 and 2000. PostUpdate gets a fixed 7, which is the number seen in lines such as
        // "update a 7".
        mNow += ms;
        mStates.PreUpdate(mNow);
        mStates.PostUpdate(7);
    }

    std::uint32_t mNow = 0;
    guitest::CTempFolder mFolder;
    guitest::CDocManager mDocs;
    CLines mLines;
    CHost mHost;
    std::vector<std::unique_ptr<CModule>> mModules; // outlive the state machine
    // Members are destroyed in reverse order, so the state machine goes before the modules, the
    // host and the documents declared above it. Its destructor calls Shutdown on the registered
    // modules, which must still exist then.
    CStateManager mStates{&mHost};
    int mFiles = 0;
    std::string mLastFile;
    vyn::dbg::TNotifyCallback mPrevious;
};

// ---- Loading ------------------------------------------------------------------------

TEST_F(UIStates, LoadsTheTableFromADescriptionFile)
{
    // The modules are registered before the load because a name in a "Modules" list adds a bit
    // only if it is known. Registration order sets the bit: a is bit 0 and b is bit 1.
    Add("a");
    Add("b");
    ASSERT_TRUE(LoadText("{ .VirtualUIs { .one @'gui/one.ui' .two @'gui/two.ui' }"
                         "  .menu { .mode popup .ui [ @'gui/a.ui' @'gui/b.ui' @'gui/c.ui' ]"
                         "          .Actions { .OK play .5 attract } .Modules [ b nobody ] }"
                         "  .play { .mode screen .ui @'gui/play.ui' .Modules [ ] }"
                         "  .other { .mode 7 .ui 12 }"
                         "  .empty { } }"));
    EXPECT_EQ(gLog, Log({"virtual uis 2"}));
    ASSERT_EQ(mStates.GetStateCount(), 4u) << "the virtual-UI table is no state";

    // The state is written as "menu" and found as "MENU", so names match whatever their case.
    // FindState answers a signed index, with -1 for an unknown name, hence the cast.
    const CStateManager::TState& menu =
        mStates.GetStateAt(static_cast<std::uint32_t>(mStates.FindState(HStrNS("MENU"))));
    EXPECT_TRUE(menu.mPopup);
    ASSERT_EQ(menu.mUIFiles.size(), 3u);
    EXPECT_STREQ(menu.mUIFiles[2].GetFullNameNoCopy(), "gui/c.ui");
    ASSERT_EQ(menu.mActions.size(), 2u);
    EXPECT_EQ(menu.mActions[0].mAction, HStrNS("ok"));
    EXPECT_EQ(menu.mActions[0].mTarget, HStrNS("play"));
    // A row whose key is a number is stored under the action "clock" with the number as its
    // second, so ".5 attract" becomes clock at 5.
    EXPECT_EQ(menu.mActions[1].mAction, HStrNS("clock"));
    EXPECT_EQ(menu.mActions[1].mSeconds, 5u);
    // b was registered second, so its bit is 1 << 1 = 2.
    EXPECT_EQ(menu.mModuleMask, 2u) << "the second module; unregistered names add nothing";

    const CStateManager::TState& play =
        mStates.GetStateAt(static_cast<std::uint32_t>(mStates.FindState(HStrNS("play"))));
    EXPECT_FALSE(play.mPopup);
    EXPECT_EQ(play.mUIFiles.size(), 1u);
    // An unknown mode and a "ui" of the wrong kind do not refuse the description; the state keeps
    // the defaults, screen mode and no files.
    const CStateManager::TState& other =
        mStates.GetStateAt(static_cast<std::uint32_t>(mStates.FindState(HStrNS("other"))));
    EXPECT_FALSE(other.mPopup);
    EXPECT_TRUE(other.mUIFiles.empty()) << "a \"ui\" of another kind gives no files";
    const CStateManager::TState& empty =
        mStates.GetStateAt(static_cast<std::uint32_t>(mStates.FindState(HStrNS("empty"))));
    EXPECT_TRUE(empty.mActions.empty() && empty.mUIFiles.empty() && empty.mModuleMask == 0 && !empty.mPopup);
    EXPECT_EQ(Current(), "") << "loading enters nothing";
    EXPECT_EQ(mStates.FindState(HStrNS("absent")), -1);
    EXPECT_EQ(mStates.FindState(HStrNS()), -1);

    // A second load adds entries that shadow the first ones.
    mStates.SetState(HStrNS("play"));
    const int first = mStates.FindState(HStrNS("menu"));
    ASSERT_TRUE(LoadText("{ .menu { .Modules [ a ] } .extra { } }"));
    // The four entries of the first load stay in the table and two are added, the new "menu" among
    // them.
    EXPECT_EQ(mStates.GetStateCount(), 6u);
    const int second = mStates.FindState(HStrNS("menu"));
    // The name now finds the newer entry: its mask is 1, for module a, where the first "menu" had
    // 2.
    EXPECT_EQ(mStates.GetStateAt(static_cast<std::uint32_t>(second)).mModuleMask, 1u);
    EXPECT_NE(first, -1);
    EXPECT_EQ(Current(), "play") << "the current state is kept by name while the table grows";
}

TEST_F(UIStates, RefusedDescriptionsNameTheFileAndAddNothing)
{
    // Module a is registered so that the case listing "a 4" can fail only on the number.
    Add("a");
    ASSERT_TRUE(LoadText("{ .kept { .Actions { .OK kept } } }"));
    struct TCase {
        const char* name;
        const char* text;
        const char* reason;
    };
    // Two cases put a valid .good before the faulty entry. The count staying at 1 below shows that
    // a refused description adds none of its states, not even those read before the fault.
    const TCase cases[] = {
        {"root a list", "[ 1 2 ]", "root is not a dictionary"},
        {"state not a dictionary", "{ .good { } .bad 5 }", "a state is not a dictionary"},
        {"state key a number", "{ .good { } .3 { } }", "key is not a name"},
        {"actions a list", "{ .s { .Actions [ a ] } }", "\"Actions\" is not a dictionary"},
        {"row target a number", "{ .s { .Actions { .OK 3 } } }", "target is not a name"},
        {"modules a name", "{ .s { .Modules a } }", "\"Modules\" is not a list"},
        {"module a number", "{ .s { .Modules [ a 4 ] } }", "module name is not a name"},
        {"ui list holding a number", "{ .s { .ui [ @'gui/a.ui' 4 ] } }", "holds something other than files"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the single line expected below comes from this description
        // alone.
        mLines.mLines.clear();
        EXPECT_FALSE(LoadText(c.text));
        ASSERT_EQ(mLines.mLines.size(), 1u);
        EXPECT_NE(mLines.mLines[0].find(mLastFile), std::string::npos) << mLines.mLines[0];
        EXPECT_NE(mLines.mLines[0].find(c.reason), std::string::npos) << mLines.mLines[0];
        EXPECT_EQ(mStates.GetStateCount(), 1u);
    }

    // Damaged bytes and a missing file are refused the same way.
    mLines.mLines.clear();
    const std::string damaged = mFolder.File("damaged.qdf");
    FILE* out = std::fopen(damaged.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // The hex escape ends before "g", which is no hex digit, so the bytes are QDF, one byte of
    // value 1 and then the text.
    std::fputs("QDF\x01garbage that is no document", out);
    std::fclose(out);
    EXPECT_FALSE(mStates.Load(vyn::io::CFileId(damaged.c_str())));
    EXPECT_FALSE(mStates.Load(vyn::io::CFileId(mFolder.File("missing.qdf").c_str())));
    ASSERT_EQ(mLines.mLines.size(), 2u);
    EXPECT_NE(mLines.mLines[0].find("damaged.qdf"), std::string::npos);
    EXPECT_NE(mLines.mLines[1].find("missing.qdf"), std::string::npos);
    EXPECT_EQ(mStates.GetStateCount(), 1u);

    CStateManager unset(nullptr);
    EXPECT_FALSE(unset.Load(vyn::io::CFileId("x.qdf"))) << "no resource manager";
}

// ---- State changes ----------------------------------------------------------------

TEST_F(UIStates, StartChainsTriggersAndReentry)
{
    ASSERT_TRUE(LoadText("{ .boot { .ui @'gui/boot.ui' .Actions { .START title } }"
                         "  .title { .mode popup .ui @'gui/title.ui' .Actions { .OK go .ESC gone } }"
                         "  .loopa { .Actions { .START loopb } } .loopb { .Actions { .START loopa } } }"));
    // Entering boot raises "START", whose row leads on to title within the same call. Both UIs are
    // opened on the way, boot's first.
    mStates.SetState(HStrNS("boot"));
    EXPECT_EQ(Current(), "title");
    EXPECT_EQ(Previous(), "boot");
    EXPECT_EQ(gLog, Log({"screen gui/boot.ui", "popup gui/title.ui"}));

    int calls = 0;
    // A trigger binds an object and a member function. The counter lives on the stack, so both
    // triggers bound to it are removed before the test ends.
    struct TCounter {
        int* mCalls;
        void Call() { ++*mCalls; }
    } counter{&calls};
    mStates.AddTrigger(HStrNS("go"), CStateManager::TTrigger(&counter, &TCounter::Call));
    gLog.clear();
    EXPECT_TRUE(mStates.RaiseAction(HStrNS("OK")));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Current(), "title") << "a trigger changes no state";
    EXPECT_EQ(Previous(), "boot");
    EXPECT_TRUE(gLog.empty());
    EXPECT_TRUE(mStates.RaiseAction(HStrNS("ESC"))) << "a row naming nothing is still taken";
    EXPECT_EQ(Current(), "title");
    EXPECT_FALSE(mStates.RaiseAction(HStrNS("LSK")));

    mStates.RemoveTrigger(HStrNS("title"));
    EXPECT_NE(mStates.FindState(HStrNS("title")), -1) << "a state is never removed as a trigger";
    mStates.RemoveTrigger(HStrNS("go"));
    EXPECT_EQ(mStates.FindState(HStrNS("go")), -1);
    EXPECT_EQ(Current(), "title");

    // A trigger shadowing the current state's name does not take its place.
    mStates.AddTrigger(HStrNS("title"), CStateManager::TTrigger(&counter, &TCounter::Call));
    EXPECT_EQ(Current(), "title");
    EXPECT_TRUE(mStates.RaiseAction(HStrNS("ESC"))) << "the state's rows still work";
    mStates.RemoveTrigger(HStrNS("title"));
    // Still 1 from the "OK" row: adding or removing a trigger does not call it.
    EXPECT_EQ(calls, 1);

    // Re-entering the current state: previous becomes current.
    mStates.SetState(HStrNS("title"));
    EXPECT_EQ(Previous(), "title");

    // A START chain that loops is stopped where it would enter a state again.
    mStates.SetState(HStrNS("loopa"));
    // loopa leads to loopb, whose "START" asks for loopa again. That last step is refused with one
    // notice, so the machine rests in loopb with loopa as the previous state.
    EXPECT_EQ(Current(), "loopb");
    EXPECT_EQ(Previous(), "loopa");
    EXPECT_EQ(gNotices, 1);
    // Later, outside any chain, loopa can be entered again.
    mStates.SetState(HStrNS("loopa"));
    EXPECT_EQ(Current(), "loopb");
}

TEST_F(UIStates, ModulesJoinAndLeaveInRegistrationOrder)
{
    for (const char* name : {"a", "b", "c"}) Add(name);
    Add("d", {"b"});
    Add("e", {"d"});
    // The repeated name takes no place in the order, so the positions stay a 0, b 1, c 2, d 3, e
    // 4.
    Add("a"); // a name already registered: ignored
    ASSERT_TRUE(LoadText("{ .ab { .Modules [ a b ] } .ac { .Modules [ a c ] } .e { .Modules [ e ] } }"));

    mStates.SetState(HStrNS("ab"));
    gLog.clear();
    mStates.SetState(HStrNS("ac"));
    // Module a is listed by both states, so it runs on with neither a leave nor an enter.
    EXPECT_EQ(gLog, Log({"leave b", "enter c"}));

    // e needs d, d needs b (registered before d): a further pass adds b.
    gLog.clear();
    mStates.SetState(HStrNS("e"));
    // Leaves and enters come from one walk in registration order, not all leaves first. From {a,
    // c} to {b, d, e} that gives a out, b in, c out, d in, e in.
    EXPECT_EQ(gLog, Log({"leave a", "enter b", "leave c", "enter d", "enter e"}));

    // Kept running in every state, until deactivated.
    gLog.clear();
    // The module is entered at once, without waiting for a state change, although state e does not
    // list it.
    mStates.ActivateModule(HStrNS("c"));
    EXPECT_EQ(gLog, Log({"enter c"}));
    EXPECT_TRUE(mStates.IsModuleActive(HStrNS("c")));
    mStates.SetState(HStrNS("ab"));
    EXPECT_TRUE(mStates.IsModuleActive(HStrNS("c")));
    // State ab does not list c either, so the activation was all that kept it running.
    mStates.DeactivateModule(HStrNS("c"));
    EXPECT_FALSE(mStates.IsModuleActive(HStrNS("c")));
    EXPECT_FALSE(mStates.IsModuleActive(HStrNS("nobody")));

    gLog.clear();
    mStates.Render();
    EXPECT_EQ(gLog, Log({"render a", "render b"}));
}

TEST_F(UIStates, ModulesPastTheSixtyFourthNeverRun)
{
    // Registers m0 to m64. The mask has 64 bits, numbered 0 to 63, so m63 is the last module that
    // can run and m64 has no bit.
    for (int i = 0; i < 65; ++i) Add(("m" + std::to_string(i)).c_str());
    ASSERT_TRUE(LoadText("{ .all { .Modules [ m0 m63 m64 ] } }"));
    mStates.ActivateModule(HStrNS("m64")); // no state yet: only recorded
    EXPECT_TRUE(gLog.empty());
    mStates.SetState(HStrNS("all"));
    EXPECT_TRUE(mStates.IsModuleActive(HStrNS("m0")));
    EXPECT_TRUE(mStates.IsModuleActive(HStrNS("m63")));
    EXPECT_FALSE(mStates.IsModuleActive(HStrNS("m64")));
}

TEST_F(UIStates, ShutdownOncePerModuleAndCopy)
{
    // Both modules are declared outside the inner block, so they outlive the two state machines
    // that call Shutdown on them.
    CModule a("a"), b("b");
    {
        CStateManager states(&mHost);
        states.AddModule(&a);
        states.AddModule(&b);
        CStateManager copy(states);
        EXPECT_EQ(copy.FindModule(HStrNS("b")), 1);
    }
    // The copy shares the module pointers and shuts them down in its own destructor, so each
    // module is shut down twice. The fixture's own state machine has no modules here and adds
    // nothing.
    EXPECT_EQ(gLog, Log({"shutdown a", "shutdown b", "shutdown a", "shutdown b"}));
}

// ---- Clock ------------------------------------------------------------------------

TEST_F(UIStates, TheStateClockRaisesItsRows)
{
    ASSERT_TRUE(LoadText("{ .wait { .Actions { .2 next .5 late } } .next { .Actions { .0 first } }"
                         "  .first { } .late { } .tick { .Actions { .0 reset } } .again { .Actions { .0 next } } }"));
    int fired = 0;
    // One type serves both triggers: tick only counts its calls, while reset also raises
    // "resetclock" from inside the call, which restarts the clock while its row is being handled.
    struct TTick {
        CStateManager* mStates;
        int* mFired;
        bool mReset;
        void Call()
        {
            ++*mFired;
            if (mReset) mStates->RaiseAction(HStrNS("resetclock"));
        }
    } tick{&mStates, &fired, false}, reset{&mStates, &fired, true};

    mStates.SetState(HStrNS("wait"));
    Frame(1999);
    EXPECT_EQ(Current(), "wait");
    Frame(1);
    EXPECT_EQ(Current(), "next") << "two whole seconds have passed";
    Frame(0);
    EXPECT_EQ(Current(), "first") << "second 0 fires at the first pre-update after entering";

    // A trigger as the target leaves the state and its clock running.
    mStates.AddTrigger(HStrNS("next"), CStateManager::TTrigger(&tick, &TTick::Call));
    mStates.SetState(HStrNS("wait"));
    // One long frame does not skip seconds: at 3500 ms the row of second 2 still fires, and only
    // once. The next two frames bring the clock to 4999 and then to 5000, where the row of second
    // 5 fires.
    Frame(3500);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(Current(), "wait");
    Frame(1499);
    EXPECT_EQ(Current(), "wait");
    Frame(1);
    EXPECT_EQ(Current(), "late");

    mStates.SetState(HStrNS("next"));
    // "next" is now both a state and a trigger, and the trigger is found first, so the state is
    // not entered.
    EXPECT_EQ(fired, 2) << "entering a trigger's name calls it";
    EXPECT_EQ(Current(), "late");

    // "resetclock" during second 3 makes the row of second 0 fire again at
    // the next pre-update.
    mStates.SetState(HStrNS("again"));
    fired = 0;
    Frame(3500);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(mStates.RaiseAction(HStrNS("resetclock")));
    Frame(0);
    EXPECT_EQ(fired, 2);

    // A clock row of second 0 whose trigger resets the clock stops.
    mStates.AddTrigger(HStrNS("reset"), CStateManager::TTrigger(&reset, &TTick::Call));
    mStates.SetState(HStrNS("tick"));
    fired = 0;
    gNotices = 0;
    Frame(0);
    // The row fires, the trigger resets the clock, and the row fires once more in the same
    // pre-update. The second reset is not followed again but noticed, which keeps the frame from
    // looping forever.
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(gNotices, 1);

    // "clock" by hand matches the last second raised.
    mStates.SetState(HStrNS("wait"));
    Frame(2000);
    mStates.SetState(HStrNS("wait"));
    // Entering "wait" again forgets second 2, raised by the frame before, so "clock" has no second
    // to match and no row is taken.
    EXPECT_FALSE(mStates.RaiseAction(HStrNS("clock"))) << "no second raised since entering";
}

// ---- Frame ------------------------------------------------------------------------

TEST_F(UIStates, InputAndQueuedActionsOfAFrame)
{
    CModule& a = Add("a");
    ASSERT_TRUE(LoadText("{ .menu { .Modules [ a ] .Actions { .OK game .ANYKEY menu .LEFT side } }"
                         "  .game { .Modules [ a ] .Actions { .ANYKEY over } } .over { .Modules [ a ] }"
                         "  .side { .Actions { .ANYKEY over } } }"));
    EXPECT_EQ(Current(), "");
    EXPECT_EQ(Previous(), "");
    mStates.SetState(HStrNS("menu"));

    // A queued action that changes the state skips the frame's input and updates.
    mHost.Press(16);
    // The action waits for the next frame and is handled before any input. "LEFT" leads to side,
    // which runs no module, so a leaves and the key stays unread and unmarked.
    mStates.QueueAction(HStrNS("LEFT"));
    gLog.clear();
    Frame(10);
    EXPECT_EQ(Current(), "side");
    EXPECT_EQ(gLog, Log({"leave a"}));
    EXPECT_EQ(mHost.mKeys[0].mHandled, 0u);

    // OK enters game and is marked handled; ANYKEY then acts in game, once,
    // after the modules' updates.
    mStates.SetState(HStrNS("menu"));
    // The scripted table is not emptied by a frame. The earlier press is still in it, unhandled,
    // and would be read again.
    mHost.mKeys.clear();
    mHost.Press(16);
    mHost.Press(40);
    mHost.Press(41);
    gLog.clear();
    Frame(10);
    // Key 16 raises "OK" and moves menu to game, yet the other two keys still reach the module in
    // this frame. The three states all list a, so no leave or enter appears. The pending "ANYKEY"
    // then takes game to over, once for both keys.
    EXPECT_EQ(gLog, Log({"key a 16", "key a 40", "key a 41", "update a 7"}));
    EXPECT_EQ(mHost.mKeys[0].mHandled, 1u);
    EXPECT_EQ(Current(), "over");
    EXPECT_EQ(Previous(), "game");

    // A press taken by a module, or already handled, raises nothing.
    mStates.SetState(HStrNS("menu"));
    mHost.mKeys.clear();
    // The first press comes in already handled and the second is taken by the module. "OK" would
    // have led to game, so staying in menu shows that neither raised it.
    mHost.Press(16, true);
    a.mTakeKeys = true;
    mHost.Press(16);
    Frame(10);
    EXPECT_EQ(Current(), "menu");
    a.mTakeKeys = false;

    // A pointer press raises ANYKEY even with no module running; moves and
    // releases do not.
    mHost.mKeys.clear();
    mStates.SetState(HStrNS("side"));
    mHost.Touch(vyn::input::eMouseMove);
    mHost.Touch(vyn::input::eMouseRelease);
    Frame(10);
    EXPECT_EQ(Current(), "side");
    mHost.mMouse.clear();
    mHost.Touch(vyn::input::eMousePress);
    Frame(10);
    EXPECT_EQ(Current(), "over");
    mStates.SetState(HStrNS("game"));
    mHost.mMouse.clear();
    mHost.Touch(vyn::input::eMousePress);
    mHost.Touch(vyn::input::eMousePress);
    gLog.clear();
    Frame(10);
    EXPECT_EQ(Current(), "over");
    // The module sees the first press and leaves it, so "ANYKEY" takes game to over. The second
    // press is not delivered even though over runs the same module, but the module's update still
    // happens.
    EXPECT_EQ(gLog, Log({"mouse a 1", "update a 7"})) << "the second press is dropped after the state changed";
}

TEST_F(UIStates, WithoutAHostNothingIsShownOrRead)
{
    // A separate state machine without a host. The fixture's mHost writes to gLog, so an empty log
    // at the end shows that it was not used.
    CStateManager states(nullptr);
    states.SetResManager(mDocs.Get());
    // Calls Write directly, because LoadText would load into the fixture's own state machine. The
    // "VirtualUIs" table is accepted although there is no host to receive it.
    ASSERT_TRUE(states.Load(Write("{ .VirtualUIs { } .s { .ui @'gui/s.ui' } }")));
    EXPECT_TRUE(states.IsUILoaded()) << "nothing entered yet";
    states.SetState(HStrNS("s"));
    EXPECT_EQ(gNotices, 1) << "the UI that was not loaded is noticed";
    EXPECT_FALSE(states.IsUILoaded()) << "and known: no host showed it";
    // Both halves of a frame run with no host to give input; no event is raised and the state
    // stays.
    states.PreUpdate(0);
    states.PostUpdate(0);
    EXPECT_EQ(states.GetCurrentStateName(), HStrNS("s"));
    EXPECT_TRUE(gLog.empty()) << "nothing reached the fixture's host";
}

} // namespace state_manager_test
} // namespace
