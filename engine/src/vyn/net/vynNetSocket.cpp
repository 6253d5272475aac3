// The engine socket handle and the observers of a socket.
#include "vyn/net/vynNetSocket.h"

namespace qor {

// Gives callers a counted handle on a socket and keeps the socket's list of observers. Copies of a
// handle share one socket, and each holds its own reference until it is reset, reassigned or
// destroyed. Calls are checked for an empty handle and bad arguments, then passed on. Events
// travel the other way: Notify wraps the socket in a handle and calls the registered delegates
// with it.
vynNetSocket::vynNetSocket(vyn::INetSocket* socket) : mSocket(socket)
{
    if (mSocket) mSocket->AddRef();
}

vynNetSocket::vynNetSocket(const vynNetSocket& other) : vynNetSocket(other.mSocket) {}

vynNetSocket& vynNetSocket::operator=(const vynNetSocket& other)
{
    if (other.mSocket) other.mSocket->AddRef();
    vyn::INetSocket* old = mSocket;
    mSocket = other.mSocket;
    if (old) old->Release();
    return *this;
}

vynNetSocket::~vynNetSocket() { Reset(); }

void vynNetSocket::Reset()
{
    vyn::INetSocket* old = mSocket;
    // Cleared before Release, so code that runs during the release already sees an empty handle.
    mSocket = nullptr;
    if (old) old->Release();
}

std::int32_t vynNetSocket::GetState() const { return mSocket ? mSocket->GetState() : -1; }

std::int32_t vynNetSocket::GetType() const { return mSocket ? mSocket->GetType() : -1; }

std::uint16_t vynNetSocket::GetPort() const { return mSocket ? mSocket->GetPort() : 0; }

vyn::HashString<vyn::CHStrMgrNS> vynNetSocket::GetAddress() const
{
    return mSocket ? mSocket->GetAddress() : vyn::HashString<vyn::CHStrMgrNS>();
}

const vynNetStats* vynNetSocket::GetStats() const { return mSocket ? mSocket->GetStats() : nullptr; }

void vynNetSocket::SetDrawTraza(std::uint8_t sent, std::uint8_t received)
{
    if (mSocket) mSocket->SetDrawTraza(sent, received);
}

void vynNetSocket::SetVersionError()
{
    if (mSocket) mSocket->SetVersionError();
}

std::int32_t vynNetSocket::Send(const std::uint8_t* bytes, std::int32_t size, std::uint32_t flags)
{
    // A size of 0 is passed on to the socket; only a negative size is refused here.
    if (!mSocket || !bytes || size < 0) return -1;
    return mSocket->Send(bytes, size, flags);
}

std::int32_t vynNetSocket::DataToReceive(std::uint32_t channel) const
{
    // Channels 0 and 1 are the valid ones; Receive applies the same limit.
    if (!mSocket || channel > 1) return -1;
    return mSocket->DataToReceive(channel);
}

std::int32_t vynNetSocket::Receive(std::uint32_t channel, std::uint8_t* destination, std::int32_t capacity)
{
    if (!mSocket || channel > 1 || !destination || capacity < 0) return -1;
    return mSocket->Receive(channel, destination, capacity);
}

void vynNetSocket::AddResultDelegate(const TResultDelegate& delegate)
{
    if (mSocket) mSocket->AddResultDelegate(delegate);
}

void vynNetSocket::RemoveResultDelegate(const TResultDelegate& delegate)
{
    if (mSocket) mSocket->RemoveResultDelegate(delegate);
}

namespace vyn {

void INetSocket::AddResultDelegate(const TResultDelegate& delegate)
{
    // Notify calls its entries without testing them, so empty delegates are kept out here.
    // Duplicates are accepted: a delegate added twice is called twice.
    if (!delegate.empty()) (void)mObservers.push_back(delegate);
}

void INetSocket::RemoveResultDelegate(const TResultDelegate& delegate)
{
    // Runs backwards so that an erase moves only entries already compared. With three entries,
    // erasing 1 brings the old 2 down to 1 while the loop goes on to 0. Every equal delegate is
    // removed, and an empty list ends at once.
    for (std::uint32_t i = mObservers.size(); i-- > 0;)
        if (mObservers[i] == delegate) mObservers.erase(mObservers.begin() + i);
}

void INetSocket::Notify(EResult result, std::uint32_t channel, vynNetSocket other)
{
    // The handle keeps this socket alive while observers drop theirs.
    vynNetSocket self(this);
    // Observers may add or remove delegates while being called, which would disturb a loop over
    // the live list. Changes made during the loop count from the next Notify, so a delegate
    // removed midway can still be called once.
    const dtl::vector<TResultDelegate> observers(mObservers);
    for (const TResultDelegate& observer : observers) observer(self, other, result, channel);
}

} // namespace vyn

} // namespace qor
