// A load for the task-queue manager: queues of every kind and priority,
// tasks that run for a while and two that fail at once, with the debug
// overlay switched on.
#include "queue_manager_load.h"

#include <new>

#include "sal/libc.h"
#include "vyn/mem/memory.h"
#include "vyn/time/CQueueManager.h"

namespace qor::vyn {

// User data of one test task: the number of steps it takes.
struct TUserData {
    // Zero or less makes TestStep report an error, so the count must be set before the task is
    // added.
    int mSteps = 0;
};

namespace {

constexpr int kTaskSteps = 3000;
// Only scales the progress shown; it does not decide when ErrorStep ends.
constexpr int kErrorProgressScale = 2000;
constexpr int kTasksPerQueue = 5;
constexpr int kQueueCount = 8;
// One entry for each task of the six regular queues, 6 * 5; the two error tasks use none. Raise it
// along with kTasksPerQueue or the number of queue specs.
constexpr int kUserDataCount = 30;

} // namespace

// The delegates hold this object's address and the tasks point into mUserData, so the object must
// stay in place while its queues are registered.
class CQueueManagerTest {
public:
    explicit CQueueManagerTest(vynQueueManager& manager) : mManager(manager)
    {
        using EPriority = vynQueueManager::EPriority;
        const vynTask::TDelegate errorStep(this, &CQueueManagerTest::ErrorStep);
        const vynTask::TDelegate testStep(this, &CQueueManagerTest::TestStep);
        const HashString<CHStrMgrNS> errorName("Task with an Error");

        mQueues[0] = mManager.AddQueue(HashString<CHStrMgrNS>("Test Queue Error Sync"), vynTaskQueue::eSynchronous,
                                       vynQueueManager::eNormal);
        mQueues[1] = mManager.AddQueue(HashString<CHStrMgrNS>("Test Queue Error Async"), vynTaskQueue::eAsynchronous,
                                       vynQueueManager::eNormal);
        // The error tasks get an empty pointer, since ErrorStep ignores its user data.
        mQueues[0].AddTask(errorStep, ::qor::dtl::any_ptr(), errorName);
        mQueues[1].AddTask(errorStep, ::qor::dtl::any_ptr(), errorName);

        struct TQueueSpec {
            const char* mName;
            vynTaskQueue::EType mType;
            EPriority mPriority;
        };
        static const TQueueSpec lQueues[6] = {
            {"Test Queue High Sync", vynTaskQueue::eSynchronous, vynQueueManager::eHigh},
            {"Test Queue Normal Sync", vynTaskQueue::eSynchronous, vynQueueManager::eNormal},
            {"Test Queue Idle Sync", vynTaskQueue::eSynchronous, vynQueueManager::eIdle},
            {"Test Queue High Async", vynTaskQueue::eAsynchronous, vynQueueManager::eHigh},
            {"Test Queue Normal Async", vynTaskQueue::eAsynchronous, vynQueueManager::eNormal},
            {"Test Queue Idle Async", vynTaskQueue::eAsynchronous, vynQueueManager::eIdle},
        };
        int data = 0;
        for (int q = 0; q < 6; ++q) {
            // Slots 0 and 1 belong to the error queues, so the six specs fill slots 2 to 7.
            vynTaskQueue& queue = mQueues[2 + q];
            queue = mManager.AddQueue(HashString<CHStrMgrNS>(lQueues[q].mName), lQueues[q].mType, lQueues[q].mPriority);
            for (int t = 0; t < kTasksPerQueue; ++t) {
                // The index runs on across queues, so no two tasks share an entry; the last one, q
                // = 5 and t = 4, takes entry 29.
                TUserData* userData = &mUserData[data++];
                userData->mSteps = kTaskSteps;
                char name[32];
                ::qor::sal::SPrintf(name, sizeof(name), "Task %d", t);
                queue.AddTask(testStep, ::qor::dtl::any_ptr(userData), HashString<CHStrMgrNS>(name));
            }
        }
        mManager.ToggleDrawDebugInfo();
    }

    ~CQueueManagerTest()
    {
        // Queues are taken out here, in the destructor body, because mUserData and the other
        // members are still alive until it ends.
        for (vynTaskQueue& queue : mQueues) {
            EXPECT_TRUE(mManager.RemoveQueue(queue));
            queue = vynTaskQueue();
        }
    }

private:
    // Fails at step 0, after setting the progress to 0.
    vynTask::EState ErrorStep(int step, vynTask task, ::qor::dtl::any_ptr&)
    {
        task.SetProgress(static_cast<float>(step) / kErrorProgressScale);
        return step == 0 ? vynTask::eError : vynTask::eRunning;
    }

    vynTask::EState TestStep(int step, vynTask task, ::qor::dtl::any_ptr& userData)
    {
        const TUserData* data = userData.get<TUserData>();
        // Checked before the division below, which needs a step count above zero.
        if (data == nullptr || data->mSteps <= 0) return vynTask::eError;
        task.SetProgress(static_cast<float>(step) / static_cast<float>(data->mSteps));
        // Progress reaches 1 in the same call that finishes the task: with 3000 steps, step 1500
        // gives 0.5 and step 3000 gives 1.
        return step == data->mSteps ? vynTask::eFinished : vynTask::eRunning;
    }

    vynQueueManager mManager;
    vynTaskQueue mQueues[kQueueCount];
    TUserData mUserData[kUserDataCount];
};

namespace {
CQueueManagerTest* sQueueManagerTestPtr = nullptr;
} // namespace

void QueueManagerTest_End()
{
    if (sQueueManagerTestPtr == nullptr) return;
    // The object was built by placement new in memory from mem::Alloc, so it is destroyed by hand
    // and then freed; delete would not match. Clearing the pointer makes a second call do nothing.
    sQueueManagerTestPtr->~CQueueManagerTest();
    mem::Free(sQueueManagerTestPtr);
    sQueueManagerTestPtr = nullptr;
}

void QueueManagerTest_Init(vynQueueManager& manager)
{
    // The old load must go first, as the single pointer can track only one. If the allocation then
    // fails, the pointer is already null and no load is running.
    QueueManagerTest_End();
    void* storage = mem::Alloc(sizeof(CQueueManagerTest), mem::kDefaultCategory);
    if (storage == nullptr) return;
    sQueueManagerTestPtr = ::new (storage) CQueueManagerTest(manager);
}

} // namespace qor::vyn
