// The runtime core's start-up, per-frame update and shut-down: the order in
// which registries and services come and go, restarts, and the frame of the
// task-queue manager under the engine clock.
#include "vyn/vyn.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sal/net/CNetReachability.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/Expose.h"
#include "vyn/bindings/bindings.h"
#include "vyn/bindings/bindings_api.h"
#include "vyn/DebugStart.h"
#include "vyn/net/vynNet.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/stats.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/time/CQueueManager.h"
#include "vyn/time/ManualTimeSource.h"

using qor::vynQueueManager;
using qor::vynTask;
using qor::vyn::CApplicationBase;
using qor::vyn::time::CManualTimeSource;
using qor::vyn::time::CScopedTimeSource;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
using Log = std::vector<std::string>;

namespace {

// What exists right now, one letter each: P property registry, S statistics,
// B bindings registry, A the runtime API published, Q default task-queue
// manager. A service sees the letters of everything started before it.
std::string RuntimeState()
{
    std::string s;
    if (qor::CPropDef::mHolder) s += 'P';
    if (qor::vyn::sStatManager) s += 'S';
    if (qor::vyn::sBindManager) s += 'B';
    if (qor::vynExpose::sExposeManager) {
        for (const qor::TAttachedInstance& a : qor::vynExpose::sExposeManager->mAttached)
            if (a.mObj == qor::vyn::GetAPIBindedObj()) s += 'A';
    }
    if (vynQueueManager::GetDefault().IsOk()) s += 'Q';
    return s;
}

// A recurring task as the net layer and the debug services keep one: it wants
// a step every frame until its owner takes it out.
struct TTicker {
    std::string name;
    Log* log;
    vynTask task;

    vynTask::EState Step(int step, vynTask, qor::dtl::any_ptr&)
    {
        log->push_back(name + std::to_string(step));
        return vynTask::eRunning;
    }
    bool Start(vynQueueManager::EPriority priority)
    {
        task = vynQueueManager::DefaultAsyncQueueAddTask(priority, vynTask::TDelegate(this, &TTicker::Step),
                                                         qor::dtl::any_ptr(), Name(name.c_str()));
        return task.IsOk();
    }
    void Stop()
    {
        if (task.IsOk()) vynQueueManager::DefaultAsyncQueueRemoveTask(task);
        task = vynTask();
    }
};

// Stand-ins for the three services: they log each call with the state of the
// runtime at that moment, and keep a recurring task like the real ones do.
struct TNetLayer final : qor::vyn::net::INetLayer {
    Log* log;
    bool canStart = true;
    TTicker ticker{"net", nullptr, {}};
    bool Init() override
    {
        log->push_back("net.Init " + RuntimeState());
        if (!canStart) return false;
        ticker.log = log;
        return ticker.Start(vynQueueManager::eNormal);
    }
    void End() override
    {
        log->push_back("net.End " + RuntimeState());
        ticker.Stop();
    }
};

struct TReachability final : qor::sal::INetReachabilityWatch {
    Log* log;
    void Start() override { log->push_back("reach.Start " + RuntimeState()); }
    void Stop() override { log->push_back("reach.Stop " + RuntimeState()); }
};

struct TDebugServices final : qor::vyn::dbg::IDebugServices {
    Log* log;
    CApplicationBase* application = nullptr;
    int Init(CApplicationBase* app) override
    {
        log->push_back("dbg.Init " + RuntimeState());
        application = app;
        return 0;
    }
    void End() override { log->push_back("dbg.End " + RuntimeState()); }
};

// The application base is only handed on to the debug services; any address
// stands for it here.
unsigned char sApplicationMarker;
CApplicationBase* const kApplication = reinterpret_cast<CApplicationBase*>(&sApplicationMarker);

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        ASSERT_FALSE(qor::vyn::IsRunning()) << "a runtime leaked from another test";
        ASSERT_EQ(qor::CPropDef::mHolder, nullptr) << "a property registry leaked from another test";
        mClockScope = std::make_unique<CScopedTimeSource>(mClock);
        mNet.log = mReach.log = mDbg.log = &mLog;
        mOldNet = qor::vyn::net::SetNetLayer(&mNet);
        mOldReach = qor::sal::CNetReachability::SetWatch(&mReach);
        mOldDbg = qor::vyn::dbg::SetDebugServices(&mDbg);
    }
    void TearDown() override
    {
        qor::vyn::End();
        EXPECT_TRUE(qor::vyn::net::SetNetLayer(mOldNet));
        qor::sal::CNetReachability::SetWatch(mOldReach);
        EXPECT_TRUE(qor::vyn::dbg::SetDebugServices(mOldDbg));
        mClockScope.reset();
    }

    Log mLog;
    TNetLayer mNet;
    TReachability mReach;
    TDebugServices mDbg;
    CManualTimeSource mClock;
    std::unique_ptr<CScopedTimeSource> mClockScope;
    qor::vyn::net::INetLayer* mOldNet = nullptr;
    qor::sal::INetReachabilityWatch* mOldReach = nullptr;
    qor::vyn::dbg::IDebugServices* mOldDbg = nullptr;
};

TEST_F(RuntimeTest, StartsTheServicesAfterTheRegistriesAndTheDefaultManager)
{
    ASSERT_TRUE(qor::vyn::Init(kApplication));

    EXPECT_EQ(mLog, (Log{"net.Init PSBAQ", "reach.Start PSBAQ", "dbg.Init PSBAQ"}));
    EXPECT_EQ(mDbg.application, kApplication);
    EXPECT_TRUE(qor::vyn::IsRunning());
    EXPECT_TRUE(mNet.ticker.task.IsOk()) << "the net layer could not add its task to the default queue";

    // The runtime's manager is the default one, with its 1 ms budget and a
    // default queue at every priority.
    const vynQueueManager& manager = vynQueueManager::GetDefault();
    ASSERT_TRUE(manager.IsOk());
    EXPECT_EQ(manager.Get()->GetBudget(), 1);
    for (auto priority : {vynQueueManager::eHigh, vynQueueManager::eNormal, vynQueueManager::eIdle}) {
        TTicker t{"t", &mLog, {}};
        EXPECT_TRUE(t.Start(priority)) << "priority " << priority;
        t.Stop();
    }
}

TEST_F(RuntimeTest, StopsTheServicesFirstAndLeavesNothingBehind)
{
    ASSERT_TRUE(qor::vyn::Init(kApplication));
    mLog.clear();

    qor::vyn::End();

    // The services go in reverse order while everything they use still exists.
    EXPECT_EQ(mLog, (Log{"dbg.End PSBAQ", "reach.Stop PSBAQ", "net.End PSBAQ"}));
    EXPECT_FALSE(qor::vyn::IsRunning());
    EXPECT_EQ(qor::CPropDef::mHolder, nullptr);
    EXPECT_EQ(qor::vyn::sStatManager, nullptr);
    EXPECT_EQ(qor::vyn::sBindManager, nullptr);
    EXPECT_EQ(qor::vynExpose::sExposeManager, nullptr);
    EXPECT_FALSE(vynQueueManager::GetDefault().IsOk());
    EXPECT_FALSE(vynQueueManager::DefaultAsyncQueueAddTask(vynQueueManager::eNormal, vynTask::TDelegate(),
                                                           qor::dtl::any_ptr(), Name("late"))
                     .IsOk());
}

TEST_F(RuntimeTest, StartsWithoutTheNetwork)
{
    mNet.canStart = false;

    EXPECT_TRUE(qor::vyn::Init(kApplication));

    EXPECT_EQ(mLog, (Log{"net.Init PSBAQ", "reach.Start PSBAQ", "dbg.Init PSBAQ"}));
    EXPECT_TRUE(qor::vyn::IsRunning());
}

TEST_F(RuntimeTest, ASecondInitKeepsTheRunningRuntime)
{
    ASSERT_TRUE(qor::vyn::Init(kApplication));
    qor::CPropHolder* const registry = qor::CPropDef::mHolder;
    qor::vyn::CStatManager* const stats = qor::vyn::sStatManager;
    qor::vyn::CQueueManager* const manager = vynQueueManager::GetDefault().Get();

    EXPECT_TRUE(qor::vyn::Init(nullptr));

    // Nothing was started a second time: no leaked registries, no doubled
    // default queues, services called once.
    EXPECT_EQ(mLog.size(), 3u);
    EXPECT_EQ(qor::CPropDef::mHolder, registry);
    EXPECT_EQ(qor::vyn::sStatManager, stats);
    EXPECT_EQ(vynQueueManager::GetDefault().Get(), manager);
    EXPECT_EQ(manager->GetPriorityInfo(vynQueueManager::eHigh).mQueues.size(), 1u);
    EXPECT_EQ(qor::vynExpose::GetAttachedCount(), 2u) << "the runtime's objects were published twice";
    EXPECT_EQ(mDbg.application, kApplication);
}

TEST_F(RuntimeTest, EndOnlyStopsWhatInitStarted)
{
    qor::vyn::End();
    EXPECT_TRUE(mLog.empty()) << "services stopped that never started";

    ASSERT_TRUE(qor::vyn::Init(kApplication));
    qor::vyn::End();
    qor::vyn::End();
    EXPECT_EQ(mLog.size(), 6u);

    // A stopped runtime starts again from scratch.
    mLog.clear();
    ASSERT_TRUE(qor::vyn::Init(kApplication));
    EXPECT_EQ(mLog, (Log{"net.Init PSBAQ", "reach.Start PSBAQ", "dbg.Init PSBAQ"}));
    EXPECT_EQ(qor::vynExpose::GetAttachedCount(), 2u);
}

TEST_F(RuntimeTest, DoesNotStartOverARegistryItDidNotCreate)
{
    ASSERT_TRUE(qor::CPropHolder::StartGlobal());
    qor::CPropHolder* const foreign = qor::CPropDef::mHolder;

    EXPECT_FALSE(qor::vyn::Init(kApplication));

    EXPECT_FALSE(qor::vyn::IsRunning());
    EXPECT_TRUE(mLog.empty());
    EXPECT_EQ(qor::vyn::sStatManager, nullptr);
    EXPECT_FALSE(vynQueueManager::GetDefault().IsOk());
    qor::vyn::End();
    EXPECT_EQ(qor::CPropDef::mHolder, foreign) << "End destroyed a registry the runtime does not own";
    qor::CPropHolder::EndGlobal();
}

TEST_F(RuntimeTest, RunsWithTheDoNothingServices)
{
    EXPECT_TRUE(qor::vyn::net::SetNetLayer(nullptr));
    qor::sal::CNetReachability::SetWatch(nullptr);
    EXPECT_TRUE(qor::vyn::dbg::SetDebugServices(nullptr));

    ASSERT_TRUE(qor::vyn::Init(nullptr));
    qor::vyn::Update();
    qor::vyn::End();
    EXPECT_FALSE(qor::vyn::IsRunning());
    EXPECT_TRUE(mLog.empty());
}

// ---- the frame ----

TEST_F(RuntimeTest, AFrameStepsEveryRunningQueueOnceInPriorityOrder)
{
    ASSERT_TRUE(qor::vyn::Init(kApplication));
    mNet.ticker.Stop();
    mLog.clear();
    TTicker idle{"I", &mLog, {}}, normal{"N", &mLog, {}}, high{"H", &mLog, {}};
    ASSERT_TRUE(idle.Start(vynQueueManager::eIdle));
    ASSERT_TRUE(normal.Start(vynQueueManager::eNormal));
    ASSERT_TRUE(high.Start(vynQueueManager::eHigh));

    // A 60 Hz frame spends far more than the 1 ms budget outside the manager.
    mClock.AdvanceMili(16);
    qor::vyn::Update();
    mClock.AdvanceMili(16);
    qor::vyn::Update();

    EXPECT_EQ(mLog, (Log{"H0", "N0", "I0", "H1", "N1", "I1"}));
}

TEST_F(RuntimeTest, TheBudgetIsOneMillisecond)
{
    ASSERT_TRUE(qor::vyn::Init(kApplication));
    mNet.ticker.Stop();
    mLog.clear();
    // Every step takes 1 ms of engine time.
    struct TSlowTicker : TTicker {
        CManualTimeSource* clock;
        vynTask::EState Step(int step, vynTask task, qor::dtl::any_ptr& data)
        {
            clock->AdvanceMili(1);
            return TTicker::Step(step, task, data);
        }
        bool Start(vynQueueManager::EPriority priority)
        {
            task = vynQueueManager::DefaultAsyncQueueAddTask(priority, vynTask::TDelegate(this, &TSlowTicker::Step),
                                                             qor::dtl::any_ptr(), Name(name.c_str()));
            return task.IsOk();
        }
    };
    TSlowTicker high, normal, idle;
    high.name = "H", normal.name = "N", idle.name = "I";
    for (TSlowTicker* t : {&high, &normal, &idle}) t->log = &mLog, t->clock = &mClock;
    ASSERT_TRUE(high.Start(vynQueueManager::eHigh));
    ASSERT_TRUE(normal.Start(vynQueueManager::eNormal));
    ASSERT_TRUE(idle.Start(vynQueueManager::eIdle));

    // No time outside the manager: the frame's 1 ms goes to High's first
    // step, and nothing is left for the other priorities.
    qor::vyn::Update();
    EXPECT_EQ(mLog, (Log{"H0"}));

    // 5 ms outside: the budget is used up, every queue gets one step.
    mLog.clear();
    mClock.AdvanceMili(5);
    qor::vyn::Update();
    EXPECT_EQ(mLog, (Log{"H1", "N0", "I0"}));
    high.Stop(), normal.Stop(), idle.Stop();
}

TEST_F(RuntimeTest, UpdateDoesNothingWhileStopped)
{
    qor::vyn::Update();
    EXPECT_TRUE(mLog.empty());

    ASSERT_TRUE(qor::vyn::Init(kApplication));
    mNet.ticker.Stop();
    TTicker ticker{"T", &mLog, {}};
    ASSERT_TRUE(ticker.Start(vynQueueManager::eNormal));
    qor::vyn::End();
    mLog.clear();

    mClock.AdvanceMili(16);
    qor::vyn::Update();
    EXPECT_TRUE(mLog.empty()) << "a task stepped after the runtime ended";
    EXPECT_EQ(ticker.task.GetState(), vynTask::eFinished);
}

} // namespace
