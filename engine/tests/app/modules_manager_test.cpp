// The game-module manager: ids, enabling and disabling, the logic step's
// process and the order modules are stepped in, removal, lookups, input
// fan-out and end.
#include "gamestate_fixture.h"

namespace gstest {
namespace {

using qor::CGameModuleManager;
using qor::vyn::input::TAccelerometerEvent;
using qor::vyn::input::TInputEvent;
using qor::vyn::input::TKeyboardEvent;
using qor::vyn::input::TMouseEvent;

// Drives a game-module manager through its life and checks the calls its modules receive. Modules
// enter a table when added, take part in stepping and input once enabled, and go back to their
// remover when removed. The manager owns one scheduler process that steps the enabled modules, so
// the tests either let time pass with Run or call StepModules directly. The modules note their
// calls in the shared mLog, which many tests clear after the set-up so that a comparison covers
// one action. Init has to succeed before a test body starts.
class ModuleManagerTest : public CModuleTest {
protected:
    void SetUp() override
    {
        CModuleTest::SetUp();
        ASSERT_TRUE(mManager.Init(Engine(), &mScheduler));
    }
};

// A refused Init must leave the manager unstarted, with neither a scheduler nor a process. A
// successful one registers a fixed-step process with a period of 50 ms.
TEST_F(ModuleManagerTest, InitNeedsEngineAndScheduler)
{
    CGameModuleManager manager;
    EXPECT_FALSE(manager.Init(nullptr, &mScheduler));
    EXPECT_FALSE(manager.Init(Engine(), nullptr));
    EXPECT_EQ(manager.GetScheduler(), nullptr);
    EXPECT_EQ(manager.GetProcessId(), CScheduler::kNoProcess);

    const auto* own = mScheduler.GetInfo(mManager.GetProcessId());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->mType, CScheduler::eFixedStep);
    EXPECT_EQ(own->mPeriod, 50u);
    EXPECT_EQ(own->mPriority, 0x3000u);

    // Started again: one own process, not two.
    const unsigned int first = mManager.GetProcessId();
    ASSERT_TRUE(mManager.Init(Engine(), &mScheduler));
    EXPECT_NE(mManager.GetProcessId(), first);
    // The old process has to be gone from the scheduler, or the modules would be stepped twice per
    // period.
    EXPECT_EQ(mScheduler.GetInfo(first), nullptr);
}

// An id is the position in the table, counted from 0. A null module gets kInvalidId and takes no
// entry, so the count stays at 3.
TEST_F(ModuleManagerTest, AddedModulesGetIdsInOrderAndStayDisabled)
{
    CTestModule* a = Module("A");
    EXPECT_EQ(mManager.AddGameModule(a), 0);
    EXPECT_EQ(mManager.AddGameModule(Module("B")), 1);
    EXPECT_EQ(mManager.AddGameModule(Module("C")), 2);
    EXPECT_EQ(mManager.AddGameModule(nullptr), CGameModuleManager::kInvalidId);
    EXPECT_EQ(mManager.GetEntryCount(), 3u);
    EXPECT_EQ(mManager.GetModuleState(0), CGameModuleManager::eDisabled);
    EXPECT_EQ(a->mEnters, 0);
    // 200 ms covers four periods, enough to show that a disabled module is not stepped.
    Run(200);
    EXPECT_EQ(a->mUpdates, 0);
}

TEST_F(ModuleManagerTest, EnabledModuleRunsAsOneProcessUntilDisabled)
{
    CTestModule* a = Module("A");
    const int id = mManager.AddGameModule(a);
    mManager.EnableModule(id);
    // Enabling an enabled module does nothing; a second entry in the stepping order would double
    // the updates counted below.
    mManager.EnableModule(id);
    EXPECT_EQ(a->mEnters, 1);
    EXPECT_EQ(mManager.GetModuleState(id), CGameModuleManager::eEnabled);

    Run(500);
    EXPECT_EQ(a->mUpdates, 10); // one process: 500 ms in periods of 50
    EXPECT_EQ(a->mElapsed, 500u);

    EXPECT_TRUE(mManager.DisableModule(id));
    // The result tells whether the call changed anything, so the second disable returns false and
    // the module leaves just once.
    EXPECT_FALSE(mManager.DisableModule(id));
    EXPECT_EQ(a->mLeaves, 1);
    Run(500);
    EXPECT_EQ(a->mUpdates, 10);
    EXPECT_EQ(mLog, (TLog{"A:enter", "A:leave"}));
}

TEST_F(ModuleManagerTest, InvalidIdsChangeNothing)
{
    mManager.AddGameModule(Module("A"));
    // With one module in the table, 1 is the first position past its end. The state of an id
    // without an entry is reported as -1.
    for (int id : {-1, 1, 7, CGameModuleManager::kInvalidId}) {
        mManager.EnableModule(id);
        EXPECT_FALSE(mManager.DisableModule(id)) << id;
        mManager.RemoveGameModule(id);
        EXPECT_EQ(mManager.GetGameModule(id), nullptr) << id;
        EXPECT_EQ(mManager.GetModuleState(id), -1) << id;
    }
    EXPECT_TRUE(mLog.empty());
    EXPECT_EQ(mManager.GetModuleState(0), CGameModuleManager::eDisabled);
}

TEST_F(ModuleManagerTest, LookupsFindTheFirstLiveEntry)
{
    CTestModule* first = Module("Menu");
    auto* other = qor::vyn::mem::New<COtherModule>();
    mManager.AddGameModule(first);
    mManager.AddGameModule(Module("menu")); // same interned name, letter case aside
    mManager.AddGameModule(other);

    EXPECT_EQ(mManager.GetGameModuleIDFromName("MENU"), 0);
    EXPECT_EQ(mManager.GetGameModuleIDFromName("Nothing"), CGameModuleManager::kInvalidId);
    EXPECT_EQ(mManager.GetGameModuleIDFromType(COtherModule::GetClassType()), 2);
    EXPECT_EQ(mManager.GetGameModuleIDFromType(CTestModule::GetClassType()), 0);
    EXPECT_EQ(mManager.GetGameModuleIDFromPtr(other), 2);
    EXPECT_EQ(mManager.GetGameModule(2), other);

    // The first entry removed: lookups skip it at once.
    mManager.RemoveGameModule(0);
    // No update has run since the removal, so entry 0 still holds its place and the second module
    // keeps id 1.
    EXPECT_EQ(mManager.GetGameModuleIDFromName("Menu"), 1);
    EXPECT_EQ(mManager.GetGameModuleIDFromType(CTestModule::GetClassType()), 1);
    EXPECT_EQ(mManager.GetGameModuleIDFromPtr(first), CGameModuleManager::kInvalidId);
    qor::vyn::mem::Delete(first); // whoever removes a module disposes of it
}

// Removal has two stages. The entry is marked at once, which keeps the ids of later modules steady
// for now, and it leaves the table at the manager's next own update. After that C moves from id 2
// to id 1, so an id kept across an update can go stale once something was removed.
TEST_F(ModuleManagerTest, RemovedEntryLeavesAtTheNextOwnUpdate)
{
    CTestModule* b = Module("B");
    mManager.AddGameModule(Module("A"));
    mManager.AddGameModule(b);
    CTestModule* c = Module("C");
    mManager.AddGameModule(c);
    mManager.EnableModule(1);

    mManager.RemoveGameModule(1);
    EXPECT_EQ(mLog, (TLog{"B:enter", "B:leave"})); // disabled first
    EXPECT_EQ(mManager.GetModuleState(1), CGameModuleManager::eRemoved);
    mManager.EnableModule(1); // a removed entry never runs again
    EXPECT_EQ(b->mEnters, 1);
    EXPECT_EQ(mManager.GetGameModuleIDFromPtr(c), 2);

    // One period of 50 ms gives the manager the single update it needs to drop the entry.
    Run(50);
    EXPECT_EQ(mManager.GetEntryCount(), 2u);
    EXPECT_EQ(mManager.GetGameModuleIDFromPtr(c), 1);
    EXPECT_EQ(b->mUpdates, 0);
    // Dropping the entry does not destroy the module, so the test deletes B itself.
    EXPECT_EQ(CTestModule::sDestroyed, 0);
    qor::vyn::mem::Delete(b);
}

TEST_F(ModuleManagerTest, PeriodAndPriorityReachEveryEnabledModule)
{
    CTestModule* a = Module("A");
    CTestModule* b = Module("B");
    mManager.EnableModule(mManager.AddGameModule(a));
    const int idB = mManager.AddGameModule(b);
    const unsigned int ownId = mManager.GetProcessId();

    // Zero and negative periods are refused, and 50 is already the current value, so the period
    // stays at 50 in all three cases.
    for (int bad : {0, -5, 50}) {
        mManager.SetUpdatePeriod(bad);
        EXPECT_EQ(mManager.GetUpdatePeriod(), 50u) << bad;
    }
    mManager.SetUpdatePeriod(100);
    mManager.SetUpdatePriority(0x4000);
    // Looked up under the id taken before the change: the process is adjusted in place and keeps
    // its id.
    EXPECT_EQ(mScheduler.GetInfo(ownId)->mPeriod, 100u);
    EXPECT_EQ(mScheduler.GetInfo(ownId)->mPriority, 0x4000u);

    // A module enabled later is stepped with the manager's current period too.
    mManager.EnableModule(idB);
    // 400 ms in periods of 100 make four steps. They are numbered from 0, so the last one carries
    // the number 3.
    Run(400);
    for (CTestModule* m : {a, b}) {
        EXPECT_EQ(m->mUpdates, 4) << m->GetName().c_str();
        EXPECT_EQ(m->mElapsed, 400u) << m->GetName().c_str();
        EXPECT_EQ(m->mLastStep.mStepMs, 100u) << m->GetName().c_str();
        EXPECT_EQ(m->mLastStep.mStepNumber, 3u) << m->GetName().c_str();
    }
}

// The stepping order is kept apart from the table: ids 0, 1 and 2 are A, B and C, but enabling 2,
// 0, 1 steps C, A, B. StepModules is called directly, so one call is exactly one step.
TEST_F(ModuleManagerTest, ModulesAreSteppedInTheOrderTheyWereEnabled)
{
    CTestModule* a = Module("A");
    CTestModule* b = Module("B");
    CTestModule* c = Module("C");
    CTestModule* late = Module("Late");
    for (CTestModule* m : {a, b, c, late}) {
        mManager.AddGameModule(m);
        m->mOnUpdate = [m] { m->Note("update"); };
    }
    const qor::TStepRecord step = qor::MakeStepRecord(50);
    mManager.EnableModule(2);
    mManager.EnableModule(0);
    mManager.EnableModule(1);
    mLog.clear();
    mManager.StepModules(step);
    EXPECT_EQ(mLog, (TLog{"C:update", "A:update", "B:update"}));

    // Enabled again: last in the order.
    EXPECT_TRUE(mManager.DisableModule(2));
    mManager.EnableModule(2);
    mLog.clear();
    mManager.StepModules(step);
    EXPECT_EQ(mLog, (TLog{"A:update", "B:update", "C:update"}));

    // Changes made during a step: a module disabled is not stepped, one
    // enabled (or disabled and enabled again) waits for the next step.
    a->mOnUpdate = [&] {
        a->Note("update");
        (void)mManager.DisableModule(1);
        (void)mManager.DisableModule(2);
        // C ends up enabled again within the same step but is not updated in it. Being disabled
        // cost it its place, and its new one at the end counts from the next step.
        mManager.EnableModule(2);
        mManager.EnableModule(3);
    };
    mLog.clear();
    mManager.StepModules(step);
    EXPECT_EQ(mLog, (TLog{"A:update", "B:leave", "C:leave", "C:enter", "Late:enter"}));
    // Without this A would disable and enable the others again on the next step. A stays enabled
    // and is still stepped, but it notes nothing, so it is absent from the next log.
    a->mOnUpdate = nullptr;
    mLog.clear();
    mManager.StepModules(step);
    EXPECT_EQ(mLog, (TLog{"C:update", "Late:update"}));
}

// A handed-in logic step takes the place of the manager's own stepping. The process then just
// passes on the step record, and the modules are updated only if the handed step sees to it.
TEST_F(ModuleManagerTest, TheProcessRunsTheLogicStepItIsHanded)
{
    CTestModule* a = Module("A");
    mManager.EnableModule(mManager.AddGameModule(a));
    // Collects the step records. The delegate points at this local object, so it has to live as
    // long as the delegate is set.
    struct CSteps {
        std::vector<qor::TStepRecord> mTaken;
        void Take(const qor::TStepRecord& step) { mTaken.push_back(step); }
    } taken;
    const std::vector<qor::TStepRecord>& steps = taken.mTaken;
    mManager.SetLogicStep(qor::CGameModuleManager::TLogicStep(&taken, &CSteps::Take));
    Run(100);
    ASSERT_EQ(steps.size(), 2u);
    // 100 ms give two steps; the second has number 1 and starts at 1 x 50 = 50 ms.
    EXPECT_EQ(steps[1].mStepMs, 50u);
    EXPECT_EQ(steps[1].mStepNumber, 1u);
    EXPECT_EQ(steps[1].mStartMs, 50u);
    EXPECT_EQ(a->mUpdates, 0) << "the handed step decides what is stepped";

    // An empty delegate brings back the manager's own stepping, so the next 50 ms update the
    // module once.
    mManager.SetLogicStep({});
    Run(50);
    EXPECT_EQ(a->mUpdates, 1);
}

// Pairs an event with the word a module notes when its handler for that event runs: "key" shows up
// in the log as "A:key".
struct TFanOutCase {
    const char* name;
    TInputEvent event;
    const char* handler; // what a module sees, null: none
};

// Modules are asked in table order until one takes the event. All three would take it here, so a
// log with A alone shows both that the disabled one is passed over and that B is not asked after
// A.
TEST_F(ModuleManagerTest, EventsGoToTheFirstEnabledModuleThatTakesThem)
{
    const TFanOutCase cases[] = {
        {"key", TInputEvent(TKeyboardEvent()), "key"},
        {"touch", TInputEvent(TMouseEvent()), "mouse"},
        {"tilt", TInputEvent(TAccelerometerEvent()), "accel"},
    };
    CTestModule* off = Module("Off");
    CTestModule* a = Module("A");
    CTestModule* b = Module("B");
    off->mTake = true;
    a->mTake = true;
    b->mTake = true;
    mManager.AddGameModule(off); // disabled: never offered anything
    mManager.EnableModule(mManager.AddGameModule(a));
    mManager.EnableModule(mManager.AddGameModule(b));
    mLog.clear();

    for (const TFanOutCase& c : cases) {
        mLog.clear();
        EXPECT_TRUE(mManager.OnInputEvent(c.event)) << c.name;
        EXPECT_EQ(mLog, (TLog{std::string("A:") + c.handler})) << c.name;
    }

    // Nobody takes it: every enabled module is asked, in table order.
    a->mTake = false;
    b->mTake = false;
    mLog.clear();
    EXPECT_FALSE(mManager.OnInputEvent(TInputEvent(TMouseEvent())));
    EXPECT_EQ(mLog, (TLog{"A:mouse", "B:mouse"}));

    // An event of no known type reaches no module.
    TInputEvent unknown;
    unknown.mHeader.mType = 4;
    mLog.clear();
    // A and B are enabled and note even an event they decline, so the empty log shows that they
    // were not asked at all.
    EXPECT_FALSE(mManager.OnInputEvent(unknown));
    EXPECT_TRUE(mLog.empty());
}

TEST_F(ModuleManagerTest, NoEnabledModuleTakesNothing)
{
    mManager.AddGameModule(Module("A"));
    EXPECT_FALSE(mManager.OnInputEvent(TInputEvent(TMouseEvent())));
    EXPECT_TRUE(mLog.empty());
}

// The table grows while the fan-out walks it. The walk has to notice the new entry, so it cannot
// rely on a length or position in memory taken before the handlers run.
TEST_F(ModuleManagerTest, ModuleAddedDuringFanOutIsOfferedTheSameEvent)
{
    CTestModule* a = Module("A");
    mManager.EnableModule(mManager.AddGameModule(a));
    mLog.clear();
    a->mOnMouse = [&] {
        a->mOnMouse = nullptr;
        CTestModule* late = Module("Late");
        late->mTake = true;
        const int id = mManager.AddGameModule(late);
        mManager.EnableModule(id);
    };
    EXPECT_TRUE(mManager.OnInputEvent(TInputEvent(TMouseEvent())));
    EXPECT_EQ(mLog, (TLog{"A:mouse", "Late:enter", "Late:mouse"}));
}

TEST_F(ModuleManagerTest, EndLeavesEnabledModulesThenDestroysTheRest)
{
    mManager.EnableModule(mManager.AddGameModule(Module("A")));
    mManager.AddGameModule(Module("B"));
    mManager.EnableModule(mManager.AddGameModule(Module("C")));
    CTestModule* removed = Module("R");
    // R is removed but no update follows, so its entry is still in the table when End runs. End
    // must pass it over, as the module belongs to its remover again.
    mManager.RemoveGameModule(mManager.AddGameModule(removed));
    mLog.clear();

    mManager.End();
    EXPECT_EQ(mLog, (TLog{"A:leave", "C:leave"}));
    // A, B and C are destroyed. B was never enabled, so it is destroyed without a leave call.
    EXPECT_EQ(CTestModule::sDestroyed, 3);
    EXPECT_EQ(mManager.GetEntryCount(), 0u);
    EXPECT_EQ(mManager.GetScheduler(), nullptr);

    // A second End finds an empty table and destroys nothing more.
    mManager.End();
    EXPECT_EQ(CTestModule::sDestroyed, 3);

    // The removed module went back to its remover and is still whole.
    EXPECT_EQ(removed->GetName(), Name("R"));
    qor::vyn::mem::Delete(removed);
    EXPECT_EQ(CTestModule::sDestroyed, 4);
}

// The module already counts as enabled while its enter call runs, or the disable inside it would
// have no effect and "A:leave" would be missing. EnableModule must not mark it enabled again once
// that call returns.
TEST_F(ModuleManagerTest, ModuleMayDisableItselfWhileEntering)
{
    CTestModule* a = Module("A");
    const int id = mManager.AddGameModule(a);
    a->mOnEnter = [&] { (void)mManager.DisableModule(id); };
    mManager.EnableModule(id);
    EXPECT_EQ(mManager.GetModuleState(id), CGameModuleManager::eDisabled);
    Run(200);
    EXPECT_EQ(a->mUpdates, 0);
    EXPECT_EQ(mLog, (TLog{"A:enter", "A:leave"}));
}

} // namespace
} // namespace gstest
