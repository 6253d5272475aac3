#pragma once
// Engine listeners: the shared handle, the listener base a transport builds
// on, and the factory behind vynNetListener_Create.
//
// Until the transport is built the factory is a stand-in that makes no
// listener and answers false, so nothing listens. A real listener binds the
// loopback address unless a setting names another one.

#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/refcount.h"
#include "vyn/net/vynNetSocket.h"

namespace qor {

namespace vyn {
class CNetListener;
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
    };
    using TDelegate = dtl::delegate<void(vynNetListener&, vynNetSocket&, EResult)>;

    vynNetListener() = default;
    explicit vynNetListener(vyn::CNetListener* listener);
    vynNetListener(const vynNetListener& other);
    vynNetListener& operator=(const vynNetListener& other);
    ~vynNetListener();

    bool IsOk() const { return mListener != nullptr; }
    vyn::CNetListener* Get() const { return mListener; }
    void Reset();
    // Unbound: port 0, no statistics; SetDrawTraza does nothing.
    std::uint16_t GetPort() const;
    const vynNetStats* GetStats() const;
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received);

private:
    vyn::CNetListener* mListener = nullptr;
};

namespace vyn {

// What a transport implements behind vynNetListener.
class CNetListener : public dtl::CRefCount {
public:
    virtual std::uint16_t GetPort() const = 0;
    virtual const vynNetStats* GetStats() const = 0;
    virtual void SetDrawTraza(std::uint8_t sent, std::uint8_t received) = 0;
    // In the list of accepted sockets, the record of `newer` now names
    // `older`, keeping its other data; false when `newer` is not listed.
    [[nodiscard]] virtual bool ReconnectionFrom(vynNetSocket& older, vynNetSocket& newer) = 0;
};

} // namespace vyn

// (out, local port, observer) -> true with `out` bound to a new listener, or
// false with `out` unbound.
using TNetListenerFactory = bool (*)(vynNetListener& out, std::uint16_t port,
                                     const vynNetListener::TDelegate& observer);
extern TNetListenerFactory gNetListenerFactory;

// Releases what `out` holds, then makes a listener through gNetListenerFactory.
[[nodiscard]] bool vynNetListener_Create(vynNetListener& out, std::uint16_t port,
                                         const vynNetListener::TDelegate& observer);

namespace vyn {
// The factory in place until the transport exists: no listener, false.
bool NetListenerCreateSeam(vynNetListener& out, std::uint16_t port, const vynNetListener::TDelegate& observer);
} // namespace vyn

} // namespace qor
