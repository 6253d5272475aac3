#pragma once
// The reachability watch on Linux. Internet: a default route (IPv4 or IPv6)
// on an up interface other than loopback. Local: an up wireless interface.
// Host: only when a host is named, the interface the route to that host's
// first address leaves by (the name is resolved, nothing is sent). An up
// wireless or Ethernet interface counts as "via Wi-Fi", any other up
// interface as "via WWAN"; a host on this machine counts as "via Wi-Fi".
//
// Route and link notifications arrive on a route socket watched by the run
// loop; each one measures the three links again. Without a named host the
// host status is never measured and stays as it was (unknown at first).

#include <cstdint>

#include "sal/net/CNetReachability.h"
#include "sal/net/posix/CRunLoop.h"

namespace qor::res {
class CResLock;
}

namespace qor::sal {

class CPosixReachabilityWatch final : public INetReachabilityWatch, private IRunLoopSource {
public:
    // One measurement, in platform statuses (CNetReachability::EPlatformStatus).
    struct TMeasure {
        std::int32_t mHost = CNetReachability::ePlatform_NotReachable;
        std::int32_t mInternet = CNetReachability::ePlatform_NotReachable;
        std::int32_t mLocal = CNetReachability::ePlatform_NotReachable;
    };
    // Measures the links; `host` is empty when no host is named.
    using TProbe = TMeasure (*)(const char* host, void* context);

    static constexpr int kMaxHostLength = 255;

    CPosixReachabilityWatch() = default;
    ~CPosixReachabilityWatch() override;
    CPosixReachabilityWatch(const CPosixReachabilityWatch&) = delete;
    CPosixReachabilityWatch& operator=(const CPosixReachabilityWatch&) = delete;

    // The host to watch (null or empty: none). False, the host unchanged,
    // for a name longer than kMaxHostLength. While started, the links are
    // measured again at once.
    bool SetHost(const char* host);
    const char* GetHost() const { return mHost; }
    // Replaces the measurement (null: the system's); a seam for tests.
    void SetProbe(TProbe probe, void* context);

    // Opens the route socket on the current run loop (the watch still
    // measures once when it cannot), then stores host, internet and local
    // statuses in that order.
    void Start() override;
    void Stop() override;
    bool IsStarted() const { return mStarted; }
    // Whether route notifications reach the watch.
    bool IsListening() const { return mFd >= 0; }
    // Measures and stores the statuses, as a notification does.
    void Refresh();

    static TMeasure MeasureSystem(const char* host, void* context);

private:
    void OnReadable() override;
    void OnWritable() override {}
    void CloseSocket();

    int mFd = -1;
    bool mStarted = false;
    char mHost[kMaxHostLength + 1] = {};
    TProbe mProbe = &MeasureSystem;
    void* mProbeContext = nullptr;
};

// Reads ReachabilityHost from the configuration's Net section into the
// watch: absent or empty is no host. False, no host set, for a value that
// is not a text or is too long.
inline constexpr const char* kNetReachabilityHostSetting = "ReachabilityHost";
bool ReadNetReachabilitySettings(const res::CResLock& netSection, CPosixReachabilityWatch& watch);

} // namespace qor::sal
