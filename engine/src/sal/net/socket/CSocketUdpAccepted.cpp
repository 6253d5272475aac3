// A pseudo-connection a listener accepted: frames with one peer through
// the listener's socket.
#include "sal/net/socket/CSocketUdp.h"

namespace qor::sal {

// Serves one peer of a listener by sending through the listener's socket rather than one of its
// own. Init ties the link to that socket and the peer's address; Update then reports the
// connection, runs resends, handles a control frame and notices the end. The listener is told when
// this object ends, and DetachListener cuts the tie from the other side.
CSocketUdpAccepted::~CSocketUdpAccepted() { End(); }

bool CSocketUdpAccepted::Init(CSocketUdpListener* listener, const TSocketIpPort* peer, const TResultDelegate& result)
{
    mLink.Reset();
    mNew = false;
    mTrazaSent = mTrazaReceived = 255;
    mInitialized = true;
    mType = eClient;
    mPort = 0;
    mListener = listener;
    // Comes after Reset, which does not touch the peer.
    mLink.mPeer = peer ? *peer : TSocketIpPort();
    char text[48];
    IpPortAddressText(mLink.mPeer, text);
    mCurrentAddress = vyn::HashString<vyn::CHStrMgrNS>(text);
    mLink.Init(&mStats, listener ? listener->GetImp() : nullptr);
    mResult = result;
    mNew = true;
    return true;
}

void CSocketUdpAccepted::End()
{
    if (!mInitialized) return;
    if (mListener) mListener->NotityDelete(this);
    NotifyResult(eClosedByPeer);
}

void CSocketUdpAccepted::DetachListener()
{
    mListener = nullptr;
    // The send buffer has its own pointer to the listener's socket, so clearing mListener alone
    // would leave that one behind.
    mLink.mSend.Init(&mStats, nullptr);
}

void CSocketUdpAccepted::NotifyResult(EResult result)
{
    if (!mResult.empty()) mResult(this, nullptr, result);
}

bool CSocketUdpAccepted::Update()
{
    if (mNew) {
        mNew = false;
        NotifyResult(eConnected);
    }
    const bool lost = mLink.mSend.Update();
    // At most one control frame is handled per update; NotifyProcessMsgCtrl marks it as done.
    const ISocketUdpMsg control = mLink.mRecv.GetMsgCtrl();
    if (control.IsOk()) {
        if (control.Header().mKind == eUdpConnectRequest)
            mLink.SendControl(eUdpConnectAccepted, control.From());
        else if (control.Header().mKind == eUdpShutdown)
            mLink.ShutDown(eShutDownByPeer);
        mLink.mRecv.NotifyProcessMsgCtrl();
    }
    if (lost) {
        // Reported once: the lost link counts as finished.
        NotifyResult(eClosedByPeer);
        mLink.mState = eUdpFinished;
        mLink.ClearBuffers();
    }
    // A peer's shutdown read above can finish in this same pass if nothing is queued. Moving to
    // eUdpFinished keeps the next pass from reporting it again, and also keeps a lost link out of
    // this branch.
    if ((mLink.mState == eUdpAborted || mLink.mState == eUdpClosingByPeer) && IsShutDownFinished()) {
        NotifyResult(eClosedByPeer);
        mLink.mState = eUdpFinished;
        mLink.ClearBuffers();
    }
    mCalculateStats.Run(&mStats);
    return true;
}

std::int32_t CSocketUdpAccepted::Send(const std::uint8_t* bytes, std::int32_t length, std::uint32_t flags)
{
    // Once detached there is no socket to send through, so the caller gets -1.
    if (!mListener) return -1;
    return mLink.Send(bytes, length, flags);
}

void CSocketUdpAccepted::SetDrawTraza(std::uint8_t sent, std::uint8_t received)
{
    mTrazaSent = sent;
    mTrazaReceived = received;
    mLink.SetDrawTraza(sent, received);
}

} // namespace qor::sal
