// The debug services' start-up entry points and the slot behind them.
#include "vyn/DebugStart.h"

namespace qor::vyn::dbg {

namespace {

// Stands in until the debug services install their start-up: no manager and
// no service exist, which is also the state of an application that does not
// ask for debug services, so 0 is the honest answer.
class CNoDebugServices final : public IDebugServices {
public:
    int Init(CApplicationBase*) override { return 0; }
    void End() override {}
};

CNoDebugServices sNoDebugServices;
IDebugServices* sDebugServices = nullptr;

} // namespace

IDebugServices& GetDebugServices() { return sDebugServices ? *sDebugServices : sNoDebugServices; }

IDebugServices* SetDebugServices(IDebugServices* services)
{
    IDebugServices* previous = &GetDebugServices();
    sDebugServices = services;
    return previous;
}

int vynDebugMgrInit(CApplicationBase* application) { return GetDebugServices().Init(application); }

void vynDebugMgrEnd() { GetDebugServices().End(); }

} // namespace qor::vyn::dbg
