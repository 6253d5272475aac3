#pragma once
// Start and stop of the platform network layer, called by the system layer's
// start and end.
//
// The network transport provides the real layer by implementing
// INetPlatform and installing it with CNetPlatform::SetPlatform. Until one is
// installed the layer in place starts nothing and its start succeeds.

namespace qor::sal {

class INetPlatform {
public:
    virtual ~INetPlatform() = default;
    // Starts the platform network; false, with nothing started, on failure.
    [[nodiscard]] virtual bool Start() = 0;
    // Stops it; called only after a successful Start.
    virtual void Stop() = 0;
    // Runs the sockets' run loop once without waiting: what arrived is
    // recorded for the sockets' next update. Nothing by default.
    virtual void Pump() {}
    // Sends what the sockets kept back to send together (the run loop's
    // pump does so too). Nothing by default.
    virtual void Flush() {}
    // Waits up to `ms` milliseconds for a socket to have something to
    // report, without reporting it (the next pump does); true when one has.
    // By default the whole time passes.
    virtual bool Wait(int ms);
};

class CNetPlatform {
public:
    // Starts the installed layer; when it is running already, stops it first
    // (a restart). Returns the layer's result.
    [[nodiscard]] static bool Init();
    // Stops the layer when it was started; otherwise nothing.
    static void End();
    static bool IsStarted();
    // Pumps the installed layer's run loop while it is started; the shell
    // calls it once per frame, before the application's update.
    static void Pump();
    // Flushes the installed layer while it is started; the shell calls it
    // once per frame, after the application's update, so what the frame
    // sent leaves within it.
    static void Flush();
    // Waits on the installed layer while it is started (else the time
    // passes); true when a socket is ready before the time is up. A frame
    // loop that paces its frames waits here, so that it sleeps between
    // frames and still answers the network at once.
    static bool Wait(int ms);

    // Installs `platform` (null: the do-nothing layer) and returns the one
    // installed before (never null). The caller keeps ownership and keeps it
    // alive while installed; swap only while stopped.
    static INetPlatform* SetPlatform(INetPlatform* platform);
    static INetPlatform& GetPlatform();
};

} // namespace qor::sal
