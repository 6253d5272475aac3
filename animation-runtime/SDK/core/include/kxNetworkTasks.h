// The network's own tasks that carry no data: the root task that waits for
// the requested outputs, and a placeholder task.
#pragma once

#include "kxDispatcher.h"

namespace KX {

uint32_t TaskEmptyTask(Dispatcher::TaskParameters* params);
uint32_t TaskNetworkDummyTask(Dispatcher::TaskParameters* params);

} // namespace KX
