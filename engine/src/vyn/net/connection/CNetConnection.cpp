// The connection base and the connection handle.
#include "vyn/net/connection/CNetConnection.h"

#include <sys/random.h>

#include <cstring>

#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/vynNetGIDs.h"
#include "vyn/net/msg/vynNetUnicId.h"
#include "vyn/time/CQueueManager.h"

namespace qor {

// ---- Handle ----------------------------------------------------------------

vynNetConnection::vynNetConnection(vyn::CNetConnection* connection) : mConnection(connection)
{
    // A handle may be empty; otherwise it holds one counted reference until it is reset,
    // reassigned or destroyed.
    if (mConnection) mConnection->AddRef();
}

vynNetConnection::vynNetConnection(const vynNetConnection& other) : vynNetConnection(other.mConnection) {}

vynNetConnection& vynNetConnection::operator=(const vynNetConnection& other)
{
    // The new reference is taken before the old one is dropped, so self-assignment at count 1 runs
    // 1, 2, 1 and never touches 0.
    vyn::CNetConnection* old = mConnection;
    mConnection = other.mConnection;
    if (mConnection) mConnection->AddRef();
    if (old) old->Release();
    return *this;
}

vynNetConnection::~vynNetConnection() { Reset(); }

void vynNetConnection::Reset()
{
    // Emptied before the release, so that anything the release sets off finds no connection in
    // this handle.
    vyn::CNetConnection* old = mConnection;
    mConnection = nullptr;
    if (old) old->Release();
}

// The calls below accept an empty handle: getters then give a neutral value such as 0, null or the
// invalid id, and setters do nothing.
std::int32_t vynNetConnection::GetRefCount() const { return mConnection ? mConnection->GetRefCount() : 0; }
std::uint16_t vynNetConnection::Port() const { return mConnection ? mConnection->Port() : 0; }
vyn::HashString<vyn::CHStrMgrNS> vynNetConnection::Address() const
{
    return mConnection ? mConnection->Address() : vyn::HashString<vyn::CHStrMgrNS>();
}
bool vynNetConnection::IsListener() const { return mConnection && mConnection->IsListener(); }
std::int32_t vynNetConnection::ClientsCount() const { return mConnection ? mConnection->ClientsCount() : 0; }
vynNetInt64 vynNetConnection::Id() const { return mConnection ? mConnection->Id() : vynNetConnectionIdInvalid; }
const vynNetStats* vynNetConnection::GetStats() const { return mConnection ? &mConnection->Stats() : nullptr; }
vynNetConnection::EReconnectionType vynNetConnection::ReconnectionType() const
{
    return mConnection ? mConnection->ReconnectionType() : ReconnectNone;
}
void vynNetConnection::SetReconnectionType(EReconnectionType type)
{
    if (mConnection) mConnection->SetReconnectionType(type);
}
void vynNetConnection::SetCheckPing(bool on)
{
    if (mConnection) mConnection->SetCheckPing(on);
}
void vynNetConnection::SetBroadcastEnbled(bool on)
{
    if (mConnection) mConnection->SetBroadcastEnabled(on);
}
void vynNetConnection::SetDrawTraza(std::uint8_t sent, std::uint8_t received)
{
    if (mConnection) mConnection->SetDrawTraza(sent, received);
}
vynNetConnection vynNetConnection::AddExternalSocket(vynNetSocket& socket)
{
    return mConnection ? mConnection->AddExternalSocket(socket) : vynNetConnection();
}
vynNetMsgDesc vynNetConnection::AddMsg(const vyn::HashString<vyn::CHStrMgrNS>& name, dtl::TTypeId elementTypeId,
                                       std::uint16_t elementSize)
{
    return mConnection ? mConnection->Registry().AddMsg(name, elementTypeId, elementSize) : vynNetMsgDesc();
}
vynNetMsgDesc vynNetConnection::GetMsg(std::uint16_t id) const
{
    return mConnection ? mConnection->Registry().GetMsgInfo(id) : vynNetMsgDesc();
}
void vynNetConnection::AddResponseAllMsgs(const TResponse& response)
{
    if (mConnection) mConnection->Registry().AddResponseAllMsgs(response);
}
void vynNetConnection::RemoveResponseAllMsgs(const TResponse& response)
{
    if (mConnection) mConnection->Registry().RemoveResponseAllMsgs(response);
}
const vynNetMsgReg* vynNetConnection::Registry() const { return mConnection ? &mConnection->Registry() : nullptr; }

bool vynNetConnection::Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    // Messages refused here are not queued either, unlike those that GatedSend holds back.
    if (!mConnection || !mConnection->GetIsMsgDescMine(desc)) return false;
    vynNetConnection keep(*this); // a send may report a result whose observer drops this handle
    return mConnection->Send(desc, payload, flags);
}

bool vynNetConnection::Send(const vynNetMsgDesc& desc, std::uint32_t flags)
{
    return Send(desc, vynNetDataEmpty, flags);
}

void vynNetConnection::AddResultDelegate(const TResultDelegate& observer)
{
    if (mConnection) mConnection->AddResultDelegate(observer);
}
void vynNetConnection::RemoveResultDelegate(const TResultDelegate& observer)
{
    if (mConnection) mConnection->RemoveResultDelegate(observer);
}

namespace vyn {

// ---- Base ------------------------------------------------------------------

CNetConnection::~CNetConnection() { CNetConnection::End(); }

// Starts or restarts the connection. A derived class may pass its own mRegistry as registry, but
// must then have run End first: the End below would otherwise empty it before it is read.
bool CNetConnection::Init(const TResultDelegate& observer, vynNetMsgReg& registry)
{
    End();
    mId = vynNetConnectionIdInvalid;
    mOnline = false;
    mCheckPing = false;
    mReconnectionType = vynNetConnection::ReconnectOnLost;
    // Set ahead of the remaining steps because End does nothing without it, and the task added
    // below could then not be taken back.
    mInit = true;
    if (!observer.empty()) (void)mObservers.push_back(observer);
    mPrimaryObserver = observer;
    mRegistry = registry;
    mTask = vynQueueManager::DefaultAsyncQueueAddTask(vynQueueManager::eNormal,
                                                      vynTask::TDelegate(this, &CNetConnection::UpdateTask),
                                                      dtl::any_ptr(), HashString<CHStrMgrNS>("CNetConnection Update"));
    mTask.SetPolling(true);
    if (IsListener()) return true;
    mPingDesc = mRegistry.AddMsg(gid_NotifyPing, dtl::TypeId<vynNetResponsePing>(), sizeof(vynNetResponsePing));
    mCheckPingDesc = mRegistry.AddMsg(gid_SetCheckPing, dtl::TypeId<bool>(), 1);
    mPingDesc.AddResponse(vynNetMsgDesc::TResponse(this, &CNetConnection::PingResponse));
    mCheckPingDesc.AddResponse(vynNetMsgDesc::TResponse(this, &CNetConnection::CheckPingResponse));
    return true;
}

// Undoes Init. Repeated calls return at once, so derived classes and destructors can all call it.
void CNetConnection::End()
{
    if (!mInit) return;
    mPingDesc.RemoveResponse(vynNetMsgDesc::TResponse(this, &CNetConnection::PingResponse));
    mCheckPingDesc.RemoveResponse(vynNetMsgDesc::TResponse(this, &CNetConnection::CheckPingResponse));
    RemoveResultDelegate(mPrimaryObserver);
    mPrimaryObserver = TResultDelegate();
    mObservers.clear();
    // The task is bound to this object and has to leave the queue before the object goes.
    if (mTask.IsOk()) {
        (void)vynQueueManager::DefaultAsyncQueueRemoveTask(mTask);
        mTask = vynTask();
    }
    mOffline.clear();
    mRegistry = vynNetMsgReg();
    mInit = false;
}

void CNetConnection::NotifyResult(EResult result, vynNetConnection& other)
{
    vynNetConnection self(this); // an observer may drop the last outside handle
    // The size is read again at each step and the delegate is called through a copy, because an
    // observer may add or remove delegates and so move or erase the one being called.
    for (std::uint32_t i = 0; i < mObservers.size(); ++i) {
        const TResultDelegate observer = mObservers[i];
        observer(self, other, result);
    }
}

void CNetConnection::NotifyResult(EResult result)
{
    vynNetConnection none;
    NotifyResult(result, none);
}

void CNetConnection::AddResultDelegate(const TResultDelegate& observer)
{
    // Duplicates are kept, so an observer added twice is called twice for a result.
    if (!observer.empty()) (void)mObservers.push_back(observer);
}

void CNetConnection::RemoveResultDelegate(const TResultDelegate& observer)
{
    if (observer.empty()) return;
    // The index stays put after an erase, since the next element has moved into the slot. Removing
    // A from A, A, B erases twice at 0 and then steps over B.
    for (std::uint32_t i = 0; i < mObservers.size();) {
        if (mObservers[i] == observer)
            mObservers.erase(mObservers.begin() + i);
        else
            ++i;
    }
}

bool CNetConnection::SaveOfflineMessage(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    // A full queue refuses the new message and keeps the older ones.
    if (mOffline.size() >= kOfflineQueueMax) return false;
    return mOffline.push_back(TBufferItem{desc, payload, flags}) != nullptr;
}

// Sends waiting messages oldest first and stops at one that fails or has no message id, so that
// nothing overtakes it. True means the queue is empty, also when it was empty from the start.
bool CNetConnection::SendOfflineMessages()
{
    vynNetConnection keep(this);
    while (!mOffline.empty()) {
        // Copied, and the queue checked again after the send, because a send may report a result
        // whose observer ends the connection, and End clears the queue.
        const TBufferItem item = mOffline[0];
        if (item.mDesc.MsgId() == kNetMsgIdNone || !Send__(item.mDesc, item.mPayload, item.mFlags)) break;
        if (!mOffline.empty()) mOffline.erase(mOffline.begin());
    }
    return mOffline.empty();
}

// Sends directly only when nothing older is waiting. With m1 and m2 queued and m2 failing, m1
// leaves and the new m3 is stored behind m2.
bool CNetConnection::GatedSend(bool connected, const vynNetMsgDesc& desc, const vynNetData& payload,
                               std::uint32_t flags)
{
    // While a talker reconnects it stays connected but offline: its messages
    // wait in the queue (and count as sent) instead of being refused.
    if (connected && mOnline && SendOfflineMessages() && desc.MsgId() != kNetMsgIdNone) {
        if (Send__(desc, payload, flags)) return true;
        (void)SaveOfflineMessage(desc, payload, flags);
        // Reports the failed direct send, even if the message now waits in the queue for another
        // try.
        return false;
    }
    return SaveOfflineMessage(desc, payload, flags);
}

// Waiting messages are tried before Connected is reported, so they come ahead of what observers
// send in answer. silent leaves out that report.
void CNetConnection::GoOnline(bool silent)
{
    vynNetConnection keep(this);
    mOnline = true;
    SendOfflineMessages();
    if (!silent) NotifyResult(vynNetConnection::Connected);
}

bool CNetConnection::ReconnectionFrom(CNetConnection*)
{
    mOnline = true;
    return true;
}

vynNetInt64 CNetConnection::GetNextConnectionId()
{
    // A draw equal to the invalid id is repeated, up to eight draws in all; after that, or if the
    // random source fails, the generator at the end supplies the id.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::uint8_t bytes[8];
        std::size_t got = 0;
        // getrandom may deliver less than asked: after 5 bytes the next call asks for 3 at bytes +
        // 5. An error leaves got short and leads to the fallback.
        while (got < sizeof bytes) {
            const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got < sizeof bytes) break;
        std::uint64_t value = 0;
        std::memcpy(&value, bytes, sizeof value);
        const vynNetInt64 id(static_cast<long long>(value));
        if (id != vynNetConnectionIdInvalid) return id;
    }
    // Without the system's random source ids are still unique, only not
    // secret.
    return vynNetCreateUnicId();
}

// Refreshes the ping and clears the counters, so a derived class must fill in its counters after
// this call. A ping measured here is also sent to the other end, for a PingResponse there to
// store.
void CNetConnection::FillStats(vynNetStats* stats)
{
    if (!stats) return;
    if (mCheckPing) {
        mPing.Update();
        vynNetResponsePing ping;
        if (mPing.GetValue(&ping)) {
            stats->mPing = ping;
            const vynNetData payload(dtl::TypeId<vynNetResponsePing>(), sizeof(vynNetResponsePing), 1, &ping,
                                     sizeof ping);
            (void)Send(mPingDesc, payload, 0);
        }
    }
    std::memset(stats->mCounters, 0, sizeof stats->mCounters);
}

// Leaves the ping alone; if either pointer is null the counters stay as they were.
void CNetConnection::CopyCounters(vynNetStats* stats, const vynNetStats* from)
{
    if (stats && from) std::memcpy(stats->mCounters, from->mCounters, sizeof stats->mCounters);
}

// Polled by the async queue. It returns eRunning each time and relies on End to remove the task;
// keep holds the object while sends may run observers.
vynTask::EState CNetConnection::UpdateTask(int, vynTask, dtl::any_ptr&)
{
    vynNetConnection keep(this);
    if (mOnline) SendOfflineMessages();
    FillStats(&mStats);
    return vynTask::eRunning;
}

void CNetConnection::PingResponse(vynNetResponseParams* params)
{
    vynNetResponsePing ping;
    // A payload that cannot be read leaves the last known ping in place.
    if (vynNetReadFirstItem(params->mPayload, &ping)) mStats.mPing = ping;
}

void CNetConnection::CheckPingResponse(vynNetResponseParams* params)
{
    std::uint8_t on = 0; // read as a byte: any value other than 0 is on
    if (vynNetReadFirstItem(params->mPayload, &on)) SetCheckPing(on != 0);
}

} // namespace vyn
} // namespace qor
