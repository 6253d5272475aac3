// The reachability watch's entry points and the slot of the watch behind them.
#include "sal/net/CNetReachability.h"

namespace qor::sal {

namespace {

// Stands in until the network transport installs the platform's watch.
class CNoReachabilityWatch final : public INetReachabilityWatch {
public:
    void Start() override {}
    void Stop() override {}
};

CNoReachabilityWatch sNoWatch;
INetReachabilityWatch* sWatch = nullptr;

} // namespace

INetReachabilityWatch& CNetReachability::GetWatch() { return sWatch ? *sWatch : sNoWatch; }

INetReachabilityWatch* CNetReachability::SetWatch(INetReachabilityWatch* watch)
{
    INetReachabilityWatch* previous = &GetWatch();
    sWatch = watch;
    return previous;
}

void CNetReachability::Start() { GetWatch().Start(); }

void CNetReachability::Stop() { GetWatch().Stop(); }

} // namespace qor::sal
