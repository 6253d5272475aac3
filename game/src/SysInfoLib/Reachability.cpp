// Web reachability, asked of the engine's reachability watch at most once a
// period.
#include "SysInfoLib/SysInfoLib.h"
#include "sal/net/CNetReachability.h"
#include "vyn/time/clock.h"

namespace {

bool WatchedHostReachable(void*)
{
    const auto status = qor::sal::CNetReachability::mHostNameStatus;
    return status == qor::sal::CNetReachability::eNetStatus_ReachableViaWiFi ||
           status == qor::sal::CNetReachability::eNetStatus_ReachableViaWWAN;
}

TSIReachabilityProbe sProbe = &WatchedHostReachable;
void* sProbeContext = nullptr;
// The monotonic clock starts at 0, so the first check is told by its flag,
// not by its time.
bool sChecked = false;
double sLastCheck = 0.0;
bool sReachable = false;

} // namespace

bool SI_IsConnectedToWeb()
{
    const double now = qor::vyn::time::GetCurrentSec();
    if (!sChecked || now - sLastCheck >= kSIReachabilityPeriodSeconds) {
        sReachable = sProbe(sProbeContext);
        sLastCheck = now;
        sChecked = true;
    }
    return sReachable;
}

void SI_SetReachabilityProbe(TSIReachabilityProbe probe, void* context)
{
    sProbe = probe ? probe : &WatchedHostReachable;
    sProbeContext = probe ? context : nullptr;
}

void SI_ResetReachability()
{
    sChecked = false;
    sLastCheck = 0.0;
    sReachable = false;
}
