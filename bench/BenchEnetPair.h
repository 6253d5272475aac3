// The ENet peer of the network benchmarks: a server and a client host on
// loopback, connected on one channel, carrying reliable messages of one
// size from the client to the server.
#pragma once

#include <enet/enet.h>

#include <cstdint>

#include "BenchRequire.h"

// Both ends live in one object and advance only when the constructor or Deliver services them, so
// no second thread is involved.
template <int kBytes> class CBenchEnetPair {
public:
    CBenchEnetPair()
    {
        // The static belongs to one kBytes instantiation, so each message size initialises ENet
        // once, at its first construction.
        static const bool sInit = enet_initialize() == 0;
        BenchRequire(sInit, "enet");
        ENetAddress address;
        address.host = ENET_HOST_ANY;
        BenchRequire(enet_address_set_host(&address, "127.0.0.1") == 0, "loopback");
        // Port 0 lets the system pick a free port, which is read back from the socket below
        // because the client needs the real number.
        address.port = 0;
        mServer = enet_host_create(&address, 1, 1, 0, 0);
        BenchRequire(mServer != nullptr, "enet server");
        ENetAddress bound;
        BenchRequire(enet_socket_get_address(mServer->socket, &bound) == 0, "enet port");
        mClient = enet_host_create(nullptr, 1, 1, 0, 0);
        BenchRequire(mClient != nullptr, "enet client");
        bound.host = address.host;
        mPeer = enet_host_connect(mClient, &bound, 1, 0);
        BenchRequire(mPeer != nullptr, "enet connect");
        bool connected = false;
        // The client's service call waits up to 1 ms, so a handshake that never completes fails
        // after roughly two seconds instead of hanging.
        for (int i = 0; i < 2000 && !connected; ++i) {
            ENetEvent event;
            while (enet_host_service(mServer, &event, 0) > 0) {}
            while (enet_host_service(mClient, &event, 1) > 0)
                connected = connected || event.type == ENET_EVENT_TYPE_CONNECT;
        }
        BenchRequire(connected, "enet handshake");
        // The pattern wraps at 256: byte 36 is 252 and byte 37 is 259 - 256 = 3.
        for (int i = 0; i < kBytes; ++i) mBytes[i] = std::uint8_t(i * 7);
    }
    ~CBenchEnetPair()
    {
        // The peer belongs to the client host, so it is disconnected before that host is
        // destroyed.
        enet_peer_disconnect_now(mPeer, 0);
        enet_host_destroy(mClient);
        enet_host_destroy(mServer);
    }
    CBenchEnetPair(const CBenchEnetPair&) = delete;
    CBenchEnetPair& operator=(const CBenchEnetPair&) = delete;

    // Sends `count` reliable messages and services both hosts, at most
    // `passes` times, until the server has taken them all.
    bool Deliver(int count, int passes)
    {
        for (int i = 0; i < count; ++i) {
            ENetPacket* packet = enet_packet_create(mBytes, kBytes, ENET_PACKET_FLAG_RELIABLE);
            if (!packet || enet_peer_send(mPeer, 0, packet) != 0) return false;
        }
        enet_host_flush(mClient);
        // mDelivered runs on across calls, so after 300 messages a count of 100 aims at 400.
        const std::int64_t target = mDelivered + count;
        for (int pass = 0; pass < passes && mDelivered < target; ++pass) {
            ENetEvent event;
            while (enet_host_service(mServer, &event, 0) > 0) {
                if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
                ++mDelivered;
                if (event.packet->dataLength == kBytes) mChecksum += event.packet->data[kBytes - 1];
                enet_packet_destroy(event.packet);
            }
            // Servicing the client takes in the server's acknowledgements, without which ENet
            // would send the reliable messages again.
            while (enet_host_service(mClient, &event, 0) > 0) {}
        }
        return mDelivered == target;
    }
    std::int64_t Checksum() const { return mChecksum; }

private:
    ENetHost* mServer = nullptr;
    ENetHost* mClient = nullptr;
    ENetPeer* mPeer = nullptr;
    std::uint8_t mBytes[kBytes];
    std::int64_t mDelivered = 0;
    std::int64_t mChecksum = 0;
};
