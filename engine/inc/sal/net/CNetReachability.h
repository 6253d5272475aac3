#pragma once
// Whether the network can be reached, in three respects: through the local
// wireless link, to the internet, and to one named host. Any code reads the
// three statuses at any time; they stay eNetStatus_Unknown until a watch
// measured them. The runtime's start-up starts the installed watch after
// the net layer and its end stops it before the net layer stops.
//
// The network transport provides the watch (INetReachabilityWatch) and the
// program installs it with CNetReachability::SetWatch. With none installed,
// Start and Stop do nothing and the statuses stay unknown.

#include <cstdint>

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
    enum ENetStatus : std::int32_t {
        eNetStatus_Unknown = 0,
        eNetStatus_NotReachable = 1,
        eNetStatus_ReachableViaWWAN = 2,
        eNetStatus_ReachableViaWiFi = 3,
    };
    // What a platform watch measures for one link, before conversion.
    enum EPlatformStatus : std::int32_t {
        ePlatform_NotReachable = 0,
        ePlatform_ReachableViaWiFi = 1,
        ePlatform_ReachableViaWWAN = 2,
    };

    // The local wireless link, the default route, the named host.
    static ENetStatus mLocalStatus;
    static ENetStatus mInternetStatus;
    static ENetStatus mHostNameStatus;

    // Start and Stop of the installed watch.
    static void Start();
    static void Stop();

    // Called by the watch only.
    static void SetLocalStatus(ENetStatus status) { mLocalStatus = status; }
    static void SetInternetStatus(ENetStatus status) { mInternetStatus = status; }
    static void SetHostNameStatus(ENetStatus status) { mHostNameStatus = status; }

    // "eNetStatus_Unknown" and so on; "**** Unknown ****" for other values.
    static const char* GetStatusStr(std::int32_t status);
    // Via Wi-Fi and via WWAN keep their meaning; anything else is not
    // reachable.
    static ENetStatus TranslateStatus(std::int32_t platformStatus);

    // Installs `watch` (null: none) and returns the one installed before
    // (null for none). The caller keeps ownership and keeps the watch alive
    // while it is installed; swap watches only while stopped.
    static INetReachabilityWatch* SetWatch(INetReachabilityWatch* watch);
    static INetReachabilityWatch* GetWatch();
};

} // namespace qor::sal
