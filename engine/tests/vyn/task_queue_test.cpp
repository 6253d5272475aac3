// Tasks and task queues: stepping, removal, final states, progress.
#include "vyn/time/CQueueTask.h"
#include "NoticeRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vyn/Notify.h"
#include "vyn/time/ManualTimeSource.h"
#include "vyn/time/clock.h"

namespace {
namespace task_queue_test {

using qor::vynTask;
using qor::vynTaskQueue;
using qor::dtl::any_ptr;
using qor::vyn::CTaskQueue;
using qor::vyn::time::CManualTimeSource;
using qor::vyn::time::CScopedTimeSource;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
using EState = vynTask::EState;

using TNotices = qortest::CNoticeRecorder;

// The scripts below read as sequences of these: {R, R, F} keeps a task running for two steps and
// ends it on the third. The model near the end also relies on R being the lowest and E the highest
// of the four values.
constexpr EState R = vynTask::eRunning;
constexpr EState P = vynTask::ePaused;
constexpr EState F = vynTask::eFinished;
constexpr EState E = vynTask::eError;

// A task body: logs "<name><step>" for each call, runs an optional action,
// then returns the state its script gives for that step (the last entry
// repeats). Its own delegate identity is the object.
struct TBody {
    std::string name;
    // Points at the fixture's mLog and is not owned, so a body may only be stepped while the
    // fixture lives.
    std::vector<std::string>* log;
    // Must hold at least one entry, since Step falls back to the last one. The default {R} never
    // ends by itself.
    std::vector<EState> script{R};
    // Runs after the step is logged and before the answer is picked. It gets the handle and the
    // data by reference, so it can replace the data for later steps.
    std::function<void(int, vynTask&, any_ptr&)> action;

    EState Step(int step, vynTask task, any_ptr& data)
    {
        log->push_back(name + std::to_string(step));
        if (action) action(step, task, data);
        // With {R, F}, step 0 gives R, step 1 gives F, and a step 5 would still give script[1],
        // which is F.
        const size_t i = static_cast<size_t>(step) < script.size() ? static_cast<size_t>(step) : script.size() - 1;
        return script[i];
    }
    // The delegate keeps the address of this body, so the body must neither move nor go away while
    // a task may still step it.
    vynTask::TDelegate Delegate() { return vynTask::TDelegate(this, &TBody::Step); }
};

class TaskQueueTest : public ::testing::Test {
protected:
    // Runs after the members are built, so the clock is read with mScope already in place. The
    // value itself is not needed.
    void SetUp() override { qor::vyn::time::GetCurrentMili(); }

    vynTaskQueue MakeQueue(vynTaskQueue::EType type, const char* name = "Q")
    {
        return vynTaskQueue(qor::dtl::NewRefCounted<CTaskQueue>(Name(name), type));
    }
    // Each body is allocated on its own, so the reference returned, and the address its delegate
    // keeps, stay valid when mBodies grows. Clearing mBodies is fine only once no queue will step
    // those bodies again.
    TBody& Body(const std::string& name, std::vector<EState> script = {R})
    {
        mBodies.push_back(std::make_unique<TBody>(TBody{name, &mLog, std::move(script), {}}));
        return *mBodies.back();
    }
    // The body's name becomes the task's name too, which is how the failure tests find the task in
    // a notice.
    vynTask Add(vynTaskQueue& queue, TBody& body, any_ptr data = any_ptr())
    {
        return queue.AddTask(body.Delegate(), data, Name(body.name.c_str()));
    }
    // Runs one update and returns the state the queue ends it in. The queue handle must not be
    // empty. With a real deadline, start mTimer first, because the time used is measured from
    // there.
    EState Step(vynTaskQueue& queue, bool singleStep = true, int deadline = CTaskQueue::kNoDeadline)
    {
        return queue.Get()->Update(&mTimer, deadline, singleStep);
    }
    // Leaves the log empty, so the next check sees only the steps taken since this one.
    std::vector<std::string> TakeLog() { return std::exchange(mLog, {}); }

    // Must stay declared before mScope: members are destroyed in reverse order, so the scope ends
    // while the clock it was given still exists.
    CManualTimeSource mClock;
    CScopedTimeSource mScope{mClock};
    CTaskQueue::TTimer mTimer;
    // Outlives the queues of a test, which are locals of the test body and are gone before the
    // fixture's members.
    std::vector<std::unique_ptr<TBody>> mBodies;
    std::vector<std::string> mLog;
};

using Log = std::vector<std::string>;

TEST_F(TaskQueueTest, EmptyHandlesAnswerWithoutEffect)
{
    vynTask task;
    vynTaskQueue queue;
    EXPECT_FALSE(task.IsOk());
    EXPECT_EQ(task.GetState(), E);
    EXPECT_EQ(task.GetProgress(), 0.0f);
    task.SetProgress(0.5f);
    EXPECT_STREQ(task.GetName().c_str(), "");
    EXPECT_FALSE(task.GetTaskQueue().IsOk());
    EXPECT_EQ(queue.GetState(), E);
    EXPECT_STREQ(queue.GetName().c_str(), "");
    // The body is created but no task takes it, and the empty log at the end shows that it never
    // ran.
    EXPECT_FALSE(Add(queue, Body("a")).IsOk());
    EXPECT_FALSE(queue.RemoveTask(task));
    EXPECT_EQ(queue.FinishNow(), E);

    vynTaskQueue real = MakeQueue(vynTaskQueue::eAsynchronous);
    EXPECT_FALSE(real.RemoveTask(task));
    EXPECT_EQ(real.GetState(), F); // created finished and empty
    EXPECT_TRUE(mLog.empty());
}

TEST_F(TaskQueueTest, SynchronousQueueWorksThroughTasksInOrder)
{
    vynTaskQueue queue = MakeQueue(vynTaskQueue::eSynchronous);
    vynTask a = Add(queue, Body("a", {R, F}));
    Add(queue, Body("b", {F}));
    Add(queue, Body("c", {R, R, F}));
    EXPECT_EQ(queue.GetState(), R);
    EXPECT_EQ(a.GetTaskQueue(), queue);

    // Single-step mode: one step of the first unfinished task per update.
    const std::vector<Log> frames = {{"a0"}, {"a1"}, {"b0"}, {"c0"}, {"c1"}, {"c2"}};
    // Task a ends in the second update, b in the third and c in the sixth. An ordered queue counts
    // tasks that end by themselves, unlike the asynchronous queue in the tests below.
    const std::vector<int> finished = {0, 1, 2, 2, 2, 3};
    for (size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE(f);
        Step(queue);
        EXPECT_EQ(TakeLog(), frames[f]);
        EXPECT_EQ(queue.Get()->GetFinishedCount(), finished[f]);
    }
    EXPECT_EQ(queue.GetState(), F);
    EXPECT_EQ(queue.Get()->GetTaskCount(), 0u);
    EXPECT_EQ(a.GetState(), F);
    EXPECT_FALSE(a.GetTaskQueue().IsOk()); // it has left its queue
}

TEST_F(TaskQueueTest, FinishNowRunsEachTaskToItsEndInTurn)
{
    vynTaskQueue queue = MakeQueue(vynTaskQueue::eSynchronous);
    Add(queue, Body("a", {R, R, F}));
    Add(queue, Body("b", {R, F}));
    // One call goes on updating until the queue is no longer running. Here that takes five steps,
    // and b does not start before a has ended.
    EXPECT_EQ(queue.FinishNow(), F);
    EXPECT_EQ(TakeLog(), (Log{"a0", "a1", "a2", "b0", "b1"}));
}

TEST_F(TaskQueueTest, AsynchronousQueueStepsEveryTaskInTurn)
{
    vynTaskQueue queue = MakeQueue(vynTaskQueue::eAsynchronous);
    Add(queue, Body("a", {R, F}));
    Add(queue, Body("b", {R}));
    Add(queue, Body("c", {R, R, F}));
    Step(queue);
    EXPECT_EQ(TakeLog(), (Log{"a0", "b0", "c0"}));
    Step(queue);
    EXPECT_EQ(TakeLog(), (Log{"a1", "b1", "c1"}));
    EXPECT_EQ(queue.Get()->GetTaskCount(), 2u); // a finished by itself and left
    // A task that ends by itself is not counted here. In an asynchronous queue the count grows for
    // tasks that were removed or that failed.
    EXPECT_EQ(queue.Get()->GetFinishedCount(), 0);
    Step(queue);
    EXPECT_EQ(TakeLog(), (Log{"b2", "c2"}));
    EXPECT_EQ(queue.GetState(), R); // b runs forever until removed
}

TEST_F(TaskQueueTest, DeadlineStopsAfterAStepAndTheNextUpdateGoesOn)
{
    struct TCase {
        const char* what;
        std::vector<EState> firstScript;
        Log firstUpdate;
        Log secondUpdate;
    };
    const TCase cases[] = {
        {"none finished", {R}, {"a0", "b0"}, {"c0", "a1"}},
        // a leaves at the end of the first update; the position still names c.
        {"the first task finished", {F}, {"a0", "b0"}, {"c0", "b1"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        vynTaskQueue queue = MakeQueue(vynTaskQueue::eAsynchronous);
        mTimer.Start();
        for (const char* name : {"a", "b", "c"}) {
            TBody& body = Body(name);
            if (body.name == "a") body.script = c.firstScript;
            // Time passes only inside steps, so the number of steps that fit a deadline is exact.
            // In the first case a ends at 1 ms and b at 2 ms, which stops the update before c.
            body.action = [this](int, vynTask&, any_ptr&) { mClock.AdvanceMili(1); };
            Add(queue, body);
        }
        Step(queue, false, 2); // each step takes 1 ms: stops once 2 ms have passed
        EXPECT_EQ(TakeLog(), c.firstUpdate);
        // Gives the second update its own 2 ms. Without the restart the 2 ms already used would
        // end it after a single step.
        mTimer.Start();
        Step(queue, false, 2);
        EXPECT_EQ(TakeLog(), c.secondUpdate);
        // The queue still holds delegates to these bodies, but it is not stepped again before it
        // goes at the end of this round.
        mBodies.clear();
    }
}

TEST_F(TaskQueueTest, EveryUpdateTakesAtLeastOneStep)
{
    vynTaskQueue queue = MakeQueue(vynTaskQueue::eSynchronous);
    Add(queue, Body("a"));
    mTimer.Start();
    // The timer stands at 10 ms against a limit of 5. The limit is checked after a step, so a late
    // update still makes progress instead of starving the queue.
    mClock.AdvanceMili(10);
    Step(queue, false, 5); // already past the deadline
    EXPECT_EQ(TakeLog(), (Log{"a0"}));
}

TEST_F(TaskQueueTest, EmptiedQueueBecomesFinishedWithoutSteps)
{
    for (auto type : {vynTaskQueue::eSynchronous, vynTaskQueue::eAsynchronous}) {
        vynTaskQueue queue = MakeQueue(type);
        vynTask task = Add(queue, Body("a"));
        EXPECT_TRUE(queue.RemoveTask(task));
        EXPECT_EQ(task.GetState(), F);
        EXPECT_FALSE(queue.RemoveTask(task)); // no longer held
        // Removing the last task does not recompute the state. The queue goes on reporting R until
        // the next update finds it empty.
        EXPECT_EQ(queue.GetState(), R);
        EXPECT_EQ(Step(queue), F);
        EXPECT_TRUE(mLog.empty());
    }
}

TEST_F(TaskQueueTest, TaskRemovingItselfIsFinishedAndCountedOnce)
{
    for (auto type : {vynTaskQueue::eSynchronous, vynTaskQueue::eAsynchronous}) {
        SCOPED_TRACE(type);
        vynTaskQueue queue = MakeQueue(type);
        TBody& self = Body("self", {R}); // the removal wins over the answer
        self.action = [&queue](int, vynTask& task, any_ptr&) {
            EXPECT_TRUE(queue.RemoveTask(task));
            EXPECT_EQ(queue.Get()->GetTaskCount(), 2u); // only marked while the queue updates
        };
        TBody& other = Body("other", {R});
        vynTask task = Add(queue, self);
        Add(queue, other);
        Step(queue);
        EXPECT_EQ(task.GetState(), F);
        EXPECT_EQ(queue.Get()->GetTaskCount(), 1u);
        // The task is marked inside its step and dropped when the update ends. Those are two
        // places that could count it, and only one may.
        EXPECT_EQ(queue.Get()->GetFinishedCount(), 1);
        EXPECT_FALSE(task.GetTaskQueue().IsOk());
        TakeLog();
    }
}

// A step may drop the last handle on its own queue: the queue lives until
// its update is over, then goes, leaving its tasks finished and unattached.
TEST_F(TaskQueueTest, StepDroppingItsQueueLetsTheUpdateEnd)
{
    for (auto type : {vynTaskQueue::eSynchronous, vynTaskQueue::eAsynchronous}) {
        SCOPED_TRACE(type);
        vynTaskQueue queue = MakeQueue(type);
        // The step empties the queue handle, so the update has to be started through a plain
        // pointer. That pointer must not be used once Update has returned.
        CTaskQueue* raw = queue.Get();
        TBody& dropper = Body("drop", {F});
        // Releases the last handle while Update is still on the stack, so the update itself has to
        // keep the queue alive until it returns.
        dropper.action = [&queue](int, vynTask&, any_ptr&) { queue = vynTaskQueue(); };
        Add(queue, dropper);
        vynTask next = Add(queue, Body("next", {R}));
        // The answer is still R because next had not ended when the update worked out its state.
        // Only the queue's destruction afterwards turns next into F.
        EXPECT_EQ(raw->Update(&mTimer, CTaskQueue::kNoDeadline, true), R);
        // A single-step update is one step for an ordered queue but one round over the whole list
        // for an asynchronous one.
        const Log expected = type == vynTaskQueue::eSynchronous ? Log{"drop0"} : Log{"drop0", "next0"};
        EXPECT_EQ(TakeLog(), expected);
        EXPECT_EQ(next.GetState(), F);
        EXPECT_FALSE(next.GetTaskQueue().IsOk());
    }
}

TEST_F(TaskQueueTest, PausedTaskPausesTheQueueForGood)
{
    for (auto type : {vynTaskQueue::eSynchronous, vynTaskQueue::eAsynchronous}) {
        SCOPED_TRACE(type);
        vynTaskQueue queue = MakeQueue(type);
        vynTask a = Add(queue, Body("a", {P}));
        Add(queue, Body("b"));
        EXPECT_EQ(Step(queue), P);
        EXPECT_EQ(TakeLog(), (Log{"a0"})); // the update stops at once
        EXPECT_EQ(a.GetState(), P);
        // Adding a task makes a finished queue run again, but it does not wake a paused one.
        Add(queue, Body("c"));
        EXPECT_EQ(queue.GetState(), P);
        EXPECT_EQ(Step(queue), P);
        // FinishNow has to give up on a paused queue. Looping until F would never end, as no
        // further step is taken.
        EXPECT_EQ(queue.FinishNow(), P);
        EXPECT_TRUE(mLog.empty());
    }
}

TEST_F(TaskQueueTest, FailedTaskStopsAnOrderedQueue)
{
    // Has to exist before the failing step so that it catches the notice that step raises.
    TNotices notices;
    vynTaskQueue queue = MakeQueue(vynTaskQueue::eSynchronous, "Loads");
    vynTask bad = Add(queue, Body("bad", {E}));
    Add(queue, Body("later"));
    EXPECT_EQ(Step(queue), E);
    EXPECT_EQ(notices.sCount, 1);
    EXPECT_NE(notices.sMessage.find("bad"), std::string::npos);
    EXPECT_EQ(bad.GetState(), E);
    // A new task does not clear the error state, so an ordered queue that has failed stays failed.
    Add(queue, Body("added"));
    EXPECT_EQ(Step(queue), E);
    EXPECT_EQ(TakeLog(), (Log{"bad0"})); // the tasks after it never run
}

TEST_F(TaskQueueTest, FailedTaskLeavesASharedQueueAndTheOthersGoOn)
{
    TNotices notices;
    vynTaskQueue queue = MakeQueue(vynTaskQueue::eAsynchronous, "Default Queue");
    vynTask before = Add(queue, Body("before"));
    vynTask bad = Add(queue, Body("bad", {R, E}));
    vynTask after = Add(queue, Body("after"));
    Step(queue);
    Step(queue);
    // The failure in the second round does not cut that round short: after1 still follows bad1.
    EXPECT_EQ(TakeLog(), (Log{"before0", "bad0", "after0", "before1", "bad1", "after1"}));
    EXPECT_EQ(notices.sCount, 1);
    EXPECT_NE(notices.sMessage.find("bad"), std::string::npos);
    EXPECT_NE(notices.sMessage.find("Default Queue"), std::string::npos);
    EXPECT_EQ(bad.GetState(), E);            // the failure stays visible on the task
    EXPECT_FALSE(bad.GetTaskQueue().IsOk()); // and it has left the queue
    EXPECT_FALSE(queue.RemoveTask(bad));
    EXPECT_EQ(queue.GetState(), R);
    EXPECT_EQ(queue.Get()->GetTaskCount(), 2u);
    Step(queue);
    EXPECT_EQ(TakeLog(), (Log{"before2", "after2"}));
    // The failed task is gone from the list, so its failure is reported once and not again at each
    // update.
    EXPECT_EQ(notices.sCount, 1);

    // A queue whose only task fails ends finished, not stuck.
    vynTaskQueue lone = MakeQueue(vynTaskQueue::eAsynchronous);
    Add(lone, Body("only", {E}));
    // The failed task leaves, the list is empty, and so the queue counts as finished. An ordered
    // queue would answer E here.
    EXPECT_EQ(lone.FinishNow(), F);
}

TEST_F(TaskQueueTest, ProgressCountsTasksThatLeftThroughARemoval)
{
    vynTaskQueue queue = MakeQueue(vynTaskQueue::eAsynchronous);
    EXPECT_FLOAT_EQ(queue.Get()->CalculateProgress(), 1.0f);
    std::vector<vynTask> tasks;
    for (const char* name : {"a", "b", "c", "d"}) {
        tasks.push_back(Add(queue, Body(name)));
        tasks.back().SetProgress(0.5f);
    }
    // Four tasks at one half each: 2.0 / 4 = 0.5. Below, each removed task counts as a whole one
    // both above and below the line, so a removal never makes the progress fall.
    EXPECT_FLOAT_EQ(queue.Get()->CalculateProgress(), 0.5f);
    EXPECT_TRUE(queue.RemoveTask(tasks[0]));
    EXPECT_TRUE(queue.RemoveTask(tasks[1]));
    EXPECT_FLOAT_EQ(queue.Get()->CalculateProgress(), 0.75f); // (2 + 0.5 + 0.5) / (2 + 2)
}

TEST_F(TaskQueueTest, StepGetsItsNumberItselfAndItsOwnUserData)
{
    vynTaskQueue queue = MakeQueue(vynTaskQueue::eAsynchronous);
    int first = 1, second = 2;
    std::vector<int> seen;
    TBody& body = Body("t");
    body.action = [&](int step, vynTask& task, any_ptr& data) {
        // Step 0 reads 1 through the pointer to first and then swaps in the pointer to second, so
        // step 1 reads 2. Both integers must outlive the steps.
        seen.push_back(*data.get<int>());
        task.SetProgress(0.25f * static_cast<float>(step + 1));
        data = any_ptr(&second); // the replacement is passed at the next step
    };
    vynTask task = Add(queue, body, any_ptr(&first));
    Step(queue);
    Step(queue);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(TakeLog(), (Log{"t0", "t1"}));
    EXPECT_FLOAT_EQ(task.GetProgress(), 0.5f);
    EXPECT_STREQ(task.GetName().c_str(), "t");
}

// Handles count their references: copies and moves, assigning a handle on
// the same task, and the step's own handle, which it may keep.
TEST_F(TaskQueueTest, HandlesCountTheirReferences)
{
    vynTaskQueue queue = MakeQueue(vynTaskQueue::eAsynchronous);
    TBody& body = Body("t");
    vynTask kept;
    int seen = 0;
    body.action = [&](int, vynTask& task, any_ptr&) {
        // Read before the copy into kept, so it counts the queue's reference, the one held by task
        // and the step's own: 3.
        seen = task.Get()->GetRefCount();
        kept = task;
    };
    vynTask task = Add(queue, body);
    // A plain pointer adds no reference, so the counts below are those of the handles alone.
    const qor::vyn::CTask* raw = task.Get();
    EXPECT_EQ(raw->GetRefCount(), 2) << "the queue's and ours";
    {
        vynTask copy = task;
        vynTask moved = std::move(copy);
        EXPECT_FALSE(copy.IsOk());
        EXPECT_TRUE(moved == task);
        moved = task;
        const vynTask& same = moved;
        // Assigns the handle to itself through a second name. Neither this nor the assignment
        // before it may change the count or drop the task: the queue, task and moved make 3.
        moved = same;
        EXPECT_EQ(raw->GetRefCount(), 3);
        vynTask other;
        other = std::move(moved);
        EXPECT_FALSE(moved.IsOk());
        EXPECT_EQ(raw->GetRefCount(), 3);
        other = vynTask();
        EXPECT_EQ(raw->GetRefCount(), 2);
    }
    Step(queue);
    EXPECT_EQ(seen, 3) << "the step's handle holds one reference of its own";
    // The step's own handle is gone by now, so the three left are the queue's, task and kept.
    EXPECT_EQ(raw->GetRefCount(), 3) << "and the copy it kept, one more";
    EXPECT_TRUE(queue.RemoveTask(task));
    task = vynTask();
    queue = vynTaskQueue();
    // The removal, the emptied task handle and the dropped queue have each let go, so kept alone
    // holds the task alive.
    EXPECT_EQ(kept.Get()->GetRefCount(), 1);
    EXPECT_EQ(kept.GetState(), F);
}

TEST_F(TaskQueueTest, TaskAddedDuringAnUpdateJoinsIt)
{
    vynTaskQueue queue = MakeQueue(vynTaskQueue::eAsynchronous);
    TBody& spawned = Body("new", {F});
    TBody& parent = Body("parent", {F});
    parent.action = [&](int, vynTask&, any_ptr&) { Add(queue, spawned); };
    Add(queue, parent);
    // The parent sits at position 0 and its child joins at position 1, which is reached before the
    // walk wraps round. Both end in this one update, so the queue is already finished.
    EXPECT_EQ(Step(queue), F);
    EXPECT_EQ(TakeLog(), (Log{"parent0", "new0"}));
}

TEST_F(TaskQueueTest, DestroyedQueueLeavesItsTasksFinishedAndUnattached)
{
    vynTask task;
    {
        vynTaskQueue queue = MakeQueue(vynTaskQueue::eAsynchronous);
        task = Add(queue, Body("a"));
    }
    // The task was never stepped. The queue's end alone moves it from running to finished, so a
    // handle that outlives its queue does not report a running task.
    EXPECT_EQ(task.GetState(), F);
    EXPECT_FALSE(task.GetTaskQueue().IsOk());
}

TEST_F(TaskQueueTest, MisuseEndsInAStateInsteadOfHarm)
{
    TNotices notices;
    // A queue of an unknown type fails every update.
    vynTaskQueue odd = MakeQueue(static_cast<vynTaskQueue::EType>(5));
    Add(odd, Body("never"));
    // The task is not stepped either: "never0" is missing from the log checked further down.
    EXPECT_EQ(Step(odd), E);

    // A delegate answering a value outside the four states counts as failed.
    vynTaskQueue queue = MakeQueue(vynTaskQueue::eSynchronous);
    vynTask bad = Add(queue, Body("bad", {static_cast<EState>(9)}));
    EXPECT_EQ(Step(queue), E);
    EXPECT_EQ(bad.GetState(), E);

    // An update started from a step of the same queue does nothing.
    vynTaskQueue async = MakeQueue(vynTaskQueue::eAsynchronous);
    TBody& nested = Body("nested", {F});
    // The inner call answers with the present state, R, and returns at once. If it looped until
    // the queue had finished, it would wait for the very step it was called from.
    nested.action = [&](int, vynTask&, any_ptr&) { EXPECT_EQ(async.FinishNow(), R); };
    Add(async, nested);
    EXPECT_EQ(Step(async), F);
    EXPECT_EQ(TakeLog(), (Log{"bad0", "nested0"}));

    // An empty delegate adds nothing.
    EXPECT_FALSE(queue.AddTask(vynTask::TDelegate(), any_ptr(), Name("x")).IsOk());
}

// An asynchronous update counts the tasks as it passes them; whatever the
// steps do (finish, pause, fail, remove others or themselves, add tasks,
// use up the time), the state and counts it leaves are the ones a walk over
// the whole list gives.
TEST_F(TaskQueueTest, AsynchronousUpdateLeavesTheCountsOfAFullWalk)
{
    TNotices notices;
    // The fixed seed gives the same sequence on every run, and pick uses a plain remainder because
    // the standard distributions may differ between libraries. A failing round can therefore be
    // repeated by its number.
    std::mt19937 random(40);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned int>(n)); };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        vynTaskQueue queue = MakeQueue(vynTaskQueue::eAsynchronous);
        std::vector<vynTask> handles;
        // Declared before it is assigned so that the lambda, which captures it by reference, can
        // call it again from inside a step.
        std::function<void()> addOne;
        addOne = [&]() {
            std::vector<EState> script;
            for (int i = 0, n = 1 + pick(6); i < n; ++i) {
                const int r = pick(40);
                // Of 40 draws, 30 keep running, 5 finish, 2 pause, 2 fail and 1 gives a value
                // outside the four states.
                script.push_back(r < 30 ? R : r < 35 ? F : r < 37 ? P : r < 39 ? E : static_cast<EState>(7));
            }
            TBody& body = Body("t", script);
            body.action = [&](int, vynTask& self, any_ptr&) {
                // Of 12 draws, 0 removes a random task, which may be this one or one that has
                // already left, 1 removes this task and 2 adds another while there are fewer than
                // 40 handles. The other nine do nothing.
                const int r = pick(12);
                if (r == 0 && !handles.empty()) {
                    (void)queue.RemoveTask(handles[static_cast<size_t>(pick(static_cast<int>(handles.size())))]);
                } else if (r == 1) {
                    (void)queue.RemoveTask(self);
                } else if (r == 2 && handles.size() < 40) {
                    addOne();
                }
                // About half the steps take 1 ms, so the limits of 1 to 4 ms cut the updates at
                // varying places in the list.
                if (pick(2) == 0) mClock.AdvanceMili(1);
            };
            handles.push_back(Add(queue, body));
        };
        for (int i = 0, n = 1 + pick(12); i < n; ++i) addOne();
        for (int update = 0; update < 8 && queue.GetState() == R; ++update) {
            mTimer.Start();
            Step(queue, pick(2) == 0, 1 + pick(4));
            CTaskQueue& q = *queue.Get();
            const EState state = q.GetState();
            const int running = q.GetRunningCount();
            const int paused = q.GetPausedCount();
            // Recounts by walking the whole list and overwrites the state and counts, which is why
            // they are copied first. An update that kept its running totals right leaves nothing
            // for this to change.
            q.CalculateState();
            ASSERT_EQ(state, q.GetState());
            ASSERT_EQ(running, q.GetRunningCount());
            ASSERT_EQ(paused, q.GetPausedCount());
        }
        TakeLog();
        mBodies.clear();
    }
}

// A plain model of an asynchronous queue: a list walked from the kept
// position, each running task stepped in turn, a paused task pausing the
// queue where it stands, a failed task leaving, a task added by a step
// joining the list's end (and the update, when the position reaches it
// before wrapping), and the tasks that ended dropped when the update ends.
// Over random scripts and updates (single steps, or 1 ms steps against a
// deadline) the queue takes the same steps and ends in the same state and
// counts.
TEST_F(TaskQueueTest, AsynchronousUpdatesMatchAPlainModel)
{
    TNotices notices;
    struct TModel {
        struct TTask {
            std::string name;
            std::vector<EState> script;
            int step = 0;
            EState state = R;
            // The step at which the task adds its child (-1: none).
            int spawnStep = -1;
            std::string childName;
            std::vector<EState> childScript;
        };
        std::vector<TTask> tasks;
        // Index of the task to look at next. It is kept between updates, so one that was cut short
        // goes on where it stopped.
        size_t position = 0;
        EState state = F;
        // Grows only for failed tasks, because no step in this test removes one.
        int finished = 0;

        // Walks from the kept position until a pause, a finished state, one full round (single
        // step) or the deadline ends it, then drops the ended tasks. Returns the labels of the
        // steps taken.
        Log Update(bool singleStep, int deadline)
        {
            Log log;
            if (state != R) return log;
            if (tasks.empty()) {
                state = F;
                return log;
            }
            if (position >= tasks.size()) position = 0;
            const size_t start = position;
            // Counts steps. It can stand for milliseconds because each real body moves the clock
            // by exactly 1.
            int elapsed = 0;
            for (;;) {
                TTask& t = tasks[position];
                if (t.state == R) {
                    log.push_back(t.name + std::to_string(t.step));
                    const EState answer = t.script[std::min<size_t>(size_t(t.step), t.script.size() - 1)];
                    const bool spawn = t.step == t.spawnStep;
                    ++t.step;
                    ++elapsed;
                    // An answer outside the range, such as 7, becomes E, as it does in the queue.
                    t.state = answer >= R && answer <= E ? answer : E;
                    if (t.state == E) ++finished; // a failed task leaves, counted as taken out
                    if (spawn) {
                        TTask child{t.childName, t.childScript, 0, R, -1, {}, {}};
                        tasks.push_back(std::move(child)); // `t` is not used past here
                    }
                }
                // Looks the task up again by index, since adding a child may have moved the list's
                // storage. The position is left on the paused task.
                if (tasks[position].state == P) {
                    state = P;
                    break;
                }
                // Uses the size after a possible addition. A lone task at 0 that adds a child
                // moves on to 1, not back to 0, so the child is stepped in the same update.
                position = (position + 1) % tasks.size();
                bool cycleDone = false;
                if (position == start) {
                    cycleDone = true;
                    state = CountedState();
                }
                if (state != R) break;
                // A single-step update ends only after a full round. Otherwise the deadline is
                // checked after each task, and several rounds may fit into it.
                if (singleStep ? cycleDone : elapsed >= deadline) break;
            }
            // The tasks that ended leave; the position stays on the same task.
            for (size_t i = tasks.size(); i-- > 0;) {
                if (tasks[i].state == R || tasks[i].state == P) continue;
                if (i < position) --position;
                tasks.erase(tasks.begin() + static_cast<std::ptrdiff_t>(i));
            }
            if (position >= tasks.size()) position = 0;
            // A deadline can stop the update before the round closes, so the last running task may
            // have ended without the state being counted. A pause is kept as it is.
            if (state == R) state = CountedState();
            return log;
        }
        EState CountedState() const
        {
            for (const TTask& t : tasks) {
                if (t.state == R || t.state == P) return R;
            }
            return F;
        }
        // A paused queue keeps no counts.
        int Running() const
        {
            if (state == P) return 0;
            return static_cast<int>(
                std::count_if(tasks.begin(), tasks.end(), [](const TTask& t) { return t.state == R; }));
        }
    };

    std::mt19937 random(41);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned int>(n)); };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        vynTaskQueue queue = MakeQueue(vynTaskQueue::eAsynchronous);
        TModel model;
        for (int i = 0, n = 1 + pick(10); i < n; ++i) {
            std::vector<EState> script;
            for (int k = 0, m = 1 + pick(6); k < m; ++k) {
                const int r = pick(40);
                script.push_back(r < 30 ? R : r < 35 ? F : r < 37 ? P : r < 39 ? E : static_cast<EState>(7));
            }
            // The underscore keeps the labels apart: without it, step 10 of "t1" and step 0 of
            // "t11" would both read "t110".
            const std::string name = "t" + std::to_string(i) + "_";
            TBody& body = Body(name, script);
            TModel::TTask task{name, script, 0, R, -1, {}, {}};
            if (pick(3) == 0) {
                // May lie beyond the step at which the task ends. The child is then added neither
                // by the queue nor by the model.
                task.spawnStep = pick(4);
                task.childName = "c" + std::to_string(i) + "_";
                task.childScript = {R, R, pick(2) == 0 ? F : R};
            }
            TBody* child = task.spawnStep < 0 ? nullptr : &Body(task.childName, task.childScript);
            if (child) child->action = [this](int, vynTask&, any_ptr&) { mClock.AdvanceMili(1); };
            // Copies spawnStep and the child's pointer because task is moved into the model below.
            // The queue is taken by reference and lives for the whole round.
            body.action = [this, &queue, child, spawnStep = task.spawnStep](int step, vynTask&, any_ptr&) {
                mClock.AdvanceMili(1);
                if (step == spawnStep) (void)Add(queue, *child);
            };
            Add(queue, body);
            model.tasks.push_back(std::move(task));
            // Mirrors the queue, which goes from finished to running when a task is added.
            model.state = R;
        }
        // Does not stop when the queue finishes or pauses, so the rounds also check that later
        // updates take no steps and leave the counts alone.
        for (int update = 0; update < 10; ++update) {
            const bool singleStep = pick(2) == 0;
            const int deadline = 1 + pick(4);
            mTimer.Start();
            const EState state = Step(queue, singleStep, deadline);
            const Log expected = model.Update(singleStep, deadline);
            ASSERT_EQ(TakeLog(), expected) << update;
            ASSERT_EQ(state, model.state) << update;
            ASSERT_EQ(queue.Get()->GetTaskCount(), model.tasks.size()) << update;
            ASSERT_EQ(queue.Get()->GetRunningCount(), model.Running()) << update;
            ASSERT_EQ(queue.Get()->GetFinishedCount(), model.finished) << update;
        }
        mBodies.clear();
    }
}

TEST(TaskLabels, StatesHaveFixedWidthLabels)
{
    EXPECT_STREQ(qor::TaskStateLabel(R), "[running ]");
    EXPECT_STREQ(qor::TaskStateLabel(E), "[ error  ]");
    // The values 7 here and -1 below lie past opposite ends of the enum, so a label lookup has to
    // guard both bounds.
    EXPECT_STREQ(qor::TaskStateLabel(static_cast<EState>(7)), "[unknown]");
    EXPECT_STREQ(qor::QueueStateLabel(F), "[   finished  ]");
    EXPECT_STREQ(qor::QueueStateLabel(static_cast<EState>(-1)), "[unknown state]");
}

} // namespace task_queue_test
} // namespace
