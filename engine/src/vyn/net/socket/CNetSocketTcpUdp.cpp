// The engine socket over one TCP or UDP platform socket.
#include "vyn/net/socket/CNetSocketTcpUdp.h"

#include <cstring>

#include "dtl/type_id.h"
#include "sal/net/socket/CNetSocketManager.h"
#include "vyn/time/CQueueManager.h"

namespace qor::vyn {

namespace {

using ISocket = sal::ISocket;

// Asked for on each use and tested for null, because the manager can end before the sockets do.
sal::CNetSocketManager* Manager() { return sal::CNetSocketManager::sNetSocketManagerDefault; }

ISocket* MakePlatform(CNetSocketTcpUdp::EProtocolType protocol, const char* host, std::uint16_t port, std::int32_t type,
                      const ISocket::TResultDelegate& result)
{
    sal::CNetSocketManager* manager = Manager();
    // The type comes in as a plain number, so it is checked before the cast to the enum; with no
    // manager there is no socket either.
    if (!manager || (type != ISocket::eServer && type != ISocket::eClient)) return nullptr;
    const auto kind = static_cast<ISocket::ESocketType>(type);
    return protocol == CNetSocketTcpUdp::eTCP ? manager->CreateSocketTCP(host, port, kind, result)
                                              : manager->CreateSocketUDP(host, port, kind, result);
}

bool IsFinal(std::int32_t state)
{
    return state == vynNetSocket::eStateError || state == vynNetSocket::eStateCannotConnect ||
           state == vynNetSocket::eStateClosed || state == vynNetSocket::eStateLost;
}

} // namespace

// The bit of value 2 alone is passed on, as 1: flags 6 give 1, flags 4 give 0.
std::uint32_t NetSocketPlatformFlags(std::uint32_t flags) { return (flags & 2u) ? 1u : 0u; }

// Returns true when the state changed and the caller has to report it. After eStateError an
// eCannotConnect still gets through while eClosed and eLost do not; a loss followed by a close
// gives two reports.
bool NetSocketEnterFinal(std::int32_t& state, vynNetSocket::EResult result)
{
    std::int32_t next = 0;
    switch (result) {
    case vynNetSocket::eClosed: next = vynNetSocket::eStateClosed; break;
    case vynNetSocket::eLost: next = vynNetSocket::eStateLost; break;
    case vynNetSocket::eError: next = vynNetSocket::eStateError; break;
    case vynNetSocket::eCannotConnect: next = vynNetSocket::eStateCannotConnect; break;
    default: return false;
    }
    // Each is reported once; after an error no close or loss follows.
    const bool blocked =
        state == next || (state == vynNetSocket::eStateError && next != vynNetSocket::eStateCannotConnect);
    if (blocked) return false;
    state = next;
    return true;
}

CNetSocketTcpUdp::~CNetSocketTcpUdp() { End(); }

bool CNetSocketTcpUdp::Init(const char* host, std::uint16_t port, std::int32_t type, EProtocolType protocol,
                            const TResultDelegate& result, const TResultDelegate& accepted)
{
    End();
    mState = vynNetSocket::eStateNotInitialised;
    mInitialized = true;
    // Host and port are kept for Reconnect, which builds a new platform socket from them.
    mHost = HashString<CHStrMgrNS>(host ? host : "");
    mPort = port;
    mPlatform = MakePlatform(protocol, host ? host : "", port, type,
                             ISocket::TResultDelegate(this, &CNetSocketTcpUdp::ResultDelegate));
    if (mPlatform) {
        // Stored for later: it becomes the result delegate of the sockets accepted here.
        mAccepted = accepted;
        if (InitCommon(type, protocol, result)) return true;
    }
    End();
    return false;
}

bool CNetSocketTcpUdp::Init(ISocket* platform, EProtocolType protocol, const TResultDelegate& result)
{
    End();
    mAccepted = TResultDelegate();
    mInitialized = true;
    if (platform) {
        mPlatform = platform;
        // The platform socket already exists, so its results have to be turned to this object;
        // ReleasePlatform later gives it back to the manager.
        mPlatform->SetResultDelegate(ISocket::TResultDelegate(this, &CNetSocketTcpUdp::ResultDelegate));
        if (InitCommon(platform->GetType(), protocol, result)) return true;
    }
    End();
    return false;
}

bool CNetSocketTcpUdp::InitCommon(std::int32_t type, EProtocolType protocol, const TResultDelegate& result)
{
    AddResultDelegate(result);
    mType = type;
    // While the state is eStateConnecting, Send queues its frames; UpdateTask sends them once the
    // platform reports a connection.
    mState = vynNetSocket::eStateConnecting;
    mProtocol = protocol;
    mPlatform->SetDrawTraza(mTrazaSent, mTrazaReceived);
    return StartTask();
}

bool CNetSocketTcpUdp::StartTask()
{
    StopTask();
    mTask = vynQueueManager::DefaultAsyncQueueAddTask(vynQueueManager::eNormal,
                                                      vynTask::TDelegate(this, &CNetSocketTcpUdp::UpdateTask),
                                                      dtl::any_ptr(), HashString<CHStrMgrNS>("Socket Update"));
    mTask.SetPolling(true);
    return mTask.IsOk();
}

void CNetSocketTcpUdp::StopTask()
{
    if (mTask.IsOk()) (void)vynQueueManager::DefaultAsyncQueueRemoveTask(mTask);
    mTask = vynTask();
}

void CNetSocketTcpUdp::ReleasePlatform()
{
    ISocket* platform = mPlatform;
    // Cleared first, so a call that comes back during the destruction finds no platform socket.
    mPlatform = nullptr;
    sal::CNetSocketManager* manager = Manager();
    // A manager that ended has destroyed its sockets already.
    if (!platform || !manager || !manager->Holds(platform)) return;
    // The socket may still report while it closes, and this object may be on its way out.
    platform->SetResultDelegate(ISocket::TResultDelegate());
    manager->DestroySocket(platform);
}

void CNetSocketTcpUdp::ClearQueue()
{
    mQueue.End();
    mQueuedBytes = 0;
}

void CNetSocketTcpUdp::End()
{
    if (!mInitialized) return;
    ClearQueue();
    ClearResultDelegates();
    mAccepted = TResultDelegate();
    StopTask();
    ReleasePlatform();
    // Accepted sockets held for a pass go last: they may end here too.
    dtl::vector<vynNetSocket> held(static_cast<dtl::vector<vynNetSocket>&&>(mJustAccepted));
    // Emptied before the handles go, so that a nested End finds nothing left to release.
    mJustAccepted.clear();
    held.clear();
    mInitialized = false;
}

std::uint16_t CNetSocketTcpUdp::GetPort() const { return mPlatform ? mPlatform->GetPort() : 0; }

HashString<CHStrMgrNS> CNetSocketTcpUdp::GetAddress() const
{
    return mPlatform ? mPlatform->GetCurrentAddress() : HashString<CHStrMgrNS>();
}

const vynNetStats* CNetSocketTcpUdp::GetStats() const
{
    // Null makes CNetSocketMIX::GetStats leave this half out of its sum.
    if (!mPlatform) return nullptr;
    static_assert(sizeof(salNetStats) <= sizeof(mStats.mCounters), "the counters lead the statistics");
    std::memcpy(mStats.mCounters, &mPlatform->GetStats(), sizeof(salNetStats));
    return &mStats;
}

void CNetSocketTcpUdp::SetDrawTraza(std::uint8_t sent, std::uint8_t received)
{
    // Kept so that a platform socket made later by Init or Reconnect gets them too.
    mTrazaSent = sent;
    mTrazaReceived = received;
    if (mPlatform) mPlatform->SetDrawTraza(sent, received);
}

// The state stays as it is, but without a platform socket later reads give -1, and so do sends on
// a ready socket.
void CNetSocketTcpUdp::SetVersionError() { ReleasePlatform(); }

std::int32_t CNetSocketTcpUdp::Send(const std::uint8_t* bytes, std::int32_t size, std::uint32_t flags)
{
    if (size < 1) return 0;
    if (!bytes) return -1;
    if (mState == vynNetSocket::eStateReady) {
        if (!mPlatform) return -1;
        // A partial send counts as a failure: the caller gets the full size or -1.
        return mPlatform->Send(bytes, size, NetSocketPlatformFlags(flags)) == size ? size : -1;
    }
    // Nothing sent after a closing or failed result would ever leave.
    if (IsFinal(mState) || !mInitialized) return -1;
    // Compared by subtraction, since a sum could overflow for a huge size. With a limit of 1000
    // and 900 queued, 200 is more than the remaining 100 and is refused.
    if (mQueue.Count() >= kMaxQueuedFrames || size > kMaxQueuedBytes - mQueuedBytes) return -1;
    if (!mQueue.Save(bytes, size, flags)) return -1;
    mQueuedBytes += size;
    return size;
}

std::int32_t CNetSocketTcpUdp::DataToReceive(std::uint32_t) const
{
    return mPlatform ? mPlatform->DataToReceive() : -1;
}

std::int32_t CNetSocketTcpUdp::Receive(std::uint32_t, std::uint8_t* destination, std::int32_t capacity)
{
    if (!mPlatform || !destination || capacity < 0) return -1;
    return mPlatform->Receive(destination, capacity);
}

bool CNetSocketTcpUdp::Flush()
{
    // Sends in the order of queueing. A frame that fails stays at the front and the next pass
    // begins with it, so the order holds. An empty queue counts as flushed.
    while (const CNetMsgWithFlags* msg = mQueue.GetMsgWithFlag()) {
        if (!mPlatform || mPlatform->Send(msg->mData, msg->mSize, NetSocketPlatformFlags(msg->mFlags)) != msg->mSize)
            return false;
        // The size has to be read from msg before Cut takes the frame off the queue.
        mQueuedBytes -= msg->mSize;
        mQueue.Cut();
    }
    return true;
}

void CNetSocketTcpUdp::Reconnect()
{
    // Back to connecting, so Send queues again; frames still waiting in the queue are kept for the
    // new connection.
    mState = vynNetSocket::eStateConnecting;
    ReleasePlatform();
    mPlatform = MakePlatform(mProtocol, mHost.c_str(), mPort, mType,
                             ISocket::TResultDelegate(this, &CNetSocketTcpUdp::ResultDelegate));
    if (!mPlatform) return;
    mPlatform->SetDrawTraza(mTrazaSent, mTrazaReceived);
    (void)StartTask();
}

std::uintptr_t CNetSocketTcpUdp::Kind() const { return dtl::TypeId<CNetSocketTcpUdp>(); }

bool CNetSocketTcpUdp::ReconnectionFrom(INetSocket& newer)
{
    if (&newer == this || newer.Kind() != Kind()) return false;
    auto& from = static_cast<CNetSocketTcpUdp&>(newer);
    if (!from.mPlatform) return false;
    ReleasePlatform();
    mPlatform = from.mPlatform;
    // Ownership moves: without this the other socket's End would destroy the platform socket now
    // used here.
    from.mPlatform = nullptr;
    mState = from.mState;
    // The closed state ends the task of the emptied socket at its next pass.
    from.mState = vynNetSocket::eStateClosed;
    // Until this call the platform socket still reports to the emptied socket.
    mPlatform->SetResultDelegate(ISocket::TResultDelegate(this, &CNetSocketTcpUdp::ResultDelegate));
    (void)StartTask();
    return true;
}

void CNetSocketTcpUdp::ResultDelegate(ISocket*, ISocket* other, ISocket::EResult result)
{
    vynNetSocket keep(this); // a delegate may drop the last handle
    switch (result) {
    case ISocket::eConnected:
        // Online is not ready yet: UpdateTask first sends the queued frames, then sets eStateReady
        // and reports eConnected.
        if (mState != vynNetSocket::eStateReady) mState = vynNetSocket::eStateOnline;
        break;
    case ISocket::eClosedByPeer:
    case ISocket::eConnectionLost:
    case ISocket::eError:
    case ISocket::eCannotConnect: {
        const vynNetSocket::EResult engine = result == ISocket::eClosedByPeer     ? vynNetSocket::eClosed
                                             : result == ISocket::eConnectionLost ? vynNetSocket::eLost
                                             : result == ISocket::eError          ? vynNetSocket::eError
                                                                                  : vynNetSocket::eCannotConnect;
        if (NetSocketEnterFinal(mState, engine)) Notify(engine, vynNetSocket::kNoValue);
        break;
    }
    case ISocket::eNewConnection: {
        if (!other) break;
        auto* made = dtl::NewRefCounted<CNetSocketTcpUdp>();
        vynNetSocket accepted(made);
        if (!made || !made->Init(other, mProtocol, mAccepted)) break;
        // The manager takes the platform socket only after this report:
        // until our next pass we hold the new socket, so one that nobody
        // kept is handed back once the manager can shut it down.
        (void)mJustAccepted.push_back(accepted);
        Notify(vynNetSocket::eNewAccepted, vynNetSocket::kNoValue, accepted);
        // An observer that ended the new socket in the notice leaves mInitialized false, and the
        // state is then left alone. Otherwise eConnected follows from the new socket's own task.
        if (made->mState != vynNetSocket::eStateReady && made->mInitialized) made->mState = vynNetSocket::eStateOnline;
        break;
    }
    }
}

vynTask::EState CNetSocketTcpUdp::UpdateTask(int, vynTask, dtl::any_ptr&)
{
    vynNetSocket keep(this);
    if (!mJustAccepted.empty()) {
        // Moved into a local that dies with this block, so the handles are dropped while the
        // member list is already empty.
        dtl::vector<vynNetSocket> held(static_cast<dtl::vector<vynNetSocket>&&>(mJustAccepted));
        mJustAccepted.clear();
    }
    // The task ends with the connection, which is why Reconnect and ReconnectionFrom start a new
    // one.
    if (IsFinal(mState)) return vynTask::eFinished;
    if (mState == vynNetSocket::eStateOnline) {
        if (Flush()) {
            mState = vynNetSocket::eStateReady;
            Notify(vynNetSocket::eConnected, vynNetSocket::kNoValue);
        }
    } else if (mState == vynNetSocket::eStateReady && mPlatform && mPlatform->IsSocketOk()) {
        // Reported again on each pass until the data has been read.
        if (mPlatform->DataToReceive() > 0) Notify(vynNetSocket::eDataReceived, 0);
    }
    return vynTask::eRunning;
}

} // namespace qor::vyn
