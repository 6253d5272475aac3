// The in-memory socket pair.
#include "vyn/net/connection/vynNetPipe.h"

#include <cstring>

#include "dtl/type_id.h"

namespace qor::vyn {

// Joins two socket ends in memory, so that bytes sent on one can be received on the other without
// a network. Send writes straight into the peer's channel and queues an event there; observers
// hear of it when that end is polled. Ends register with the default socket manager, which must be
// started, and know each other through plain mPeer pointers that are set and cleared in pairs.
// Close, Break and the destructor cut the link, while ReconnectionFrom moves it to another end.
bool CNetPipeSocket::CreatePair(vynNetSocket& a, vynNetSocket& b, CNetPipeSocket** endA, CNetPipeSocket** endB)
{
    a.Reset();
    b.Reset();
    sal::CNetSocketManager* manager = sal::CNetSocketManager::sNetSocketManagerDefault;
    if (!manager || !manager->IsStarted()) return false;
    CNetPipeSocket* first = dtl::NewRefCounted<CNetPipeSocket>(std::uint16_t(1));
    CNetPipeSocket* second = dtl::NewRefCounted<CNetPipeSocket>(std::uint16_t(2));
    vynNetSocket holdA(first), holdB(second); // frees both on any failure below
    if (!first || !second || !manager->Add(first)) return false;
    // Set only after Add succeeded, because the destructor uses it to decide whether to call
    // Remove.
    first->mManager = manager;
    if (!manager->Add(second)) return false;
    second->mManager = manager;
    first->mPeer = second;
    second->mPeer = first;
    // Queued and not notified at once, which leaves the caller time to attach observers before the
    // next Poll.
    first->Queue(vynNetSocket::eConnected);
    second->Queue(vynNetSocket::eConnected);
    a = holdA;
    b = holdB;
    if (endA) *endA = first;
    if (endB) *endB = second;
    return true;
}

// Makes a registered end without a peer; Send on it returns -1 until Link or ReconnectionFrom
// gives it one.
bool CNetPipeSocket::CreateEnd(vynNetSocket& out, std::uint16_t port, CNetPipeSocket** end)
{
    out.Reset();
    sal::CNetSocketManager* manager = sal::CNetSocketManager::sNetSocketManagerDefault;
    if (!manager || !manager->IsStarted()) return false;
    CNetPipeSocket* made = dtl::NewRefCounted<CNetPipeSocket>(port);
    vynNetSocket hold(made);
    if (!made || !manager->Add(made)) return false;
    made->mManager = manager;
    out = hold;
    if (end) *end = made;
    return true;
}

bool CNetPipeSocket::Link(CNetPipeSocket& a, CNetPipeSocket& b)
{
    // Refuses a link to itself, an end that already has a peer, and an end not registered with a
    // manager.
    if (&a == &b || a.mPeer || b.mPeer || !a.mManager || !b.mManager) return false;
    a.mPeer = &b;
    b.mPeer = &a;
    a.Queue(vynNetSocket::eConnected);
    b.Queue(vynNetSocket::eConnected);
    return true;
}

CNetPipeSocket::~CNetPipeSocket()
{
    if (mManager) mManager->Remove(this);
    Unlink(vynNetSocket::eClosed);
}

HashString<CHStrMgrNS> CNetPipeSocket::GetAddress() const { return HashString<CHStrMgrNS>("pipe"); }

void CNetPipeSocket::SetDrawTraza(std::uint8_t sent, std::uint8_t received)
{
    mTraceSent = sent;
    mTraceReceived = received;
}

void CNetPipeSocket::Queue(EResult result, std::uint32_t channel) { (void)mEvents.push_back(TEvent{result, channel}); }

void CNetPipeSocket::Unlink(EResult peerResult)
{
    if (!mPeer) return;
    // Only the peer is told here, and it has to happen before the pointers are cleared. The end
    // that unlinks queues its own result if it wants one, as Break does.
    mPeer->Queue(peerResult);
    mPeer->mPeer = nullptr;
    mPeer = nullptr;
}

void CNetPipeSocket::Close() { Unlink(vynNetSocket::eClosed); }

void CNetPipeSocket::Break()
{
    if (!mPeer) return;
    Queue(vynNetSocket::eLost);
    Unlink(vynNetSocket::eLost);
}

// Returns the number of bytes taken, which may be less than size, or a negative value: -1 without
// a peer, -2 for a counted refusal, -3 when the channel is full and -4 when memory runs out.
std::int32_t CNetPipeSocket::Send(const std::uint8_t* bytes, std::int32_t size, std::uint32_t flags)
{
    if (!mPeer) return -1;
    if (mRefusals > 0) {
        --mRefusals;
        return -2;
    }
    TChannel& channel = mPeer->mChannels[(flags & kStreamFlag) ? 0 : 1];
    std::int32_t n = size;
    // With a size of 250, a write limit of 100 and room for 60, n goes from 250 to 100 to 60, and
    // 60 is returned.
    if (mWriteLimit > 0 && n > mWriteLimit) n = mWriteLimit;
    const std::int32_t room = kChannelCapacity - channel.Waiting();
    if (n > room) n = room;
    if (n <= 0) return size == 0 ? 0 : -3;
    // Received bytes are dropped from the front before the channel grows.
    if (channel.mRead > 0) {
        channel.mBytes.erase(channel.mBytes.begin(), channel.mBytes.begin() + channel.mRead);
        channel.mRead = 0;
    }
    const std::uint32_t old = channel.mBytes.size();
    if (!channel.mBytes.resize(old + static_cast<std::uint32_t>(n))) return -4;
    std::memcpy(channel.mBytes.data() + old, bytes, static_cast<std::size_t>(n));
    if (mTap) {
        const std::uint32_t at = mTap->size();
        // The tap gets a copy of the accepted bytes only; if it cannot grow, the copy is skipped
        // and the send still counts.
        if (mTap->resize(at + static_cast<std::uint32_t>(n))) std::memcpy(mTap->data() + at, bytes, std::size_t(n));
    }
    mPeer->Queue(vynNetSocket::eDataReceived, (flags & kStreamFlag) ? 0 : 1);
    return n;
}

std::int32_t CNetPipeSocket::DataToReceive(std::uint32_t channel) const
{
    return channel < 2 ? mChannels[channel].Waiting() : -1;
}

std::int32_t CNetPipeSocket::Receive(std::uint32_t channel, std::uint8_t* destination, std::int32_t capacity)
{
    if (channel >= 2 || !destination || capacity < 0) return -1;
    TChannel& c = mChannels[channel];
    const std::int32_t n = c.Waiting() < capacity ? c.Waiting() : capacity;
    if (n > 0) std::memcpy(destination, c.mBytes.data() + c.mRead, static_cast<std::size_t>(n));
    // Reading only moves a mark. With 10 bytes waiting and a capacity of 4, mRead becomes 4; a
    // second read of the other 6 brings it to 10, and the storage is emptied.
    c.mRead += n;
    if (c.mRead == static_cast<std::int32_t>(c.mBytes.size())) {
        c.mBytes.clear();
        c.mRead = 0;
    }
    return n;
}

void CNetPipeSocket::Reconnect()
{
    if (mPeer) {
        Queue(vynNetSocket::eConnected);
        return;
    }
    if (!mReconnectHook.empty()) mReconnectHook(*this); // a Link queues eConnected
    // Reached without a peer when there is no hook or the hook made no link.
    if (!mPeer) Queue(vynNetSocket::eCannotConnect);
}

std::uintptr_t CNetPipeSocket::Kind() const { return dtl::TypeId<CNetPipeSocket>(); }

bool CNetPipeSocket::ReconnectionFrom(INetSocket& newer)
{
    // Equal kinds are what makes the static_cast below valid.
    if (&newer == this || newer.Kind() != Kind()) return false;
    CNetPipeSocket& other = static_cast<CNetPipeSocket&>(newer);
    if (!other.mPeer) return false;
    // The old peer must hear of the loss before mPeer is overwritten, as nothing would point to it
    // afterwards.
    Unlink(vynNetSocket::eLost);
    mPeer = other.mPeer;
    mPeer->mPeer = this;
    other.mPeer = nullptr;
    for (int i = 0; i < 2; ++i) {
        // The newer end's unread bytes replace this end's, so data left from the old link is
        // dropped.
        mChannels[i].mBytes = other.mChannels[i].mBytes;
        mChannels[i].mRead = other.mChannels[i].mRead;
        other.mChannels[i].mBytes.clear();
        other.mChannels[i].mRead = 0;
    }
    // Results the newer end had not delivered yet are this end's now.
    for (const TEvent& e : other.mEvents) Queue(e.mResult, e.mChannel);
    other.mEvents.clear();
    return true;
}

void CNetPipeSocket::Poll()
{
    if (mEvents.empty()) return;
    vynNetSocket keep(this); // an observer may drop the last other handle
    // Works on a copy, since observers may queue more events while it runs; those wait for the
    // next Poll.
    const dtl::vector<TEvent> events(mEvents);
    mEvents.clear();
    for (const TEvent& e : events) Notify(e.mResult, e.mChannel);
}

} // namespace qor::vyn
