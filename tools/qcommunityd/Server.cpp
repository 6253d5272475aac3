// The community server on the engine's message protocol (Server.h).
#include "Server.h"

#include <cstdio>
#include <ctime>

#include "com/ComParams.h"
#include "com/ScratchDocument.h"
#include "dtl/type_id.h"
#include "res/EditRes.h"
#include "vyn/net/connection/CNetConnectionListener.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/NetData.h"
#include "vyn/net/msg/vynNetGIDs.h"
#include "vyn/net/socket/CNetSocketMIX.h"
#include "vyn/net/socket/vynNetListenerFactory.h"

namespace qor::communityd {

namespace {

const char* const kMessages[3] = {"MsgQuerySession", "MsgQueryLeaderboard", "MsgQueryAchievement"};

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// An answer changed as a fault asks: another id, or no result.
bool Spoil(const res::CRes& answer, const TFaults& faults, res::CRes* out)
{
    const res::CResLock root(&answer);
    com::TScratchDocument doc;
    if (!doc.IsOk()) return false;
    res::EditResRef r = doc->GetRoot();
    const int id = root.DictFind(HStr("Id")).AsInt(-1);
    (void)r.AddPair(HStr("Id"), faults.mWrongId ? id + 1000 : id);
    if (!faults.mNoResult) (void)r.AddPair(HStr("Result"), root.DictFind(HStr("Result")));
    return doc->Binarize(*out);
}

} // namespace

bool CServer::Start(const TServerOptions& options, std::string& error)
{
    Stop();
    mOptions = options;
    mHandler = std::make_unique<CHandler>(mStore, mCatalogue, mOptions.mHandler);
    if (options.mFaults.mWithholdPairing) {
        // No protocol at all: clients connect and wait for a number that
        // never comes.
        if (!mMute.Start(options.mAddress, options.mPort, options.mMaxClients, error)) {
            Stop();
            return false;
        }
        mReady = true;
        return true;
    }
    // An empty address would listen on every local address: only when the
    // user named it on purpose ("0.0.0.0" or "::").
    const bool every = options.mAddress == "0.0.0.0" || options.mAddress == "::";
    vynNetListener_SetListenEveryAddress(every);
    const char* address = every ? "" : options.mAddress.c_str();
    if (!vynNetListener_Create(mListener, address, options.mPort,
                               vynNetListener::TDelegate(this, &CServer::OnListener))) {
        error = "cannot listen on " + options.mAddress + " port " + std::to_string(options.mPort);
        Stop();
        return false;
    }
    if (!vynNetConnection_CreateListener(&mConnection, mListener,
                                         vynNetConnection::TResultDelegate(this, &CServer::OnConnection))) {
        error = "cannot start the listener";
        Stop();
        return false;
    }
    // The listening socket may have been ready before the connection that
    // takes its reports existed: it is told now.
    if (mReady) {
        vynNetSocket none;
        static_cast<vyn::CNetConnectionListener*>(mConnection.Get())
            ->ListenerResults(mListener, none, vynNetListener::eReady);
    }
    for (int i = 0; i < 3; ++i) {
        mMsgs[i] = mConnection.AddMsg(HStr(kMessages[i]), dtl::TypeId<res::CRes>(), vynNetMsgVariableSize);
        if (!mMsgs[i].IsOk()) {
            error = std::string("cannot register ") + kMessages[i];
            Stop();
            return false;
        }
        mMsgs[i].AddResponse(vynNetMsgDesc::TResponse(this, &CServer::OnRequest));
    }
    // The version question's id, from the protocol's own table.
    for (std::uint16_t id = 0; id < 64 && !mAskVersionId; ++id)
        if (mConnection.GetMsg(id).IsOk() && mConnection.GetMsg(id).MsgStrId() == vyn::gid_AskVersionOk)
            mAskVersionId = id;
    if (options.mFaults.mRefuseVersion && !mAskVersionId) {
        error = "the protocol has no version question";
        Stop();
        return false;
    }
    return true;
}

void CServer::Stop()
{
    for (vynNetMsgDesc& m : mMsgs) {
        if (m.IsOk()) m.RemoveResponse(vynNetMsgDesc::TResponse(this, &CServer::OnRequest));
        m = vynNetMsgDesc();
    }
    mPending.clear();
    mCloseHalfDue.clear();
    mHalfClosed.clear();
    mWrapped.clear();
    mMute.Stop();
    mSessions.clear();
    mConnection.Reset();
    mListener.Reset();
    mHandler.reset();
    mReady = false;
}

std::uint16_t CServer::Port() const { return mMute.Port() ? mMute.Port() : mListener.GetPort(); }

void CServer::OnListener(vynNetListener& listener, vynNetSocket& socket, vynNetListener::EResult result)
{
    auto* connection = static_cast<vyn::CNetConnectionListener*>(mConnection.Get());
    if (result == vynNetListener::eReady) mReady = true;
    if (result == vynNetListener::eAcceptedConnected && connection &&
        connection->ClientsCount() + static_cast<std::int32_t>(connection->WaitingClients().size()) >=
            mOptions.mMaxClients) {
        // Over the bound: the socket is dropped before it costs a session.
        socket.SetVersionError();
        return;
    }
    if (!connection) return;
    if (!mOptions.mFaults.mRefuseVersion || !socket.IsOk()) {
        connection->ListenerResults(listener, socket, result);
        return;
    }
    // The connection sees the accepted socket through one that spoils the
    // version question; later reports about the socket name that one too.
    auto it = mWrapped.find(socket.Get());
    if (result == vynNetListener::eAcceptedConnected && it == mWrapped.end())
        it = mWrapped.emplace(socket.Get(), RefusingVersion(socket, mAskVersionId)).first;
    vynNetSocket seen = it == mWrapped.end() ? socket : it->second;
    connection->ListenerResults(listener, seen, result);
    if (it != mWrapped.end() && (result == vynNetListener::eAcceptedClosed || result == vynNetListener::eAcceptedLost ||
                                 result == vynNetListener::eAcceptedFailed))
        mWrapped.erase(it);
}

void CServer::OnConnection(vynNetConnection&, vynNetConnection& other, vynNetConnection::EResult result)
{
    if (result == vynNetConnection::ClientLost && other.IsOk()) {
        mSessions.erase(other.Get());
        mHalfClosed.erase(other.Get());
    }
}

void CServer::OnRequest(vynNetResponseParams* params)
{
    if (!params || !mHandler) return;
    vynNetConnection client = params->mConnection;
    if (!client.IsOk() || client == mConnection) return;
    res::CUnmanagedRes request;
    if (!params->mPayload.LoadRes(&request)) return; // not a document: nothing to answer
    TSession& session = mSessions[client.Get()];
    res::CUnmanagedRes answer;
    if (!mHandler->Handle(res::CResLock(&request), session, static_cast<std::int64_t>(std::time(nullptr)), &answer))
        return;
    const TFaults& faults = mOptions.mFaults;
    if (faults.mDrop) return;
    res::CUnmanagedRes spoilt;
    const bool spoil = faults.mWrongId || faults.mNoResult;
    if (spoil && !Spoil(answer, faults, &spoilt)) return;
    const vynNetData payload(spoil ? static_cast<const res::CRes&>(spoilt) : answer);
    if (faults.mDelayMs > 0) {
        mPending.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(faults.mDelayMs), client,
                            params->mDesc.MsgId(), payload});
        return;
    }
    Send(client, params->mDesc.MsgId(), payload);
}

void CServer::Send(vynNetConnection client, std::uint16_t msgId, const vynNetData& payload)
{
    // The client's own registry gives the descriptor its answer goes out by.
    if (!client.Send(client.GetMsg(msgId), payload, 0))
        std::fprintf(stderr, "qcommunityd: an answer could not be sent\n");
    // A half is closed once the first answer has gone out (the next frame,
    // after the loop's flush), so the client saw the connection work.
    if (mOptions.mFaults.mCloseHalf != TFaults::EHalf::eNone && mHalfClosed.insert(client.Get()).second)
        mCloseHalfDue.push_back(client);
}

void CServer::CloseHalf(const vynNetConnection& client)
{
    auto* connection = static_cast<vyn::CNetConnectionListener*>(mConnection.Get());
    if (!connection) return;
    for (const auto& info : connection->Clients()) {
        if (info.mConnection != client || !info.mSocket.IsOk() ||
            info.mSocket.Get()->Kind() != dtl::TypeId<vyn::CNetSocketMIX>())
            continue;
        const auto* mix = static_cast<const vyn::CNetSocketMIX*>(info.mSocket.Get());
        vynNetSocket half = mOptions.mFaults.mCloseHalf == TFaults::EHalf::eTcp ? mix->GetTcp() : mix->GetUdp();
        half.SetVersionError();
        return;
    }
}

void CServer::Frame()
{
    mMute.Frame();
    // Sockets in front of accepted ones go with the accepted ones' end
    // (their connection may have gone without the listener saying so).
    for (auto it = mWrapped.begin(); it != mWrapped.end();) {
        const std::int32_t state = it->second.GetState();
        if (state == vynNetSocket::eStateReady || state == vynNetSocket::eStateOnline ||
            state == vynNetSocket::eStateConnecting)
            ++it;
        else
            it = mWrapped.erase(it);
    }
    std::vector<vynNetConnection> due;
    due.swap(mCloseHalfDue);
    for (const vynNetConnection& client : due) CloseHalf(client);
    if (mPending.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    while (!mPending.empty() && mPending.front().mDue <= now) {
        TPending p = mPending.front();
        mPending.pop_front();
        Send(p.mClient, p.mMsgId, p.mPayload);
    }
}

} // namespace qor::communityd
