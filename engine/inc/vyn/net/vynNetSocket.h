#pragma once
// Engine sockets: the shared handle the protocol holds and the interface a
// transport implements behind it.
//
// A socket reports everything that happens to it (connected, closed, data on
// a channel...) to its result observers, always from the main loop (the
// socket manager's task), never from inside the
// call that caused it. Each socket has two receive channels, 0 and 1.
//
// The factories live with the transport (socket/vynNetSocketFactory.h). The
// in-memory pipe (connection/vynNetPipe.h) gives tests a pair of connected
// sockets.

#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "vyn/strings/HashString.h"

namespace qor {

// One round-trip measurement: three 32-bit words, carried unchanged as the
// payload of "NotifyPing".
struct vynNetResponsePing {
    std::int32_t mValues[3] = {0, 0, 0};
};
static_assert(sizeof(vynNetResponsePing) == 12, "the ping record is 12 bytes on the wire");

// Statistics of a socket or listener: traffic counters, then the last ping.
struct vynNetStats {
    std::uint8_t mCounters[32] = {};
    vynNetResponsePing mPing;
};

namespace vyn {
class INetSocket;
} // namespace vyn

class vynNetSocket {
public:
    enum EResult : std::int32_t {
        eConnected = 0,
        eClosed = 1,
        eLost = 2,
        eError = 3,
        eCannotConnect = 4,
        eDataReceived = 5, // the last argument is the channel, 0 or 1
        eNewAccepted = 6,  // listening sockets only; the other socket is the new one
    };
    enum EState : std::int32_t {
        eStateNotInitialised = -1,
        eStateError = 0,
        eStateCannotConnect = 1,
        eStateConnecting = 2, // or starting to listen
        eStateOnline = 3,     // connected or listening; sends queued before still going out
        eStateReady = 4,
        eStateClosed = 5,
        eStateLost = 6,
    };
    // The last argument of every result but eDataReceived.
    static constexpr std::uint32_t kNoValue = 0xFFFFFFFFu;
    // (this socket, other socket or unbound, result, channel)
    using TResultDelegate = dtl::delegate<void(vynNetSocket&, vynNetSocket&, EResult, std::uint32_t)>;

    vynNetSocket() = default;
    explicit vynNetSocket(vyn::INetSocket* socket);
    vynNetSocket(const vynNetSocket& other);
    vynNetSocket& operator=(const vynNetSocket& other);
    ~vynNetSocket();

    bool IsOk() const { return mSocket != nullptr; }
    vyn::INetSocket* Get() const { return mSocket; }
    bool operator==(const vynNetSocket& other) const { return mSocket == other.mSocket; }
    bool operator!=(const vynNetSocket& other) const { return mSocket != other.mSocket; }
    void Reset();

    // Unbound answers: state and type -1, port 0, empty address, no
    // statistics, -1 for the three transfers; the commands do nothing.
    std::int32_t GetState() const;
    std::int32_t GetType() const;
    std::uint16_t GetPort() const;
    vyn::HashString<vyn::CHStrMgrNS> GetAddress() const;
    const vynNetStats* GetStats() const;
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received);
    // Drops the transport after a protocol version mismatch.
    void SetVersionError();
    // >= 0: the bytes taken (fewer than size on a partial write); < 0: none.
    // A null buffer or a negative size takes nothing.
    std::int32_t Send(const std::uint8_t* bytes, std::int32_t size, std::uint32_t flags);
    // Bytes waiting on a channel; -1 unbound or for a channel other than 0, 1.
    std::int32_t DataToReceive(std::uint32_t channel) const;
    // Copies at most capacity waiting bytes of the channel into destination
    // and answers how many; -1 unbound, for a bad channel, a null
    // destination or a negative capacity.
    std::int32_t Receive(std::uint32_t channel, std::uint8_t* destination, std::int32_t capacity);
    void AddResultDelegate(const TResultDelegate& delegate);
    // Removes every copy of the delegate.
    void RemoveResultDelegate(const TResultDelegate& delegate);

private:
    vyn::INetSocket* mSocket = nullptr;
};

namespace vyn {

// What a transport implements behind vynNetSocket.
class INetSocket : public dtl::CRefCount {
public:
    using EResult = vynNetSocket::EResult;
    using TResultDelegate = vynNetSocket::TResultDelegate;

    // An EState value; the socket type: 0 listening, 1 talker or accepted.
    virtual std::int32_t GetState() const = 0;
    virtual std::int32_t GetType() const = 0;
    virtual std::uint16_t GetPort() const = 0;
    virtual HashString<CHStrMgrNS> GetAddress() const = 0;
    virtual const vynNetStats* GetStats() const = 0;
    virtual void SetDrawTraza(std::uint8_t sent, std::uint8_t received) = 0;
    virtual void SetVersionError() = 0;
    // The handle has checked the arguments (buffer, size, channel,
    // destination, capacity) before these are called.
    virtual std::int32_t Send(const std::uint8_t* bytes, std::int32_t size, std::uint32_t flags) = 0;
    virtual std::int32_t DataToReceive(std::uint32_t channel) const = 0;
    virtual std::int32_t Receive(std::uint32_t channel, std::uint8_t* destination, std::int32_t capacity) = 0;
    // Connects again to the same peer; the outcome arrives later as
    // eConnected or eCannotConnect.
    virtual void Reconnect() = 0;
    // Takes over the newer socket's transport, leaving the newer one empty
    // and silent; false (nothing changed) when it cannot.
    [[nodiscard]] virtual bool ReconnectionFrom(INetSocket& newer) = 0;
    // The transport kind: ReconnectionFrom only joins sockets of one kind.
    virtual std::uintptr_t Kind() const = 0;

    void AddResultDelegate(const TResultDelegate& delegate);
    void RemoveResultDelegate(const TResultDelegate& delegate);

protected:
    // Tells every observer, in order; observers added or removed meanwhile
    // take effect from the next result.
    void Notify(EResult result, std::uint32_t channel, vynNetSocket other = vynNetSocket());
    void ClearResultDelegates() { mObservers.clear(); }

private:
    dtl::vector<TResultDelegate> mObservers;
};

} // namespace vyn

} // namespace qor
