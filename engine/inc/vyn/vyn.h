#pragma once
// Start-up, per-frame update and shut-down of the runtime core.
//
// Init starts, in this order: the property registry, the statistics groups,
// the bindings registry with the expose registry, the runtime's own binding
// sets, the task-queue manager (budget 1 ms, made the default manager), the
// net layer, the reachability watch and the debug services. Each later one
// uses the earlier ones: the net layer and the debug services put recurring
// tasks into the default task queues. End stops them in the reverse order.
//
// The application base calls Init from its own start-up (going on only when
// it returns true), Update once per frame before input and the scheduler,
// and End as the last step of its end. Main thread only.

namespace qor::vyn {

// The application base; Init only hands it on to the debug services.
class CApplicationBase;

// Starts the runtime core; `application` may be null (then no debug services
// start). A net layer that cannot start, or debug services that do not come
// up, leave the rest running and Init still returns true. Returns false,
// having started nothing, only when the property registry cannot be created
// (no memory, or a registry already exists that the runtime did not create).
// While the runtime is running a further Init changes nothing and returns
// true. After End the runtime may be started again.
[[nodiscard]] bool Init(CApplicationBase* application);

// One frame of the task-queue manager; nothing while the runtime is stopped.
void Update();

// Stops what Init started, in the reverse order; nothing while the runtime is
// stopped. Afterwards the property registry, the statistics, the bindings
// registry and the default task-queue manager no longer exist.
void End();

// True between a successful Init and End.
bool IsRunning();

} // namespace qor::vyn
