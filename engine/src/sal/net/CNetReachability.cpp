// The reachability statuses, their texts, and the slot of the watch that
// keeps them current.
#include "sal/net/CNetReachability.h"

namespace qor::sal {

namespace {
// Forwards start and stop requests to one installed watch and turns status numbers into enum
// values or text. The watch is a plain pointer that nothing here deletes, and with none installed
// Start and Stop do nothing.
INetReachabilityWatch* sWatch = nullptr;
} // namespace

CNetReachability::ENetStatus CNetReachability::mLocalStatus = CNetReachability::eNetStatus_Unknown;
CNetReachability::ENetStatus CNetReachability::mInternetStatus = CNetReachability::eNetStatus_Unknown;
CNetReachability::ENetStatus CNetReachability::mHostNameStatus = CNetReachability::eNetStatus_Unknown;

INetReachabilityWatch* CNetReachability::GetWatch() { return sWatch; }

// Returns the watch it replaces, so a caller can put it back later. The swap neither stops the old
// watch nor starts the new one.
INetReachabilityWatch* CNetReachability::SetWatch(INetReachabilityWatch* watch)
{
    INetReachabilityWatch* previous = sWatch;
    sWatch = watch;
    return previous;
}

void CNetReachability::Start()
{
    if (sWatch) sWatch->Start();
}

void CNetReachability::Stop()
{
    if (sWatch) sWatch->Stop();
}

const char* CNetReachability::GetStatusStr(std::int32_t status)
{
    switch (status) {
    case eNetStatus_Unknown: return "eNetStatus_Unknown";
    case eNetStatus_NotReachable: return "eNetStatus_NotReachable";
    case eNetStatus_ReachableViaWWAN: return "eNetStatus_ReachableViaWWAN";
    case eNetStatus_ReachableViaWiFi: return "eNetStatus_ReachableViaWiFi";
    default: return "**** Unknown ****";
    }
}

// Every value other than the two reachable ones, negatives included, becomes NotReachable, so the
// result is never Unknown.
CNetReachability::ENetStatus CNetReachability::TranslateStatus(std::int32_t platformStatus)
{
    switch (platformStatus) {
    case ePlatform_ReachableViaWiFi: return eNetStatus_ReachableViaWiFi;
    case ePlatform_ReachableViaWWAN: return eNetStatus_ReachableViaWWAN;
    default: return eNetStatus_NotReachable;
    }
}

} // namespace qor::sal
