// The debug manager over the engine's message protocol.
#include "vyn/dbg/DebugMgr_Net.h"

#include <cstring>

#include "dtl/type_id.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "sal/DebugLog.h"
#include "sal/net/salNet.h"
#include "sal/net/socket/CNetSocketManager.h"
#include "vyn/dbg/DebugService.h"
#include "vyn/net/connection/CNetConnectionAccepted.h"
#include "vyn/net/connection/CNetConnectionListener.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/NetData.h"
#include "vyn/net/socket/vynNetListenerFactory.h"
#include "vyn/time/CQueueManager.h"

namespace qor::vyn::dbg {

namespace {

using TName = HashString<CHStrMgrNS>;

// Null and empty count as loopback, so an address that was never set takes the local listener path
// in Listen.
bool IsLoopbackAddress(const char* address)
{
    return !address || !*address || std::strcmp(address, kNetListenLoopback) == 0;
}

// Compares every byte whatever the first difference, so the time taken
// tells nothing about how much of a guess was right.
bool SameSecret(const unsigned char* given, int givenSize, const char* secret, int secretSize)
{
    // A terminator after the secret is allowed, nothing else.
    if (givenSize == secretSize + 1 && given[secretSize] == 0) givenSize = secretSize;
    // With a 32-byte secret, 32 given bytes pass, 33 pass when the last is zero, and other sizes
    // stop here. The loop below relies on this to stay inside both buffers.
    if (givenSize != secretSize) return false;
    unsigned char diff = 0;
    // Differences are gathered with OR, so a single wrong bit anywhere leaves diff nonzero to the
    // end.
    for (int i = 0; i < secretSize; ++i) diff |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return diff == 0;
}

// The result points into the list itself, so it holds only until the list grows or shrinks.
template <class TList> auto* FindEntry(TList& list, const vynNetMsgDesc& desc)
{
    for (std::uint32_t i = 0; i < list.size(); ++i)
        if (list[i] == desc) return &list[i];
    // The cast gives both returns the same type, which a deduced return type requires.
    return static_cast<decltype(&list[0])>(nullptr);
}

// The same search by numeric id, for incoming messages, which MessagesResponse matches by the id
// of their descriptor.
template <class TList> auto* FindEntry(TList& list, std::uint16_t id)
{
    for (std::uint32_t i = 0; i < list.size(); ++i)
        if (list[i] == id) return &list[i];
    return static_cast<decltype(&list[0])>(nullptr);
}

// Puts a delegate under the entry of its message and makes that entry on first use.
// MessagesResponse is bound to the descriptor only when the entry is made, so a second delegate
// for the same message adds no second binding and one arrival is not fanned out twice.
template <class TList, class TDelegate> void* AddTo(CDebugMgr_Net& mgr, TList& list, void* msgId, const TDelegate& d)
{
    // CreateMsgId gives null when nothing listens; the callers pass its result straight in, and
    // the failure goes through to them here.
    if (!msgId) return nullptr;
    const vynNetMsgDesc desc(static_cast<CNetMsgDesc*>(msgId));
    auto* entry = FindEntry(list, desc);
    if (!entry) {
        typename TList::value_type fresh;
        fresh.mDesc = desc;
        entry = list.push_back(fresh);
        if (!entry) return nullptr;
        desc.AddResponse(vynNetMsgDesc::TResponse(&mgr, &CDebugMgr_Net::MessagesResponse));
    }
    // The id comes back only if the delegate was really stored; the caller keeps it for the
    // matching remove call.
    if (!entry->mDelegates.push_back(d)) return nullptr;
    return msgId;
}

// Takes out every equal delegate, so one that was added twice is gone after a single call.
template <class TList, class TDelegate> void RemoveFrom(TList& list, void* msgId, const TDelegate& d)
{
    if (!msgId) return;
    auto* entry = FindEntry(list, vynNetMsgDesc(static_cast<CNetMsgDesc*>(msgId)));
    if (!entry) return;
    for (std::uint32_t i = 0; i < entry->mDelegates.size();) {
        if (entry->mDelegates[i] == d)
            entry->mDelegates.erase(entry->mDelegates.begin() + i);
        else
            ++i;
    }
    // An entry without delegates is erased, so MessagesResponse finds nothing for that id and
    // returns. The entry pointer must not be used after this.
    if (entry->mDelegates.empty()) list.erase(entry);
}

} // namespace

// The network state has to be released here: the base destructor can reach only the base End,
// which clears just the registry.
CDebugMgr_Net::~CDebugMgr_Net() { CDebugMgr_Net::End(); }

// Must succeed before Init, which refuses to listen without a secret. A refused value leaves the
// earlier secret in place, since nothing is written until all checks have passed.
bool CDebugMgr_Net::SetSecret(const char* secret)
{
    const std::size_t length = secret ? std::strlen(secret) : 0;
    bool printable = length >= std::size_t(kSecretMinBytes) && length <= std::size_t(kSecretMaxBytes);
    // Accepts codes 33 to 126 only. Spaces and line ends are refused, so the secret stays one
    // word; bytes above 127 fail one of the two tests whether char is signed or not.
    for (std::size_t i = 0; printable && i < length; ++i) printable = secret[i] > ' ' && secret[i] < 127;
    if (!printable) return false;
    std::memcpy(mSecret, secret, length + 1);
    mSecretLength = static_cast<int>(length);
    return true;
}

// An address too long for the field is left empty rather than cut, and an empty one means
// loopback. Listen reads the field, so a change after Init has no effect on the running listener.
void CDebugMgr_Net::SetListenAddress(const char* address)
{
    mListenAddress[0] = 0;
    if (address && std::strlen(address) < sizeof mListenAddress) std::strcpy(mListenAddress, address);
}

// Both ways of listening report their connections to ConnectionResult, so the wait for the secret
// applies to either.
bool CDebugMgr_Net::Listen(unsigned short port)
{
    const vynNetConnection::TResultDelegate observer(this, &CDebugMgr_Net::ConnectionResult);
    if (IsLoopbackAddress(mListenAddress)) return vynNetConnection_CreateLocalListener(&mListener, port, observer);
    // Another address: the engine listener is made here on it and its
    // reports are handed to the connection listener that adopts it.
    if (!vynNetListener_Create(mEngineListener, mListenAddress, port,
                               vynNetListener::TDelegate(this, &CDebugMgr_Net::ForwardListener)))
        return false;
    // If this fails, the engine listener already exists; Init then calls End, which releases it.
    return vynNetConnection_CreateListener(&mListener, mEngineListener, observer);
}

void CDebugMgr_Net::ForwardListener(vynNetListener& listener, vynNetSocket& socket, vynNetListener::EResult result)
{
    // A report that comes before the connection listener has adopted the engine listener finds no
    // target and is ignored.
    if (mListener.IsOk() && mListener.IsListener())
        static_cast<CNetConnectionListener*>(mListener.Get())->ListenerResults(listener, socket, result);
}

// Builds in the order the parts depend on: the secret, the listener, the service that publishes
// the listener's port, the polling task, then the message bindings. Each failure goes through End,
// which tests the task, service and listener handles before using them and so can undo a start
// that stopped halfway.
bool CDebugMgr_Net::Init(const char* serviceName, unsigned short port)
{
    (void)CDebugMgr::Init();
    if (mSecretLength == 0) {
        QOR_LOG(eLibVyn, eLogError, "remote debug: no secret was given; nothing listens");
        End();
        return false;
    }
    // The port may be 0, which is what StartRemote passes when none is configured. Later code
    // therefore asks the listener for its port and does not reuse this value.
    if (!Listen(port)) {
        QOR_LOG(eLibVyn, eLogError, "remote debug: cannot listen on %s port %u",
                IsLoopbackAddress(mListenAddress) ? kNetListenLoopback : mListenAddress, unsigned(port));
        End();
        return false;
    }
    mRepublish = false;
    // Stays true when publishing is switched off, so that skipping it does not count as a failure
    // below.
    bool published = true;
    if (mPublish) {
        char name[512] = {};
        if (!salNetGetMyHostName(name, 256)) std::strcpy(name, "localhost");
        // The host name may take the first 256 bytes and snprintf cuts whatever exceeds the rest.
        // Host "box" and service name "game" give "box-game"; a null service name gives "box-".
        const std::size_t used = std::strlen(name);
        std::snprintf(name + used, sizeof name - used, "-%s", serviceName ? serviceName : "");
        // Publishing begins once the services are registered (StartPublishing),
        // so that every record carries their list.
        published = vynNetService_CreateLocal(&mService, mListener.Port(), kServiceDomain, kServiceType, name,
                                              vynNetService::TDelegate(this, &CDebugMgr_Net::ServiceResult));
    }
    // Set before the task exists, because UpdateTask reads this timeout.
    mRepublishTimeOut.Set(kRepublishMs, kRepublishChecks);
    mUpdateTask = vynQueueManager::DefaultAsyncQueueAddTask(vynQueueManager::eIdle,
                                                            vynTask::TDelegate(this, &CDebugMgr_Net::UpdateTask),
                                                            dtl::any_ptr(), TName("CDebugMgr_Net"));
    mUpdateTask.SetPolling(true);
    // Without the task no tool that withholds its secret would be dropped.
    if (!published || !mUpdateTask.IsOk()) {
        End();
        return false;
    }
    // Subscription requests and the secret have no entry in mResponses. They reach
    // MessagesResponse through the default response, which is why it must be set and bound to both
    // names.
    if (!mMsgContainer.Init(mListener) ||
        !mMsgContainer.SetDefaultResponse(vynNetMsgDescContainer::TResponse(this, &CDebugMgr_Net::MessagesResponse)) ||
        !mMsgContainer.BindDefaultResponseVariable(TName("MsgSuscribe"))) {
        End();
        return false;
    }
    // Made once and reused for each subscription answer. It needs the listener, without which
    // CreateMsgId gives null.
    mSuscribeResponseId = CreateMsgId("MsgSuscribeResponse", false);
    if (!mMsgContainer.BindDefaultResponseVariable(TName(kSecretMsg)) || !mSuscribeResponseId) {
        End();
        return false;
    }
    return true;
}

// Call after the services are registered. False can mean that there is no service to publish or
// that the start failed; only the second case leaves a retry for UpdateTask.
bool CDebugMgr_Net::StartPublishing()
{
    if (!mService.IsOk()) return false;
    if (mService.BeginPublish()) return true;
    mRepublish = true;
    mRepublishTimeOut.Reset();
    return false;
}

void CDebugMgr_Net::End()
{
    if (!IsInitialized()) return;
    // The task goes before the rest because it works on the service and on the pending connections
    // that are let go below.
    if (mUpdateTask.IsOk()) (void)vynQueueManager::DefaultAsyncQueueRemoveTask(mUpdateTask);
    mUpdateTask = vynTask();
    if (mService.IsOk()) mService.FinishPublish();
    mService.Reset();
    mPending.clear();
    // The observer delegate points at this manager, so it is taken off while the listener can
    // still be reached.
    if (mListener.IsOk())
        mListener.RemoveResultDelegate(vynNetConnection::TResultDelegate(this, &CDebugMgr_Net::ConnectionResult));
    mListener.Reset();
    mEngineListener.Reset();
    mSuscribeResponseId = nullptr;
    mRepublish = false;
    mClosedForExit = false;
    // The base comes last: it clears the initialized flag that the guard at the top tests, so a
    // second End returns at once.
    CDebugMgr::End();
}

void CDebugMgr_Net::RegisterService(CDebugService* service)
{
    CDebugMgr::RegisterService(service);
    // The published list is rebuilt at each registration; before the service record exists the
    // call does nothing.
    RefreshServiceList();
}

void CDebugMgr_Net::UnregisterService(CDebugService* service) { CDebugMgr::UnregisterService(service); }

void CDebugMgr_Net::RefreshServiceList()
{
    CPropTable* data = mService.IsOk() ? mService.GetUserData() : nullptr;
    if (!data) return;
    dtl::vector<TName> names;
    // If a name cannot be added the function leaves without storing, so the record keeps its
    // previous list rather than a partial one.
    for (std::uint32_t i = 0; i < GetServiceCount(); ++i)
        if (!names.push_back(GetService(i)->Name())) return;
    (void)data->AddUnique(TPropName("Dbg_Services"), names, true);
}

// Resource messages are declared with the type id of CRes and raw ones with 0. MessagesResponse
// uses the same split to choose between the two response lists.
void* CDebugMgr_Net::CreateMsgId(const char* name, bool resource)
{
    if (!name || !*name || !mListener.IsOk()) return nullptr;
    const vynNetMsgDesc desc =
        mListener.AddMsg(TName(name), resource ? dtl::TypeId<res::CRes>() : 0, vynNetMsgVariableSize);
    // The registry keeps the descriptor as long as the listener lives.
    return desc.Get();
}

void CDebugMgr_Net::SendRaw(void* msgId, const void* data, int size, vynNetConnection* to)
{
    // A null destination means all admitted clients; connections still waiting to present the
    // secret are not among them. An empty message may have null data, a longer one may not.
    if (!msgId || size < 0 || (size > 0 && !data) || (!to && mClientConns.empty())) return;
    if (size > kMaxRawBytes) {
        // Cutting the size to 16 bits would send a different message.
        static bool sLogging = false;
        // The flag is up only while the line is being logged. If logging leads back here with
        // another oversized message, that one is dropped silently instead of recursing; later ones
        // are reported again.
        if (!sLogging) {
            sLogging = true;
            QOR_LOG(eLibVyn, eLogError, "remote debug: a %d-byte message is too large to send; it is dropped", size);
            sLogging = false;
        }
        return;
    }
    // Raw payloads carry type id 0, the value the receiving side here also expects of raw
    // messages.
    vynNetData payload(dtl::TTypeId(0), std::uint16_t(0));
    if (!payload.WriteItems(1, data, size)) return;
    const vynNetMsgDesc desc(static_cast<CNetMsgDesc*>(msgId));
    if (to) {
        (void)to->Send(desc, payload, kSendFlags);
        return;
    }
    // A send may lose a client (its observer runs later), never during it;
    // a copy keeps the walk safe all the same.
    dtl::vector<vynNetConnection> clients = mClientConns;
    for (std::uint32_t i = 0; i < clients.size(); ++i) (void)clients[i].Send(desc, payload, kSendFlags);
}

namespace {
// Services know a client only by the connection's raw pointer; this turns it back into a
// connection. Null means the client is gone or was not admitted.
vynNetConnection* FindClient(dtl::vector<vynNetConnection>& clients, void* client)
{
    for (std::uint32_t i = 0; i < clients.size(); ++i)
        if (clients[i].Get() == client) return &clients[i];
    return nullptr;
}
} // namespace

void CDebugMgr_Net::Send(void* msgId, const void* data, int size) { SendRaw(msgId, data, size, nullptr); }

void CDebugMgr_Net::Send(void* msgId, const void* data, int size, void* client)
{
    if (vynNetConnection* to = FindClient(mClientConns, client)) {
        // The found pointer aims into mClientConns, so a copy is held in case the list changes
        // during the send.
        vynNetConnection hold = *to;
        SendRaw(msgId, data, size, &hold);
    }
}

void CDebugMgr_Net::Send(void* msgId, const res::CRes& res)
{
    if (!msgId || mClientConns.empty()) return;
    // The resource is packed once and the same payload goes to each client.
    const vynNetData payload(res);
    if (!payload.IsOk()) return;
    const vynNetMsgDesc desc(static_cast<CNetMsgDesc*>(msgId));
    dtl::vector<vynNetConnection> clients = mClientConns;
    for (std::uint32_t i = 0; i < clients.size(); ++i) (void)clients[i].Send(desc, payload, kSendFlags);
}

void CDebugMgr_Net::Send(void* msgId, const res::CRes& res, void* client)
{
    vynNetConnection* to = FindClient(mClientConns, client);
    if (!msgId || !to) return;
    const vynNetData payload(res);
    vynNetConnection hold = *to;
    if (payload.IsOk()) (void)hold.Send(vynNetMsgDesc(static_cast<CNetMsgDesc*>(msgId)), payload, kSendFlags);
}

void* CDebugMgr_Net::AddResponse(const char* name, const TRawResponse& response)
{
    return AddTo(*this, mResponses, CreateMsgId(name, false), response);
}

void CDebugMgr_Net::RemoveResponse(void* msgId, const TRawResponse& response)
{
    RemoveFrom(mResponses, msgId, response);
}

void* CDebugMgr_Net::AddResResponse(const char* name, const CDebugMgr::TResResponse& response)
{
    return AddTo(*this, mResResponses, CreateMsgId(name, true), response);
}

void CDebugMgr_Net::RemoveResResponse(void* msgId, const CDebugMgr::TResResponse& response)
{
    RemoveFrom(mResResponses, msgId, response);
}

bool CDebugMgr_Net::ConnectedClients() const { return mListener.IsOk() && mListener.ClientsCount() > 0; }

vynTask::EState CDebugMgr_Net::UpdateTask(int, vynTask, dtl::any_ptr&)
{
    // The flag is cleared before the attempt, so that a failure reported through ServiceResult
    // from inside BeginPublish sets it again and is not lost.
    if (mRepublish && mRepublishTimeOut.IsReached()) {
        mRepublish = false;
        if (mService.IsOk() && !mService.BeginPublish()) {
            mRepublish = true;
            mRepublishTimeOut.Reset();
        }
    }
    for (std::uint32_t i = 0; i < mPending.size();) {
        // Drop takes its connection by value; a reference would die with the entry it erases. The
        // index stays put because the next entry moves into place i.
        if (mPending[i].mTimeOut.IsReached())
            Drop(mPending[i].mConnection); // removes entry i
        else
            ++i;
    }
    return vynTask::eRunning;
}

void CDebugMgr_Net::ServiceResult(vynNetService&, vynNetService::EResult result)
{
    // Only a failed publish matters. The retry is left to UpdateTask after a full wait instead of
    // being made from inside the report.
    if (result != vynNetService::ePublishFailed) return;
    mRepublish = true;
    mRepublishTimeOut.Reset();
}

// Moves connections through their states: a new one waits in mPending, Admit moves it to
// mClientConns, and a lost one leaves whichever list holds it.
void CDebugMgr_Net::ConnectionResult(vynNetConnection&, vynNetConnection& client, vynNetConnection::EResult result)
{
    if (result == vynNetConnection::ClientConnected && mClosedForExit) {
        CloseTransport(client);
        return;
    }
    if (result == vynNetConnection::ClientConnected) {
        // Not a client of the services until it presents the secret.
        TPending pending;
        pending.mConnection = client;
        pending.mTimeOut.Set(kSecretWaitMs, kSecretWaitChecks);
        // Without a pending entry there would be no time limit on the wait, so a connection that
        // cannot be listed is closed.
        if (!mPending.push_back(pending)) Drop(client);
        return;
    }
    // Result 8 is treated like a lost client; other results need no work here.
    if (result != vynNetConnection::ClientLost && int(result) != 8) return;
    // A connection lost while pending was never announced to the services, so only its entry goes
    // and ClientLost is not called.
    for (std::uint32_t i = 0; i < mPending.size(); ++i)
        if (mPending[i].mConnection == client) {
            mPending.erase(mPending.begin() + i);
            return;
        }
    if (!FindClient(mClientConns, client.Get())) return;
    // The copy keeps the connection alive while the services forget its pointer and the list entry
    // is erased.
    vynNetConnection hold = client;
    ClientLost(hold.Get());
    for (std::uint32_t i = 0; i < mClientConns.size(); ++i)
        if (mClientConns[i] == hold) {
            mClientConns.erase(mClientConns.begin() + i);
            break;
        }
}

// Also called for connections that are not pending, such as one that sends again after being
// dropped; those are closed without a log line.
void CDebugMgr_Net::Drop(vynNetConnection client)
{
    bool waited = false;
    for (std::uint32_t i = 0; i < mPending.size() && !waited; ++i)
        if (mPending[i].mConnection == client) {
            mPending.erase(mPending.begin() + i);
            waited = true;
        }
    // Once per tool: what it still sends after is dropped unlogged.
    if (waited) QOR_LOG(eLibVyn, eLogWarning, "remote debug: a tool was dropped: it did not present the secret first");
    // The tool sees the connection close, unanswered.
    CloseTransport(client);
}

void CDebugMgr_Net::CloseTransport(const vynNetConnection& client)
{
    // The socket is handed to the socket manager, which shuts it down in
    // order: what was sent to the tool leaves before the end of the stream.
    if (auto* accepted = dynamic_cast<CNetConnectionAccepted*>(client.Get())) {
        // Only an accepted connection reaches this point; any other kind, or an empty handle, is
        // left alone.
        vynNetSocket socket = accepted->Socket();
        socket.SetVersionError();
    }
}

// Meant to be called again until it returns false: the first call closes everything, later ones
// only report whether sockets are still shutting down.
bool CDebugMgr_Net::CloseForExit()
{
    if (!IsInitialized()) return false;
    if (!mClosedForExit) {
        mClosedForExit = true;
        // A tool left connected to a game that no longer runs its network
        // would wait out its own shutdown for an answer that never comes.
        while (!mPending.empty()) {
            // The loop takes the front entry and tests the list afresh each time, so it stays
            // valid if closing changes the list.
            const vynNetConnection client = mPending[0].mConnection;
            mPending.erase(mPending.begin());
            CloseTransport(client);
        }
        while (!mClientConns.empty()) {
            const vynNetConnection client = mClientConns[0];
            // The entry goes before the services are told, so a send they make meanwhile finds no
            // client, and a later loss report for this connection returns early.
            mClientConns.erase(mClientConns.begin());
            ClientLost(client.Get());
            CloseTransport(client);
        }
        // A tool that comes after is refused at once rather than left
        // waiting on a game that no longer answers.
        if (mListener.IsOk() && mListener.IsListener())
            static_cast<CNetConnectionListener*>(mListener.Get())->StopListening();
        mEngineListener.Reset();
        // Withdraws the publication, and the cleared flag below cancels a waiting retry, so
        // UpdateTask does not advertise a closed game.
        if (mService.IsOk()) mService.FinishPublish();
        mRepublish = false;
    }
    const sal::CNetSocketManager* sockets = sal::CNetSocketManager::sNetSocketManagerDefault;
    return sockets && sockets->ShuttingDownCount() > 0;
}

// True only for a client admitted earlier. The message that presents the secret gives false as
// well, so it goes no further. A pending connection has one try: if its first message is anything
// but the right secret, it is dropped.
bool CDebugMgr_Net::Admit(vynNetConnection& client, const vynNetResponseParams& params)
{
    if (FindClient(mClientConns, client.Get())) return true;
    bool pending = false;
    for (std::uint32_t i = 0; i < mPending.size() && !pending; ++i) pending = mPending[i].mConnection == client;
    const vynNetData& payload = params.mPayload;
    if (pending && params.mDesc.MsgStrId() == TName(kSecretMsg) && payload.IsOk() && payload.TypeId() == 0 &&
        payload.DataPtr() && SameSecret(payload.DataPtr(), int(payload.DataSize()), mSecret, mSecretLength)) {
        // Keeps the connection alive while it belongs to neither list.
        vynNetConnection hold = client;
        for (std::uint32_t i = 0; i < mPending.size(); ++i)
            if (mPending[i].mConnection == hold) {
                mPending.erase(mPending.begin() + i);
                break;
            }
        // The pending entry is already gone here, so this Drop closes the connection without the
        // warning about a missing secret.
        if (!mClientConns.push_back(hold)) {
            Drop(hold);
            return false;
        }
        // The client is listed before the services hear of it, so a service that sends to it at
        // once gets through FindClient.
        NewClientConnected(hold.Get());
        return false; // the secret itself is not answered
    }
    Drop(client);
    return false;
}

// The single entry point for incoming messages. Admit comes first, so no handler or service sees
// data from a connection that has not presented the secret.
void CDebugMgr_Net::MessagesResponse(vynNetResponseParams* params)
{
    if (!params || !IsInitialized()) return;
    vynNetConnection client = params->mConnection;
    if (!Admit(client, *params)) return;
    const TName name = params->mDesc.MsgStrId();
    const vynNetData& payload = params->mPayload;
    if (name == TName("MsgSuscribe")) {
        // The name is read only inside the payload: it needs its terminator
        // there and must fit the answer's field, else nothing is answered.
        if (!payload.IsOk() || payload.TypeId() != 0 || !payload.DataPtr()) return;
        const char* text = reinterpret_cast<const char*>(payload.DataPtr());
        const void* end = std::memchr(text, 0, payload.DataSize());
        if (!end) return;
        const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - text);
        // A payload of "abc" and its zero gives length 3. Staying below kNameField leaves at least
        // one zero after the name in the cleared answer.
        if (length == 0 || length >= std::size_t(kNameField)) return;
        // Subscribing replays the service's stored messages at once, so the tool may receive those
        // ahead of the answer.
        const bool done = SuscribeClient(TName(text), client.Get());
        unsigned char answer[kSuscribeAnswerBytes] = {};
        std::memcpy(answer, text, length);
        // The answer is the name padded with zeros up to kNameField, then one byte: 1 for
        // subscribed, 0 for an unknown service or no room.
        answer[kNameField] = done ? 1 : 0;
        SendRaw(mSuscribeResponseId, answer, kSuscribeAnswerBytes, &client);
        return;
    }
    if (name == TName(kSecretMsg)) return; // already admitted
    const std::uint16_t id = params->mDesc.MsgId();
    // The payload's own type picks the list, so a resource sent under a raw message's id finds no
    // entry and is ignored.
    if (payload.IsOk() && payload.TypeId() == dtl::TypeId<res::CRes>()) {
        TResResponse* entry = FindEntry(mResResponses, id);
        if (!entry) return;
        res::CUnmanagedRes resource;
        if (!payload.LoadRes(&resource)) return;
        // The resource and its lock are locals: what the delegates receive is good only during the
        // call.
        const res::CResLock root(&resource);
        // A delegate may add or remove responses: call a copy of the list.
        const dtl::vector<CDebugMgr::TResResponse> delegates = entry->mDelegates;
        for (std::uint32_t i = 0; i < delegates.size(); ++i) delegates[i](client.Get(), root);
        return;
    }
    TResponse* entry = FindEntry(mResponses, id);
    if (!entry) return;
    // The entry may move or vanish once a delegate runs, so only the copy is used from here. The
    // bytes passed on belong to the payload; a delegate that needs them later must copy them.
    const dtl::vector<TRawResponse> delegates = entry->mDelegates;
    for (std::uint32_t i = 0; i < delegates.size(); ++i)
        delegates[i](client.Get(), payload.DataPtr(), static_cast<int>(payload.DataSize()));
}

} // namespace qor::vyn::dbg
