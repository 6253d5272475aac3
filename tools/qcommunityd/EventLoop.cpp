// A main loop driven by input (EventLoop.h).
#include "EventLoop.h"

#include <poll.h>
#include <sys/resource.h>

#include <vector>

#include "sal/net/posix/CRunLoop.h"
#include "vyn/time/CQueueManager.h"

namespace qor::communityd {

void WaitForInput(int timeoutMs)
{
    sal::CRunLoop& loop = sal::CRunLoop::GetCurrent();
    const int watched = loop.Count();
    // The loop names no descriptors: they are found by asking about each,
    // lowest first, until all are found (descriptors are small and dense).
    static thread_local std::vector<pollfd> fds;
    fds.clear();
    rlimit limit{};
    const int highest =
        getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < (1u << 20) ? int(limit.rlim_cur) : 1 << 20;
    for (int fd = 0; fd < highest && int(fds.size()) < watched; ++fd)
        if (loop.IsWatching(fd)) fds.push_back({fd, POLLIN, 0});
    (void)poll(fds.data(), fds.size(), timeoutMs);
}

void StepTasks(const vynQueueManager& queues)
{
    vyn::CQueueManager* manager = queues.Get();
    if (!manager) return;
    // A step may add or remove queues: the pass runs over the queues as
    // they were, each held while it steps.
    static thread_local std::vector<dtl::CRefPtr<vyn::CTaskQueue>> pass;
    for (unsigned p = 0; p < vynQueueManager::kPriorityCount; ++p) {
        pass.clear();
        for (const auto& queue : manager->GetPriorityInfo(static_cast<vynQueueManager::EPriority>(p)).mQueues)
            pass.push_back(queue);
        for (const auto& queue : pass)
            if (queue->GetState() == vynTask::eRunning)
                (void)queue->Update(nullptr, vyn::CTaskQueue::kNoDeadline, true);
    }
    pass.clear();
}

} // namespace qor::communityd
