#pragma once
// Engine listeners: the shared handle and the listener base a transport
// builds on. The factory lives with the transport
// (socket/vynNetListenerFactory.h).

#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/refcount.h"
#include "vyn/net/vynNetSocket.h"

namespace qor {

namespace vyn {
class INetListener;
} // namespace vyn

class vynNetListener {
public:
    enum EResult : std::int32_t {
        eReady = 0,             // the listening socket is ready
        eClosed = 1,            // it was closed
        eFailed = 2,            // it failed
        eAcceptedConnected = 3, // an accepted socket is connected (the socket argument)
        eAcceptedClosed = 4,    // an accepted socket was closed
        eAcceptedLost = 5,      // an accepted socket was lost
        eAcceptedFailed = 6,    // an accepted socket failed
        eAcceptedData = 7,      // an accepted socket has data waiting
    };
    using TDelegate = dtl::delegate<void(vynNetListener&, vynNetSocket&, EResult)>;

    vynNetListener() = default;
    explicit vynNetListener(vyn::INetListener* listener);
    vynNetListener(const vynNetListener& other);
    vynNetListener& operator=(const vynNetListener& other);
    ~vynNetListener();

    bool IsOk() const { return mListener != nullptr; }
    vyn::INetListener* Get() const { return mListener; }
    void Reset();
    // Unbound: port 0, no statistics; SetDrawTraza does nothing.
    std::uint16_t GetPort() const;
    const vynNetStats* GetStats() const;
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received);

private:
    vyn::INetListener* mListener = nullptr;
};

namespace vyn {

// What a transport implements behind vynNetListener.
class INetListener : public dtl::CRefCount {
public:
    virtual std::uint16_t GetPort() const = 0;
    virtual const vynNetStats* GetStats() const = 0;
    virtual void SetDrawTraza(std::uint8_t sent, std::uint8_t received) = 0;
    // In the list of accepted sockets, the record of `newer` now names
    // `older`, keeping its other data; false when `newer` is not listed.
    [[nodiscard]] virtual bool ReconnectionFrom(vynNetSocket& older, vynNetSocket& newer) = 0;
};

} // namespace vyn

} // namespace qor
