#pragma once
// The watch on network reachability (the local Wi-Fi link, the internet
// connection and one public host), started by the runtime's start-up after
// the net layer and stopped by its end before the net layer stops.
//
// The network transport provides the real watch by implementing
// INetReachabilityWatch and installing it with CNetReachability::SetWatch.
// Until one is installed the watch in place does nothing: it measures
// nothing and records nothing.

namespace qor::sal {

class INetReachabilityWatch {
public:
    virtual ~INetReachabilityWatch() = default;

    // Starts the platform's notifications and records the current status of
    // each watched link. Reports nothing on failure.
    virtual void Start() = 0;
    // Stops the platform's notifications. Must be safe when Start did not run.
    virtual void Stop() = 0;
};

class CNetReachability {
public:
    // Start and Stop of the installed watch.
    static void Start();
    static void Stop();

    // Installs `watch` (null: the do-nothing watch) and returns the one
    // installed before (never null). The caller keeps ownership and keeps the
    // watch alive while it is installed; swap watches only while stopped.
    static INetReachabilityWatch* SetWatch(INetReachabilityWatch* watch);
    static INetReachabilityWatch& GetWatch();
};

} // namespace qor::sal
