// libFuzzer target: bytes from any client on fresh TCP connections and UDP
// pseudo-connections to a listening combined socket on loopback, the way
// unpaired clients reach its pairing: short numbers, guessed numbers,
// floods of records. The waiting lists never pass their bound, every record
// leaves once the pairing limit has passed, and each pair joins one client
// of each kind.
//
// Input: up to 12 records of a kind byte (bit 0: UDP, else TCP), a length
// byte and that many bytes sent on a new client of that kind.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "sal/net/posix/CRunLoop.h"
#include "sal/net/socket/CNetSocketManager.h"
#include "vyn/net/socket/CNetSocketMIX.h"
#include "vyn/net/socket/vynNetSocketFactory.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/time/CQueueManager.h"
#include "vyn/time/ManualTimeSource.h"

namespace {

using qor::vynNetSocket;

struct TCount {
    int accepted = 0;
    void On(vynNetSocket&, vynNetSocket&, vynNetSocket::EResult r, std::uint32_t)
    {
        accepted += r == vynNetSocket::eNewAccepted;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qor;
    if (!vyn::CHStrMgr::mHolder.Init()) return 0;
    vyn::time::CManualTimeSource clock;
    vyn::time::CScopedTimeSource scope(clock);
    vynQueueManager queues;
    if (!queues.Init(1)) return 0;
    vynQueueManager::SetDefault(queues);
    sal::CNetSocketManager manager;
    if (!manager.Init()) std::abort();
    sal::CNetSocketManager::sNetSocketManagerDefault = &manager;
    auto frame = [&](unsigned ms) {
        clock.AdvanceMili(ms);
        (void)sal::CRunLoop::GetCurrent().Pump();
        queues.Update();
    };
    {
        TCount count;
        vynNetSocket listener;
        if (!vynNetSocket_CreateMIX(listener, "127.0.0.1", 0, 0, vynNetSocket::TResultDelegate(&count, &TCount::On),
                                    {}))
            std::abort();
        auto* mix = static_cast<vyn::CNetSocketMIX*>(listener.Get());
        std::vector<vynNetSocket> clients;
        int tcpClients = 0, udpClients = 0;
        std::size_t at = 0;
        while (at + 2 <= size && clients.size() < 12) {
            const bool udp = data[at] & 1;
            const std::size_t length = data[at + 1];
            at += 2;
            if (length > size - at) break;
            vynNetSocket client;
            if ((udp ? vynNetSocket_CreateUDP : vynNetSocket_CreateTCP)(client, "127.0.0.1", listener.GetPort(), 1, {},
                                                                        {})) {
                if (length > 0) (void)client.Send(data + at, std::int32_t(length), udp ? 0 : 4);
                clients.push_back(client);
                ++(udp ? udpClients : tcpClients);
            }
            at += length;
        }
        for (int i = 0; i < 30; ++i) {
            frame(16);
            if (mix->WaitingTcp() > vyn::CNetSocketMIX::kMaxWaiting ||
                mix->WaitingUdp() > vyn::CNetSocketMIX::kMaxWaiting)
                std::abort();
        }
        // Past the pairing limit every record has left.
        for (int i = 0; i < 30; ++i) frame(500);
        if (mix->WaitingTcp() + mix->WaitingUdp() != 0) std::abort();
        // A pair takes one client of each kind: a guessed number joins at
        // most as many pairs as the smaller side.
        if (count.accepted > std::min(tcpClients, udpClients)) std::abort();
        clients.clear();
        listener.Reset();
    }
    for (int i = 0; i < 100 && manager.NewCount() + manager.ActiveCount() > 0; ++i) {
        clock.AdvanceMili(200);
        (void)sal::CRunLoop::GetCurrent().Pump();
        manager.Update(true, false);
    }
    sal::CNetSocketManager::sNetSocketManagerDefault = nullptr;
    manager.End();
    vynQueueManager::SetDefault(vynQueueManager());
    return 0;
}
