// What listener and talker share: the platform socket, the delegate and
// the results that wait for the next update.
#include "sal/net/socket/CSocketUdp.h"

namespace qor::sal {

// Holds what the UDP sockets share and the link logic of one pseudo-connection. CSocketUdp owns
// the platform socket and hands out results during Update. CUdpLink pairs a send and a receive
// buffer: Take sends acknowledgements to the first and other frames to the second, and ShutDown
// and IsShutDownFinished follow the closing of both ends.
CSocketUdp::CSocketUdp() : mImp(ISocketUdpImp::Create(this)) {}

CSocketUdp::~CSocketUdp()
{
    CSocketUdp::End();
    ISocketUdpImp::Destroy(mImp);
}

bool CSocketUdp::Init(const vyn::HashString<vyn::CHStrMgrNS>& host, std::uint16_t port, ESocketType type,
                      const TResultDelegate& result)
{
    End();
    mConnectedPending = mDeferred = false;
    mShutDownState = eUdpOpen;
    mTrazaSent = mTrazaReceived = 255;
    // Must precede the socket's creation, since End cleans up only when this is set.
    mInitialized = true;
    mType = type;
    mHostText = host;
    mPort = port;
    if (!mImp || !mImp->CreateSocket(type)) {
        End();
        return false;
    }
    mResult = result;
    return true;
}

void CSocketUdp::End()
{
    if (!mInitialized) return;
    mResult = TResultDelegate();
    if (mImp) mImp->End();
    ISocket::End();
}

bool CSocketUdp::Update()
{
    if (mDeferred) {
        mDeferred = false;
        NotifyResult(mDeferredResult);
    }
    if (mImp) (void)mImp->Update();
    if (mConnectedPending) {
        mConnectedPending = false;
        NotifyResult(eConnected);
    }
    return true;
}

bool CSocketUdp::ShutDown(EShutDownType type)
{
    // Just records the type; nothing is sent from here.
    mShutDownState = type;
    return true;
}

void CSocketUdp::SetDrawTraza(std::uint8_t sent, std::uint8_t received)
{
    mTrazaSent = sent;
    mTrazaReceived = received;
    if (mImp) mImp->SetDrawTraza(sent, received);
}

TSocketIpPort CSocketUdp::GetIp_Port(const vyn::HashString<vyn::CHStrMgrNS>& host, std::uint16_t port)
{
    return mImp ? mImp->GetIp_Port(host, port) : TSocketIpPort();
}

void CSocketUdp::NotifyResult(EResult result)
{
    if (!mResult.empty()) mResult(this, nullptr, result);
}

// ---- the link of one pseudo-connection end

void CUdpLink::Init(salNetStats* stats, ISocketUdpImp* socket)
{
    mSend.Init(stats, socket);
    mRecv.Init(stats);
}

// Leaves mPeer and the buffers' socket as they are; those are set separately.
void CUdpLink::Reset()
{
    ClearBuffers();
    mState = eUdpOpen;
    mPeerShutDown = false;
}

void CUdpLink::ClearBuffers()
{
    mSend.ClearAllMsgs();
    mRecv.ClearAllMsgs();
}

void CUdpLink::Take(const ISocketUdpMsg& msg)
{
    if (!msg.IsOk()) return;
    const TCabUdpMsg& frame = msg.Header();
    // Acknowledgements stop here and are not answered, or two ends would acknowledge each other
    // forever.
    if (frame.mKind == eUdpAck) {
        mSend.Confirm(&frame);
        return;
    }
    mRecv.Add(msg);
    // Repeats the frame's flags and id without any bytes, and goes to the address the frame came
    // from rather than to mPeer.
    const TCabUdpMsg ack{frame.mFlags, eUdpAck, frame.mId};
    (void)mSend.Add(&ack, nullptr, 0, &msg.From());
}

std::int32_t CUdpLink::Send(const std::uint8_t* bytes, std::int32_t length, std::uint32_t flags)
{
    // The piece flag is the send buffer's to set: a caller's would make the
    // peer wait for a rest that never comes.
    const TCabUdpMsg header{flags & ~kUdpFlagMorePieces, eUdpData, kUdpUnreliableId};
    return mSend.Add(&header, bytes, length, &mPeer);
}

void CUdpLink::SendControl(EUdpKind kind, const TSocketIpPort& to)
{
    const TCabUdpMsg header{0, kind, 0};
    (void)mSend.Add(&header, nullptr, 0, &to);
}

void CUdpLink::ShutDown(EShutDownType type)
{
    // Noted even when this end is closing already, because IsShutDownFinished waits for it.
    if (type == eShutDownByPeer) mPeerShutDown = true;
    // Sent only on leaving the open state, so a second call sends no further frame; an abort sends
    // none at all.
    if (mState == eUdpOpen && type != eShutDownAbort) SendControl(eUdpShutdown, mPeer);
    // The state can only go down in value, so a later, higher type does not undo an earlier one.
    if (type < mState) mState = type;
}

bool CUdpLink::IsShutDownFinished(bool socketOpen) const
{
    if (!socketOpen) return true;
    switch (mState) {
    case eUdpOpen: return false;
    case eUdpClosingHere:
    // An orderly close needs both an empty send queue and the peer's own shutdown; with one
    // message still queued it goes on waiting.
    case eUdpClosingByPeer: return mSend.Queued() == 0 && mPeerShutDown;
    default: return true;
    }
}

void CUdpLink::SetDrawTraza(std::uint8_t sent, std::uint8_t received)
{
    mSend.SetDrawTraza(sent, received);
    mRecv.SetDrawTraza(sent, received);
}

} // namespace qor::sal
