#pragma once
// Start and stop of the net layer, called by the runtime's start-up and end
// (vyn/vyn.h) right after the task-queue manager has started and before it
// stops.
//
// The network protocol core provides the real layer by implementing
// INetLayer and installing it with SetNetLayer. Until one is installed the
// layer in place does nothing: its start succeeds without creating anything
// (no socket manager, no message buffers, no task) and its stop does nothing.

namespace qor {

namespace vyn::net {

class INetLayer {
public:
    virtual ~INetLayer() = default;

    // Starts the platform network layer, prepares the temporary message
    // buffers and starts the socket manager, which adds its recurring task to
    // the default task-queue manager (so that manager must exist). Returns
    // false, having created nothing, when the platform network cannot start.
    [[nodiscard]] virtual bool Init() = 0;
    // Destroys what Init created and ends the platform network layer. Must be
    // safe after a failed Init and when nothing was started.
    virtual void End() = 0;
};

// Installs `layer` (null: the do-nothing layer) and returns the one installed
// before (never null). The caller keeps ownership and keeps the layer alive
// while it is installed. Swap layers only while the net layer is stopped, so
// that the layer that was started is also the one that is stopped.
INetLayer* SetNetLayer(INetLayer* layer);
INetLayer& GetNetLayer();

} // namespace vyn::net

// Init and End of the installed layer.
bool vynNetInit();
void vynNetEnd();

} // namespace qor
