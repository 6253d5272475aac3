// Frame overhead of the scheduler (about 50 processes) and of the task-queue
// manager (about 200 tasks), against the floor of the same work: a plain loop
// over std::function callbacks that makes the same calls with the same steps
// and keeps no more than it needs for that. The time per iteration is the
// cost of one frame; the ratio to the floor is the price of ordering and
// budget sharing.
//
// The engine clock is driven by hand (16 ms per frame), so the manager runs in
// its single-step mode exactly as in the game and results do not depend on
// how fast the machine is. The task-queue floor is a plain list that keeps
// what a queue must keep per step (order, step numbers, the done check).
#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "vyn/time/CQueueManager.h"
#include "vyn/time/CScheduler.h"
#include "vyn/time/ManualTimeSource.h"
#include "vyn/time/clock.h"

namespace {

using qor::vyn::time::CScheduler;

constexpr unsigned int kFrameMs = 16;
constexpr int kProcesses = 50;
constexpr int kTasks = 200;

// A process or task body with a side effect the compiler must keep.
struct TCounter {
    unsigned long long mSum = 0;
    unsigned int mCalls = 0;
    void Process(unsigned int step, CScheduler&)
    {
        mSum += step;
        ++mCalls;
    }
    qor::vynTask::EState Task(int step, qor::vynTask, qor::dtl::any_ptr&)
    {
        mSum += static_cast<unsigned int>(step);
        ++mCalls;
        return qor::vynTask::eRunning;
    }
};

// 20 fixed-step processes (periods 16 to 54), 20 variable-step and 10
// split-step (periods 0 to 90), priorities spread over the engine's range.
struct TShape {
    CScheduler::EProcessType mType;
    unsigned int mPeriod;
};
TShape ShapeOf(int i)
{
    const auto n = static_cast<unsigned int>(i);
    if (i < 20) return {CScheduler::eFixedStep, 16u + 2u * n};
    if (i < 40) return {CScheduler::eVariableStep, 0u};
    return {CScheduler::eSplitStep, 10u * (n - 40u)};
}

void ConnectProcesses(CScheduler& scheduler, std::vector<TCounter>& bodies)
{
    for (int i = 0; i < kProcesses; ++i) {
        const TShape shape = ShapeOf(i);
        const unsigned int priority = 0x1000u * static_cast<unsigned int>(1 + i % 5);
        scheduler.Connect(qor::dtl::bind_method<&TCounter::Process>(&bodies[static_cast<size_t>(i)]), shape.mType,
                          shape.mPeriod, priority);
    }
}

void BM_SchedulerFrame(benchmark::State& state)
{
    std::vector<TCounter> bodies(kProcesses);
    CScheduler scheduler;
    BenchRequire(scheduler.Init(), "scheduler");
    ConnectProcesses(scheduler, bodies);
    scheduler.UpdateFixedStep(0); // merge the pending records
    for (auto _ : state) scheduler.UpdateWithTime(kFrameMs);
    unsigned int calls = 0;
    for (const TCounter& b : bodies) calls += b.mCalls;
    state.counters["calls/frame"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
    scheduler.End();
}

// The floor: the same 50 bodies through std::function, called by a plain
// loop that makes the calls the scheduler makes, with the steps it gives:
// each process keeps its next due time and the time up to which it has been
// given time; a fixed-step body runs once per whole period with the period,
// a split-step one at each multiple of its period and once more with the
// rest, a variable-step one once with the time since its last run. Without
// that bookkeeping a floor would make other calls than the scheduler (every
// body once a frame, with the frame's time). Left out is what only the
// scheduler does: the runs in order of due time and priority, and changes
// that a body may make while the frame runs.
void BM_PlainCallbacksFrame(benchmark::State& state)
{
    std::vector<TCounter> bodies(kProcesses);
    CScheduler dummy;
    struct TPlainProcess {
        std::function<void(unsigned int)> mCall;
        unsigned int mPeriod;
        unsigned int mDue;      // end of the next timed run
        unsigned int mLast = 0; // given time up to here
    };
    // One list per kind, so the loop over each needs no test of the kind.
    std::vector<TPlainProcess> fixed, variable, split;
    for (int i = 0; i < kProcesses; ++i) {
        TCounter& b = bodies[static_cast<size_t>(i)];
        const auto call = [&b, &dummy](unsigned int ms) { b.Process(ms, dummy); };
        const TShape shape = ShapeOf(i);
        // Given time up to 0, as the scheduler's processes; a split-step one
        // of period 0 has no timed runs.
        const unsigned int due = shape.mPeriod != 0 ? shape.mPeriod : ~0u;
        auto& list = shape.mType == CScheduler::eFixedStep      ? fixed
                     : shape.mType == CScheduler::eVariableStep ? variable
                                                                : split;
        list.push_back({call, shape.mPeriod, due});
    }
    unsigned int now = 0;
    for (auto _ : state) {
        now += kFrameMs;
        for (TPlainProcess& p : fixed) {
            for (; p.mDue <= now; p.mDue += p.mPeriod) p.mCall(p.mPeriod);
        }
        for (TPlainProcess& p : split) {
            for (; p.mDue <= now; p.mDue += p.mPeriod) {
                p.mCall(p.mDue - p.mLast);
                p.mLast = p.mDue;
            }
            p.mCall(now - p.mLast);
            p.mLast = now;
        }
        for (TPlainProcess& p : variable) {
            p.mCall(now - p.mLast);
            p.mLast = now;
        }
        benchmark::ClobberMemory();
    }
    unsigned int calls = 0;
    for (const TCounter& b : bodies) calls += b.mCalls;
    state.counters["calls/frame"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}

void BM_QueueManagerFrame(benchmark::State& state)
{
    qor::vyn::time::CManualTimeSource clock;
    qor::vyn::time::CScopedTimeSource scope(clock);
    std::vector<TCounter> bodies(kTasks);
    qor::vynQueueManager manager;
    BenchRequire(manager.Init(1), "queue manager");
    const qor::vyn::HashString<qor::vyn::CHStrMgrNS> name("bench");
    // Half the tasks in the default queues, the rest in asynchronous queues
    // of their own, as the network and community code keep them: every task
    // is stepped once per frame.
    std::vector<qor::vynTaskQueue> queues;
    for (int q = 0; q < 6; ++q) {
        queues.push_back(manager.AddQueue(name, qor::vynTaskQueue::eAsynchronous,
                                          static_cast<qor::vynQueueManager::EPriority>(q % 3)));
    }
    for (int i = 0; i < kTasks; ++i) {
        const qor::vynTask::TDelegate step = qor::dtl::bind_method<&TCounter::Task>(&bodies[static_cast<size_t>(i)]);
        if (i % 2 == 0) {
            manager.Get()->GetDefaultQueue(static_cast<qor::vynQueueManager::EPriority>(i % 3)).AddTask(step, {}, name);
        } else {
            queues[static_cast<size_t>(i) % queues.size()].AddTask(step, {}, name);
        }
    }
    for (auto _ : state) {
        clock.AdvanceMili(kFrameMs);
        manager.Update();
    }
    unsigned int calls = 0;
    for (const TCounter& b : bodies) calls += b.mCalls;
    state.counters["steps/frame"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}

// The floor: the same 200 steps per frame, made through std::function by a
// plain loop that does what any queue must do per step and no more: the tasks
// in their order, each with its own step number, and the state each answers
// checked, so a task that is no longer running is not stepped again and
// leaves the list.
void BM_PlainTaskCallsFrame(benchmark::State& state)
{
    std::vector<TCounter> bodies(kTasks);
    qor::dtl::any_ptr data;
    struct TPlainTask {
        std::function<qor::vynTask::EState(int)> mCall;
        int mStep = 0;
        qor::vynTask::EState mState = qor::vynTask::eRunning;
    };
    std::vector<TPlainTask> tasks;
    for (TCounter& b : bodies) {
        tasks.push_back({[&b, &data](int step) { return b.Task(step, qor::vynTask(), data); }});
    }
    for (auto _ : state) {
        bool ended = false;
        for (TPlainTask& task : tasks) {
            if (task.mState != qor::vynTask::eRunning) continue;
            task.mState = task.mCall(task.mStep++);
            ended |= task.mState != qor::vynTask::eRunning;
        }
        if (ended) {
            std::erase_if(tasks, [](const TPlainTask& t) { return t.mState != qor::vynTask::eRunning; });
        }
    }
    unsigned int calls = 0;
    for (const TCounter& b : bodies) calls += b.mCalls;
    state.counters["steps/frame"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}

// Where a scheduler frame's time goes: not pairs, but the same bodies in
// shapes that each isolate one part of the work (compare time per call).
//   EndRuns     20 variable-step processes: the end-of-update runs alone.
//   TimedOneMs  10 fixed-step processes of period 16 due in the same
//               millisecond: timed runs without a walk between buckets.
//   TimedApart  the same 10, each due in a millisecond of its own, the same
//               ones every frame: the walk between buckets, predictable.
//   TimedMixed  the 20 fixed-step processes of BM_SchedulerFrame: how many
//               fall due in each millisecond changes from frame to frame.
void RunShape(benchmark::State& state, const std::vector<unsigned int>& periods, CScheduler::EProcessType type,
              bool apart)
{
    std::vector<TCounter> bodies(periods.size());
    CScheduler scheduler;
    BenchRequire(scheduler.Init(), "scheduler");
    scheduler.SetTimePaused(true);
    for (size_t i = 0; i < periods.size(); ++i) {
        const auto process = qor::dtl::bind_method<&TCounter::Process>(&bodies[i]);
        const unsigned int priority = 0x1000u * static_cast<unsigned int>(1 + i % 5);
        if (!apart) {
            scheduler.Connect(process, type, periods[i], priority);
            continue;
        }
        // Connected with period 1 at millisecond i, then lengthened: due at i + period.
        const unsigned int id = scheduler.Connect(process, type, 1, priority);
        scheduler.UpdateFixedStep(0);
        scheduler.ChangePeriod(id, periods[i]);
        scheduler.UpdateFixedStep(1);
    }
    scheduler.UpdateFixedStep(0);
    std::vector<unsigned int> before;
    for (const TCounter& b : bodies) before.push_back(b.mCalls);
    for (auto _ : state) scheduler.UpdateWithTime(kFrameMs);
    unsigned int calls = 0;
    for (size_t i = 0; i < bodies.size(); ++i) calls += bodies[i].mCalls - before[i];
    state.counters["calls/frame"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
    scheduler.End();
}

void BM_SchedulerShape_EndRuns(benchmark::State& state)
{
    RunShape(state, std::vector<unsigned int>(20, 0u), CScheduler::eVariableStep, false);
}
void BM_SchedulerShape_TimedOneMs(benchmark::State& state)
{
    RunShape(state, std::vector<unsigned int>(10, kFrameMs), CScheduler::eFixedStep, false);
}
void BM_SchedulerShape_TimedApart(benchmark::State& state)
{
    RunShape(state, std::vector<unsigned int>(10, kFrameMs), CScheduler::eFixedStep, true);
}
void BM_SchedulerShape_TimedMixed(benchmark::State& state)
{
    std::vector<unsigned int> periods;
    for (unsigned int i = 0; i < 20; ++i) periods.push_back(16u + 2u * i);
    RunShape(state, periods, CScheduler::eFixedStep, false);
}

} // namespace

BENCHMARK(BM_SchedulerFrame);
BENCHMARK(BM_PlainCallbacksFrame);
BENCHMARK(BM_SchedulerShape_EndRuns);
BENCHMARK(BM_SchedulerShape_TimedOneMs);
BENCHMARK(BM_SchedulerShape_TimedApart);
BENCHMARK(BM_SchedulerShape_TimedMixed);
BENCHMARK(BM_QueueManagerFrame);
BENCHMARK(BM_PlainTaskCallsFrame);

BENCHMARK_MAIN();
