/*
 * Task bodies that do nothing and return 1.
 */
#include "kxNetworkTasks.h"

namespace KX {

uint32_t TaskEmptyTask(Dispatcher::TaskParameters*) { return 1; }
uint32_t TaskNetworkDummyTask(Dispatcher::TaskParameters*) { return 1; }

} // namespace KX
