#pragma once
// A listener over a listening engine socket made by the default factory (a
// combined socket): it keeps a record of each client the socket accepted
// and reports the listening socket's life and each client's to one
// delegate.
//
// Results: 0 ready, 1 closed, 2 failed (the listener then ends itself);
// for a client with a record: 3 ready, then 4 closed, 5 lost or 6 failed
// (the record goes); 7 data waiting (with or without a record). A client
// record holds the client socket until its record goes.

#include <cstdint>

#include "dtl/vector.h"
#include "vyn/net/vynNetListener.h"

namespace qor::vyn {

class CNetListener final : public INetListener {
public:
    CNetListener() = default;
    ~CNetListener() override;
    CNetListener(const CNetListener&) = delete;
    CNetListener& operator=(const CNetListener&) = delete;

    // Ends a previous life, then listens on `address` and `port` (0: the
    // system chooses). False, listener ended, when the socket cannot be made.
    [[nodiscard]] bool Init(const char* address, std::uint16_t port, const vynNetListener::TDelegate& result);
    // Listens through a socket made elsewhere. False for an unbound one.
    [[nodiscard]] bool Init(vynNetSocket& socket, const vynNetListener::TDelegate& result);
    void End();

    vynNetSocket GetSocket() const { return mSocket; }
    std::uint16_t GetPort() const override { return mSocket.GetPort(); }
    const vynNetStats* GetStats() const override { return mSocket.GetStats(); }
    void SetDrawTraza(std::uint8_t, std::uint8_t) override {}
    [[nodiscard]] bool ReconnectionFrom(vynNetSocket& keep, vynNetSocket& from) override;

    // The step of a client's record: 1 accepted, 2 ready; 0 without one.
    std::int32_t ClientStep(const vynNetSocket& client) const;
    std::uint32_t ClientCount() const { return mClients.size(); }

private:
    struct TInfoClient {
        vynNetSocket mSocket;
        std::int32_t mStep;
    };

    std::int32_t Find(const vynNetSocket& client) const;
    void Notify(vynNetListener::EResult result, vynNetSocket socket);
    void ListenerSocketResult(vynNetSocket& source, vynNetSocket& other, vynNetSocket::EResult result, std::uint32_t);
    void AcceptedSocketResult(vynNetSocket& source, vynNetSocket& other, vynNetSocket::EResult result, std::uint32_t);

    bool mInitialized = false;
    vynNetSocket mSocket;
    dtl::vector<TInfoClient> mClients;
    vynNetListener::TDelegate mResult;
};

} // namespace qor::vyn
