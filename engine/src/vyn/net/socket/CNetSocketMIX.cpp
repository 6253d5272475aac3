// The combined TCP and UDP engine socket and the pairing of its halves.
#include "vyn/net/socket/CNetSocketMIX.h"

#include <cstring>

#include "dtl/refcount.h"
#include "dtl/type_id.h"
#include "sal/net/socket/salNetStats.h"
#include "vyn/net/socket/CNetSocketTcpUdp.h"
#include "vyn/net/socket/vynNetSocketFactory.h"
#include "vyn/time/CQueueManager.h"

namespace qor::vyn {

namespace {

// One number per accepted TCP connection, shared by every listening socket.
std::uint32_t sMixNumber = 0;

// These two are the channel numbers callers pass to DataToReceive and Receive, and the value that
// goes with eDataReceived.
constexpr std::uint32_t kUdpBuffer = 0;
constexpr std::uint32_t kTcpBuffer = 1;
// Picks the TCP half in Send: flags 5 go by TCP, flags 3 by UDP.
constexpr std::uint32_t kTcpFlag = 4;

void PutNumber(std::uint8_t (&bytes)[4], std::uint32_t number)
{
    // Low byte first whatever the host's own order, so both ends agree: 258 becomes 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) bytes[i] = std::uint8_t(number >> (8 * i));
}

std::uint32_t GetNumber(const std::uint8_t (&bytes)[4])
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// Reads the 4 bytes of a pairing number once all of them are there.
bool ReadNumber(vynNetSocket& socket, std::uint32_t channel, std::uint32_t* number)
{
    // A number that has arrived in part stays in the socket for a later pass; a half without a
    // platform socket, which gives -1, fails here too.
    if (socket.DataToReceive(channel) < 4) return false;
    std::uint8_t bytes[4];
    if (socket.Receive(channel, bytes, 4) != 4) return false;
    *number = GetNumber(bytes);
    return true;
}

bool Ready(const vynNetSocket& socket) { return socket.IsOk() && socket.GetState() == vynNetSocket::eStateReady; }

} // namespace

CNetSocketMIX::~CNetSocketMIX() { End(); }

bool CNetSocketMIX::StartTask()
{
    // Stopping first keeps at most one task per socket, however often Reconnect or
    // ReconnectionFrom come here.
    StopTask();
    mTask = vynQueueManager::DefaultAsyncQueueAddTask(vynQueueManager::eNormal,
                                                      vynTask::TDelegate(this, &CNetSocketMIX::UpdateTask),
                                                      dtl::any_ptr(), HashString<CHStrMgrNS>("CNetSocketMIX"));
    mTask.SetPolling(true);
    return mTask.IsOk();
}

void CNetSocketMIX::StopTask()
{
    if (mTask.IsOk()) (void)vynQueueManager::DefaultAsyncQueueRemoveTask(mTask);
    mTask = vynTask();
}

void CNetSocketMIX::Attach()
{
    mTcp.AddResultDelegate(TResultDelegate(this, &CNetSocketMIX::SocketResultsTcp));
    mUdp.AddResultDelegate(TResultDelegate(this, &CNetSocketMIX::SocketResultsUdp));
}

void CNetSocketMIX::Detach()
{
    // Has to run while both handles are still set, for a half that someone else still holds would
    // go on calling this object.
    mTcp.RemoveResultDelegate(TResultDelegate(this, &CNetSocketMIX::SocketResultsTcp));
    mUdp.RemoveResultDelegate(TResultDelegate(this, &CNetSocketMIX::SocketResultsUdp));
}

bool CNetSocketMIX::Init(const char* host, std::uint16_t port, std::int32_t type, const TResultDelegate& result,
                         const TResultDelegate& accepted)
{
    End();
    mState = vynNetSocket::eStateNotInitialised;
    mInitialized = true;
    mAccepted = accepted;
    AddResultDelegate(result);
    mState = vynNetSocket::eStateConnecting;
    mNumber = 0xFFFFFFFFu;
    mPairingLimit.Set(kPairingMs, kPairingChecks);
    if (StartTask() &&
        vynNetSocket_CreateTCP(mTcp, host, port, type, TResultDelegate(this, &CNetSocketMIX::SocketResultsTcp), {})) {
        // A connecting socket first needs the number its peer sends over TCP; UpdateTask reads it
        // and only then opens the UDP half.
        if (type != 0) {
            mPairing = eWaitingNumber;
            mPairingLimit.Reset();
            return true;
        }
        mPairing = ePaired;
        // A listening socket opens UDP on the port the TCP half reports, so both halves listen on
        // the same one.
        if (vynNetSocket_CreateUDP(mUdp, host, mTcp.GetPort(), 0,
                                   TResultDelegate(this, &CNetSocketMIX::SocketResultsUdp), {}))
            return true;
    }
    End();
    return false;
}

bool CNetSocketMIX::Init(const vynNetSocket& tcp, const vynNetSocket& udp, const TResultDelegate& result)
{
    End();
    mInitialized = true;
    if (!tcp.IsOk() || !udp.IsOk()) {
        End();
        return false;
    }
    mTcp = tcp;
    mUdp = udp;
    Attach();
    mAccepted = TResultDelegate();
    AddResultDelegate(result);
    mState = vynNetSocket::eStateConnecting;
    mPairing = ePaired;
    mIsAccepted = true;
    // The idle limit closes accepted sockets alone; Send and Receive restart it, and UpdateTask
    // acts when it runs out.
    mIdle.Set(kIdleMs, kIdleChecks);
    if (StartTask()) return true;
    End();
    return false;
}

void CNetSocketMIX::End()
{
    if (!mInitialized) return;
    // Delegates come off before the halves are released, so that nothing they report on the way
    // out reaches a half-ended socket.
    Detach();
    ClearResultDelegates();
    mAccepted = TResultDelegate();
    StopTask();
    mTcp.Reset();
    mUdp.Reset();
    mWaitingTcp.clear();
    mWaitingUdp.clear();
    mIsAccepted = false;
    mInitialized = false;
}

const vynNetStats* CNetSocketMIX::GetStats() const
{
    salNetStats sum;
    for (const vynNetSocket* half : {&mTcp, &mUdp}) {
        const vynNetStats* stats = half->GetStats();
        if (!stats) continue;
        salNetStats one;
        std::memcpy(&one, stats->mCounters, sizeof one);
        sum.mBytesReceived += one.mBytesReceived;
        sum.mBytesSent += one.mBytesSent;
        sum.mReceivedPerSecond += one.mReceivedPerSecond;
        sum.mSentPerSecond += one.mSentPerSecond;
        // The peaks are summed as well, so the result is an upper bound: peaks of 100 and 50 at
        // different moments still give 150.
        sum.mMaxReceivedPerSecond += one.mMaxReceivedPerSecond;
        sum.mMaxSentPerSecond += one.mMaxSentPerSecond;
        sum.mResends += one.mResends;
        sum.mBytesResent += one.mBytesResent;
    }
    // The result lives in this object and the next call overwrites it.
    std::memcpy(mStats.mCounters, &sum, sizeof sum);
    return &mStats;
}

void CNetSocketMIX::SetDrawTraza(std::uint8_t sent, std::uint8_t received)
{
    mTcp.SetDrawTraza(sent, received);
    mUdp.SetDrawTraza(sent, received);
}

void CNetSocketMIX::SetVersionError()
{
    mTcp.SetVersionError();
    mUdp.SetVersionError();
}

std::int32_t CNetSocketMIX::Send(const std::uint8_t* bytes, std::int32_t size, std::uint32_t flags)
{
    const std::int32_t sent = ((flags & kTcpFlag) ? mTcp : mUdp).Send(bytes, size, flags);
    // A refused send does not count as activity and cannot hold off the idle close.
    if (sent >= 0) mIdle.Reset();
    return sent;
}

std::int32_t CNetSocketMIX::DataToReceive(std::uint32_t channel) const
{
    // The channel picks the half; the half itself is asked for its buffer 0.
    if (channel == kUdpBuffer) return mUdp.DataToReceive(0);
    if (channel == kTcpBuffer) return mTcp.DataToReceive(0);
    return -1;
}

std::int32_t CNetSocketMIX::Receive(std::uint32_t channel, std::uint8_t* destination, std::int32_t capacity)
{
    std::int32_t got = -1;
    if (channel == kUdpBuffer) got = mUdp.Receive(0, destination, capacity);
    if (channel == kTcpBuffer) got = mTcp.Receive(0, destination, capacity);
    if (got >= 0) mIdle.Reset();
    return got;
}

void CNetSocketMIX::Reconnect()
{
    // Read before the halves are reset, because this socket takes them from the TCP handle alone.
    const std::int32_t type = mTcp.GetType();
    const std::uint16_t port = mTcp.GetPort();
    const HashString<CHStrMgrNS> address = mTcp.GetAddress();
    mState = vynNetSocket::eStateConnecting;
    mNumber = 0xFFFFFFFFu;
    Detach();
    mTcp.Reset();
    mUdp.Reset();
    if (type < 0 || !vynNetSocket_CreateTCP(mTcp, address.c_str(), port, type,
                                            TResultDelegate(this, &CNetSocketMIX::SocketResultsTcp), {}))
        return;
    if (type != 0) {
        mPairing = eWaitingNumber;
        mPairingLimit.Reset();
    } else {
        mPairing = ePaired;
        (void)vynNetSocket_CreateUDP(mUdp, address.c_str(), mTcp.GetPort(), 0,
                                     TResultDelegate(this, &CNetSocketMIX::SocketResultsUdp), {});
    }
    (void)StartTask();
}

std::uintptr_t CNetSocketMIX::Kind() const { return dtl::TypeId<CNetSocketMIX>(); }

bool CNetSocketMIX::ReconnectionFrom(INetSocket& newer)
{
    // The cast below is valid just for an object of the same class, which Kind tells; joining a
    // socket with itself would lose its halves.
    if (&newer == this || newer.Kind() != Kind()) return false;
    auto& from = static_cast<CNetSocketMIX&>(newer);
    if (!from.mTcp.IsOk()) return false;
    // Both sockets let go while each still holds its own halves; Attach then hooks this one to the
    // halves it has taken over.
    Detach();
    from.Detach();
    mTcp = from.mTcp;
    mUdp = from.mUdp;
    mState = from.mState;
    mPairing = from.mPairing;
    from.mTcp.Reset();
    from.mUdp.Reset();
    from.mState = vynNetSocket::eStateClosed;
    Attach();
    // The idle time of the old connection must not count against the new one.
    mIdle.Reset();
    (void)StartTask();
    return true;
}

void CNetSocketMIX::SocketResultsTcp(vynNetSocket& source, vynNetSocket& other, EResult result, std::uint32_t)
{
    OnHalf(source, other, result, true);
}

void CNetSocketMIX::SocketResultsUdp(vynNetSocket& source, vynNetSocket& other, EResult result, std::uint32_t)
{
    OnHalf(source, other, result, false);
}

void CNetSocketMIX::OnHalf(vynNetSocket&, vynNetSocket& other, EResult result, bool tcp)
{
    // A delegate may drop the last handle to this socket, so one is held until the method returns.
    vynNetSocket keep(this);
    switch (result) {
    case vynNetSocket::eConnected:
        // The pair goes online only when the other half is ready as well; UpdateTask turns that
        // into eStateReady and one eConnected. An accepted pair is left out, as
        // CreateNetSocketAccepted sets its state.
        if (!mIsAccepted && Ready(tcp ? mUdp : mTcp) && mState != vynNetSocket::eStateReady)
            mState = vynNetSocket::eStateOnline;
        break;
    case vynNetSocket::eClosed:
    case vynNetSocket::eLost:
    case vynNetSocket::eError:
    case vynNetSocket::eCannotConnect:
        // A UDP half closing after the socket was lost adds nothing.
        if (!tcp && result == vynNetSocket::eClosed && mState == vynNetSocket::eStateLost) break;
        // When both halves close, the second finds the state already entered and the close is not
        // reported twice.
        if (NetSocketEnterFinal(mState, result)) Notify(result, vynNetSocket::kNoValue);
        break;
    case vynNetSocket::eDataReceived:
        // Until the pairing is done the data is the pairing number, which UpdateTask reads itself.
        if (mPairing == ePaired) Notify(vynNetSocket::eDataReceived, tcp ? kTcpBuffer : kUdpBuffer);
        break;
    case vynNetSocket::eNewAccepted: {
        dtl::vector<TAccepted>& list = tcp ? mWaitingTcp : mWaitingUdp;
        // A full list takes no more: the new half goes with its handle.
        if (!other.IsOk() || list.size() >= kMaxWaiting) break;
        TAccepted record{other, 0, 0xFFFFFFFFu, vynNetTimeOut()};
        record.mLimit.Set(kPairingMs, kPairingChecks);
        (void)list.push_back(record);
        break;
    }
    }
}

void CNetSocketMIX::CreateNetSocketAccepted(const vynNetSocket& tcp, const vynNetSocket& udp)
{
    auto* made = dtl::NewRefCounted<CNetSocketMIX>();
    vynNetSocket socket(made);
    if (!made || !made->Init(tcp, udp, mAccepted)) return;
    Notify(vynNetSocket::eNewAccepted, vynNetSocket::kNoValue, socket);
    // Set after the notice, so the owner can add delegates before UpdateTask reports eConnected;
    // an owner that ended the socket in the notice leaves mInitialized false, and the state is
    // then left alone.
    if (made->mState != vynNetSocket::eStateReady && made->mInitialized) made->mState = vynNetSocket::eStateOnline;
}

void CNetSocketMIX::PairAccepted()
{
    // The TCP side goes from step 0 to 2 when ready, and to 3 once its number is sent. A send that
    // falls short leaves step 2, and the next pass tries again with whatever number is due then.
    for (std::uint32_t i = 0; i < mWaitingTcp.size(); ++i) {
        TAccepted& r = mWaitingTcp[i];
        if (r.mStep == 0 && Ready(r.mSocket)) r.mStep = 2;
        if (r.mStep == 2) {
            std::uint8_t bytes[4];
            PutNumber(bytes, sMixNumber);
            if (r.mSocket.Send(bytes, 4, kTcpFlag) == 4) {
                r.mNumber = sMixNumber++;
                r.mStep = 3;
            }
        }
    }
    // The UDP side goes to step 1 when ready and to step 3 once the client has echoed its number.
    for (std::uint32_t i = 0; i < mWaitingUdp.size(); ++i) {
        TAccepted& r = mWaitingUdp[i];
        if (r.mStep == 0 && Ready(r.mSocket)) r.mStep = 1;
        if (r.mStep == 1 && ReadNumber(r.mSocket, 0, &r.mNumber)) r.mStep = 3;
    }
    // Join each echoed number to the TCP connection that was given it, from
    // the same peer address: a number alone is easy to guess.
    for (std::uint32_t u = 0; u < mWaitingUdp.size();) {
        const TAccepted& udp = mWaitingUdp[u];
        std::uint32_t t = 0;
        if (udp.mStep == 3)
            while (t < mWaitingTcp.size() && !(mWaitingTcp[t].mStep == 3 && mWaitingTcp[t].mNumber == udp.mNumber &&
                                               mWaitingTcp[t].mSocket.GetAddress() == udp.mSocket.GetAddress()))
                ++t;
        // No partner yet, so the record keeps its place. The index moves on here alone, because
        // after a match the erase has brought the next record to the same index.
        if (udp.mStep != 3 || t == mWaitingTcp.size()) {
            ++u;
            continue;
        }
        // Copies, since udp refers into a list that the erase changes.
        const vynNetSocket tcpHalf = mWaitingTcp[t].mSocket;
        const vynNetSocket udpHalf = udp.mSocket;
        mWaitingTcp.erase(mWaitingTcp.begin() + t);
        mWaitingUdp.erase(mWaitingUdp.begin() + u);
        // Called after both records are out, as the observer may end this socket and clear the
        // lists; the loop compares with the current size each time round.
        CreateNetSocketAccepted(tcpHalf, udpHalf);
    }
    // Records that never pair leave at the limit, and so do halves that
    // closed while they waited.
    for (dtl::vector<TAccepted>* list : {&mWaitingTcp, &mWaitingUdp})
        for (std::uint32_t i = list->size(); i-- > 0;) {
            TAccepted& r = (*list)[i];
            const std::int32_t state = r.mSocket.GetState();
            const bool gone = state == vynNetSocket::eStateError || state == vynNetSocket::eStateCannotConnect ||
                              state == vynNetSocket::eStateClosed || state == vynNetSocket::eStateLost;
            if (r.mLimit.IsReached() || gone) list->erase(list->begin() + i);
        }
}

vynTask::EState CNetSocketMIX::UpdateTask(int, vynTask, dtl::any_ptr&)
{
    vynNetSocket keep(this);
    bool finished = false;
    switch (mPairing) {
    case eWaitingNumber:
        if (Ready(mTcp)) {
            if (mPairingLimit.IsReached()) {
                mPairing = eTimedOut;
                Notify(vynNetSocket::eCannotConnect, vynNetSocket::kNoValue);
            }
            if (ReadNumber(mTcp, 0, &mNumber)) {
                const HashString<CHStrMgrNS> address = mTcp.GetAddress();
                // The UDP half goes to the address and port of the TCP half, where the peer's UDP
                // half listens.
                if (vynNetSocket_CreateUDP(mUdp, address.c_str(), mTcp.GetPort(), 1,
                                           TResultDelegate(this, &CNetSocketMIX::SocketResultsUdp), {}))
                    mPairing = eNumberReceived;
            }
        }
        break;
    case eNumberReceived:
        if (Ready(mUdp)) {
            std::uint8_t bytes[4];
            PutNumber(bytes, mNumber);
            // Anything short of four bytes keeps eNumberReceived, so the next pass sends the
            // number again.
            if (mUdp.Send(bytes, 4, 0) == 4) {
                mPairing = ePaired;
                // Both halves were ready before the number went: the UDP
                // half's ready result found the pairing unfinished.
                if (Ready(mTcp) && mState != vynNetSocket::eStateReady) mState = vynNetSocket::eStateOnline;
            }
        }
        break;
    case ePaired:
        if (mState == vynNetSocket::eStateError || mState == vynNetSocket::eStateCannotConnect ||
            mState == vynNetSocket::eStateClosed || mState == vynNetSocket::eStateLost) {
            // The task is given up here; Reconnect and ReconnectionFrom start a new one.
            finished = true;
        } else if (mState == vynNetSocket::eStateReady) {
            // Reported on each pass for as long as unread bytes remain, so a receiver may take
            // them in portions.
            if (mUdp.DataToReceive(0) > 0) Notify(vynNetSocket::eDataReceived, kUdpBuffer);
            if (mTcp.DataToReceive(0) > 0) Notify(vynNetSocket::eDataReceived, kTcpBuffer);
        } else if (mState == vynNetSocket::eStateOnline && Ready(mTcp) && Ready(mUdp)) {
            // Changed before the notice, so a delegate that asks for the state sees eStateReady,
            // and the next pass does not report the connection again.
            mState = vynNetSocket::eStateReady;
            Notify(vynNetSocket::eConnected, vynNetSocket::kNoValue);
        }
        break;
    case eTimedOut: break;
    }
    if (!mWaitingTcp.empty() || !mWaitingUdp.empty()) PairAccepted();
    if (mIsAccepted && mIdle.IsReached()) {
        if (mState != vynNetSocket::eStateClosed && mState != vynNetSocket::eStateError) {
            mState = vynNetSocket::eStateClosed;
            Notify(vynNetSocket::eClosed, vynNetSocket::kNoValue);
        }
        mIdle.Reset();
    }
    return finished ? vynTask::eFinished : vynTask::eRunning;
}

} // namespace qor::vyn
