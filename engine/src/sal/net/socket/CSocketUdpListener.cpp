// The listening end of the pseudo-connections: one socket shared by every
// peer, and the list that routes each peer's frames.
#include "sal/net/socket/CSocketUdp.h"

#include "sal/net/socket/CNetSocketManager.h"
#include "sal/net/socket/NetMemory.h"
#include "vyn/mem/memory.h"

namespace qor::sal {

// Reads datagrams from one server socket and passes each, by sender address, to the
// pseudo-connection kept for that address. Update drains the socket into Dispatch, which looks the
// sender up in mClients; a connect request from an unlisted address goes to Accept, which builds
// the connection, lists it and offers it to the owner through HandOver. End must detach the
// connections before the socket closes, and Init runs it first so that no old peers carry over.
CSocketUdpListener::~CSocketUdpListener() { End(); }

bool CSocketUdpListener::Init(const vyn::HashString<vyn::CHStrMgrNS>& host, std::uint16_t port, ESocketType,
                              const TResultDelegate& result)
{
    End();
    if (!CSocketUdp::Init(host, port, eServer, result)) return false;
    mConnectedPending = true;
    return true;
}

void CSocketUdpListener::End()
{
    // Pseudo-connections left behind would send through a socket that is
    // gone: they keep running, without one.
    for (TUdpClient& client : mClients) client.mSocket->DetachListener();
    mClients.clear();
    CSocketUdp::End();
}

bool CSocketUdpListener::Update()
{
    CSocketUdp::Update();
    ISocketUdpMsg msg;
    while (mImp && mImp->IsSocketOk() && mImp->ReceiveFrom(&msg, nullptr)) Dispatch(msg);
    mCalculateStats.Run(&mStats);
    return true;
}

void CSocketUdpListener::Dispatch(const ISocketUdpMsg& msg)
{
    // Short or empty datagrams stop here. Data, acknowledgements and shutdowns need a listed
    // sender; a connect request needs an unlisted one, so a repeated request makes no second
    // connection.
    if (!msg.IsOk() || msg.Length() < kUdpHeaderSize) return;
    switch (msg.Header().mKind) {
    case eUdpData:
    case eUdpAck:
    case eUdpShutdown:
        if (CSocketUdpAccepted* accepted = BuscaUdpClient(&msg.From())) accepted->ReceiveFromListener(msg);
        return;
    case eUdpConnectRequest:
        if (!BuscaUdpClient(&msg.From())) Accept(msg);
        return;
    default: return;
    }
}

void CSocketUdpListener::Accept(const ISocketUdpMsg& request)
{
    // At kUdpMaxPeers the request is dropped without an answer.
    if (mClients.size() >= kUdpMaxPeers) return;
    auto* accepted = vyn::mem::New<CSocketUdpAccepted>();
    if (!accepted) return;
    (void)accepted->Init(this, &request.From(), TResultDelegate());
    accepted->SetDrawTraza(mTrazaSent, mTrazaReceived);
    if (!mClients.push_back(TUdpClient{accepted, request.From()})) {
        vyn::mem::Delete(accepted);
        return;
    }
    accepted->ReceiveFromListener(request); // acknowledged
    (void)accepted->Update();               // answered
    if (!HandOver(this, accepted, mResult)) vyn::mem::Delete(accepted);
}

void CSocketUdpListener::NotityDelete(CSocketUdpAccepted* accepted)
{
    // Walks from the end, so an erase shifts only entries already looked at.
    for (std::uint32_t i = mClients.size(); i-- > 0;)
        if (mClients[i].mSocket == accepted) mClients.erase(mClients.begin() + i);
}

CSocketUdpAccepted* CSocketUdpListener::BuscaUdpClient(const TSocketIpPort* peer) const
{
    if (!peer) return nullptr;
    for (std::uint32_t i = mClients.size(); i-- > 0;)
        if (mClients[i].mPeer == *peer) return mClients[i].mSocket;
    return nullptr;
}

// Existing peers take the new settings here; later ones copy them in Accept.
void CSocketUdpListener::SetDrawTraza(std::uint8_t sent, std::uint8_t received)
{
    CSocketUdp::SetDrawTraza(sent, received);
    for (TUdpClient& client : mClients) client.mSocket->SetDrawTraza(sent, received);
}

} // namespace qor::sal
