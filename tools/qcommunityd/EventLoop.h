#pragma once
// A main loop driven by input rather than by frames, for a server and the
// clients that measure it. The engine's run loop is pumped without waiting
// and its task-queue manager fills a game frame's time budget, so a loop
// that calls them back to back spins; these two calls let it do a frame's
// work once and then sleep until a socket has input.

namespace qor {
class vynQueueManager;
}

namespace qor::communityd {

// Returns once a descriptor the calling thread's run loop watches has input
// (or an error or a hang-up), or after `timeoutMs`. Only input is watched:
// a descriptor waiting to become writable (a connect in progress) is seen
// at the time-out, so callers keep it short.
void WaitForInput(int timeoutMs);

// One step of every running task of every queue of `queues`, High to Idle:
// the manager's own update once a frame has used up its budget, without
// the budget (which a loop without frames would spend spinning).
void StepTasks(const vynQueueManager& queues);

} // namespace qor::communityd
