// The platform-neutral half of a TCP socket: address list, counters and
// results.
#include "sal/net/socket/CSocketTcp.h"

#include "sal/net/socket/CNetSocketManager.h"
#include "vyn/mem/memory.h"

namespace qor::sal {

// Runs a TCP socket on top of a platform half, mImp. Init cuts the host text into addresses and
// opens the socket; a client then tries the first address, and each further ConnectSocket call
// moves on to the next. Update delivers waiting results, drives mImp and, on a server, collects
// accepted connections, while CanSleep tells the manager whether passes may be skipped.
CSocketTcp::CSocketTcp() : mImp(ISocketImp::Create(this)) {}

CSocketTcp::~CSocketTcp()
{
    // End still uses mImp, so it must run before the destroy.
    End();
    ISocketImp::Destroy(mImp);
}

bool CSocketTcp::Init(const vyn::HashString<vyn::CHStrMgrNS>& host, std::uint16_t port, ESocketType type,
                      const TResultDelegate& result)
{
    End();
    Wake();
    mConnectedPending = mDeferred = false;
    mNextAddress = 0;
    mTrazaSent = mTrazaReceived = 255;
    mCurrentAddress = vyn::HashString<vyn::CHStrMgrNS>();
    mAddresses.clear();
    // Set before anything can fail: End returns at once on an uninitialized socket and would leave
    // a half-made one open.
    mInitialized = true;
    mType = type;
    mHostText = host;
    mPort = port;
    bool ok = mImp && mAddresses.Init(host.c_str(), true) && mImp->CreateSocket(type);
    if (ok) {
        if (type == eServer)
            mConnectedPending = true;
        else
            ok = ConnectSocket();
    }
    if (!ok) {
        End();
        return false;
    }
    // Stored last, so a failure within Init is told by the return value alone and not through the
    // delegate.
    mResult = result;
    return true;
}

// Only sets fields: it opens no platform socket, starts no connection and leaves the address list
// as it was.
bool CSocketTcp::Init(std::uint16_t port, ESocketType type, const TResultDelegate& result)
{
    End();
    Wake();
    mConnectedPending = mDeferred = false;
    mNextAddress = 0;
    mTrazaSent = mTrazaReceived = 255;
    mCurrentAddress = vyn::HashString<vyn::CHStrMgrNS>();
    mType = type;
    mPort = port;
    mInitialized = true;
    mResult = result;
    return true;
}

void CSocketTcp::End()
{
    if (!mInitialized) return;
    // Dropped first, so closing mImp can no longer reach the owner through NotifyResult.
    mResult = TResultDelegate();
    if (mImp) mImp->End();
    ISocket::End();
}

bool CSocketTcp::ConnectSocket()
{
    Wake();
    if (mNextAddress >= static_cast<std::int32_t>(mAddresses.size())) return false;
    // The index moves on before the attempt, so a failed address is not tried again. With two
    // addresses the third call returns false.
    mCurrentAddress = mAddresses[static_cast<std::uint32_t>(mNextAddress++)];
    return mImp->ConnectSocket(mCurrentAddress, mPort);
}

void CSocketTcp::NotifyResult(EResult result)
{
    if (!mResult.empty()) mResult(this, nullptr, result);
}

bool CSocketTcp::Update()
{
    if (mDeferred) {
        // Cleared before the call, so a result deferred from inside the delegate stays for the
        // next update.
        mDeferred = false;
        NotifyResult(mDeferredResult);
    }
    const bool healthy = mImp && mImp->Update();
    mAcceptedLast = false;
    // A server reports eConnected before it accepts: the first update only reports, and later ones
    // take at most one connection each.
    if (healthy && mType == eServer && !mConnectedPending) {
        if (CSocketTcp* accepted = mImp->CheckNewConnection()) {
            mAcceptedLast = true;
            accepted->SetConnectedPending();
            if (!HandOver(this, accepted, mResult)) vyn::mem::Delete(accepted);
        }
    }
    if (mConnectedPending) {
        mConnectedPending = false;
        NotifyResult(eConnected);
    }
    mCalculateStats.Run(&mStats);
    return healthy;
}

std::int32_t CSocketTcp::Send(const std::uint8_t* bytes, std::int32_t length, std::uint32_t flags)
{
    if (!mImp || !bytes || length < 0) return 0;
    const std::int32_t sent = mImp->Send(bytes, length, flags);
    // Errors must stay out of the unsigned counter, where -1 would add 4294967295.
    if (sent > 0) mStats.mBytesSent += static_cast<std::uint32_t>(sent);
    return sent;
}

std::int32_t CSocketTcp::DataToReceive() { return mImp ? mImp->DataToReceive() : 0; }

std::int32_t CSocketTcp::Receive(std::uint8_t* buffer, std::int32_t size)
{
    if (!mImp) return 0;
    const std::int32_t got = mImp->Receive(buffer, size);
    if (got > 0) mStats.mBytesReceived += static_cast<std::uint32_t>(got);
    return got;
}

bool CSocketTcp::ShutDown(EShutDownType) { return mImp && mImp->ShutDown(); }

bool CSocketTcp::IsShutDownFinished() { return !mImp || mImp->IsShutDownFinished(); }

bool CSocketTcp::CanSleep(std::int32_t* wakeAtMs)
{
    // An accept in the last pass keeps the socket awake, as more connections may be waiting.
    if (mDeferred || mConnectedPending || mAcceptedLast) return false;
    if (mImp && !mImp->IsQuiet()) return false;
    return mCalculateStats.DueAt(wakeAtMs);
}

bool CSocketTcp::IsSocketOk() { return mImp && mImp->IsSocketOk(); }

void CSocketTcp::SetDrawTraza(std::uint8_t sent, std::uint8_t received)
{
    mTrazaSent = sent;
    mTrazaReceived = received;
    if (mImp) mImp->SetDrawTraza(sent, received);
}

} // namespace qor::sal
