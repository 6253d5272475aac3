#pragma once
// The system-layer and input entry points the application base calls each
// frame and at its end (system events and the input module).
namespace qor::sal {
void FlushEvents(bool all);
}
namespace qor::vyn::input {
void GatherPendingEvents(unsigned int time);
}
