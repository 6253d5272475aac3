#pragma once
// A load for the task-queue manager (eight queues, thirty-two tasks, debug
// overlay on). Init replaces a running load; End takes its queues out again.
#include "vyn/time/CQueueManager.h"

namespace qor::vyn {

void QueueManagerTest_Init(vynQueueManager& manager);
void QueueManagerTest_End();

} // namespace qor::vyn
