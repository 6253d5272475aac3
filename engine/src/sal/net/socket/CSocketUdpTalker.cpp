// The connecting end of a pseudo-connection: addresses tried in turn, then
// frames with its peer.
#include "sal/net/socket/CSocketUdp.h"

namespace qor::sal {

CSocketUdpTalker::~CSocketUdpTalker() { End(); }

bool CSocketUdpTalker::Init(const vyn::HashString<vyn::CHStrMgrNS>& hosts, std::uint16_t port, ESocketType,
                            const TResultDelegate& result)
{
    End();
    mAddressIndex = -1;
    mLink.mPeer = TSocketIpPort();
    mLink.Reset();
    mConnecting = false;
    mAddresses.clear();
    mConnectTimeOut.Set(kUdpConnectMs, kUdpConnectChecks);
    if (!mAddresses.Init(hosts.c_str(), true) || !CSocketUdp::Init(hosts, port, eClient, result)) {
        End();
        return false;
    }
    mLink.Init(&mStats, mImp);
    (void)ConnectSocket();
    return true;
}

void CSocketUdpTalker::End()
{
    if (!mInitialized) return;
    if (mImp) mImp->CloseSocket(false, eClosedByPeer);
    CSocketUdp::End();
    mConnecting = false;
    mLink.ClearBuffers();
}

bool CSocketUdpTalker::ConnectSocket()
{
    // A fresh stream per attempt: the request is frame 0.
    mLink.ClearBuffers();
    ++mAddressIndex;
    if (mAddressIndex < 0 || static_cast<std::uint32_t>(mAddressIndex) >= mAddresses.size()) return false;
    mCurrentAddress = mAddresses[static_cast<std::uint32_t>(mAddressIndex)];
    mConnectTimeOut.Reset();
    mConnecting = true;
    // A name that does not resolve gives no peer: the request goes nowhere
    // and the time-out moves on.
    mLink.mPeer = GetIp_Port(mCurrentAddress, mPort);
    mLink.SendControl(eUdpConnectRequest, mLink.mPeer);
    return true;
}

bool CSocketUdpTalker::Update()
{
    CSocketUdp::Update();
    const bool lost = mLink.mSend.Update();
    ISocketUdpMsg msg;
    while (mImp && mImp->IsSocketOk() && mImp->ReceiveFrom(&msg, nullptr)) Take(msg);
    const ISocketUdpMsg control = mLink.mRecv.GetMsgCtrl();
    if (control.IsOk()) {
        if (control.Header().mKind == eUdpConnectAccepted) {
            mConnectedPending = true;
            mConnecting = false;
        } else if (control.Header().mKind == eUdpShutdown) {
            (void)ShutDown(eShutDownByPeer);
        }
        mLink.mRecv.NotifyProcessMsgCtrl();
    }
    if ((mLink.mState == eUdpAborted || mLink.mState == eUdpClosingByPeer) && IsShutDownFinished()) {
        if (mImp) mImp->CloseSocket(false, eClosedByPeer);
        mLink.mState = eUdpFinished;
        mLink.ClearBuffers();
    }
    if (lost) {
        // Result 3 now; the closed socket finishes the abort with result 1
        // at the next update.
        if (mImp) mImp->CloseSocket(false, eError);
        mLink.mState = eUdpAborted;
        mLink.ClearBuffers();
    }
    if (mConnecting && mConnectTimeOut.IsReached() && !ConnectSocket()) {
        mConnecting = false;
        if (mImp) mImp->CloseSocket(false, eCannotConnect);
    }
    mCalculateStats.Run(&mStats);
    return true;
}

void CSocketUdpTalker::Take(const ISocketUdpMsg& msg)
{
    // Anyone can send to this port; only the peer speaks for the link.
    if (msg.IsOk() && msg.From() == mLink.mPeer) mLink.Take(msg);
}

std::int32_t CSocketUdpTalker::Send(const std::uint8_t* bytes, std::int32_t length, std::uint32_t flags)
{
    if (!IsSocketOk()) return -1;
    return mLink.Send(bytes, length, flags);
}

bool CSocketUdpTalker::ShutDown(EShutDownType type)
{
    mLink.ShutDown(type);
    return true;
}

void CSocketUdpTalker::SetDrawTraza(std::uint8_t sent, std::uint8_t received)
{
    CSocketUdp::SetDrawTraza(sent, received);
    mLink.SetDrawTraza(sent, received);
}

} // namespace qor::sal
