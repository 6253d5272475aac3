// The net layer's entry points and the slot of the layer behind them.
#include "vyn/net/vynNet.h"

namespace qor {

namespace vyn::net {

namespace {

// Stands in until the network protocol core installs its layer: the runtime
// then runs without a network, as it does when the platform network is
// missing, except that nothing reports a failure.
class CNoNetLayer final : public INetLayer {
public:
    bool Init() override { return true; }
    void End() override {}
};

CNoNetLayer sNoNetLayer;
INetLayer* sNetLayer = nullptr;

} // namespace

INetLayer& GetNetLayer() { return sNetLayer ? *sNetLayer : sNoNetLayer; }

INetLayer* SetNetLayer(INetLayer* layer)
{
    INetLayer* previous = &GetNetLayer();
    sNetLayer = layer;
    return previous;
}

} // namespace vyn::net

bool vynNetInit() { return vyn::net::GetNetLayer().Init(); }

void vynNetEnd() { vyn::net::GetNetLayer().End(); }

} // namespace qor
