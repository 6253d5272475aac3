#pragma once
// The base of every connection kind: its registry, result observers, id,
// offline queue, ping exchange and update task "CNetConnection Update".
//
// Gated sends: a kind sends a new message at once only while it is in its
// connected state, its offline queue is empty and the descriptor has an id;
// otherwise the message waits, in order, in the offline queue, which the
// update task flushes while the connection is online. The queue holds at
// most kOfflineQueueMax messages: a send that finds it full is refused
// (false) instead of growing it without end while a peer stalls.

#include <cstdint>

#include "dtl/any_ptr.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "sal/net/posix/CNetPing.h"
#include "vyn/net/connection/vynNetConnection.h"
#include "vyn/time/CTask.h"

namespace qor {

struct vynNetResponseParams;

namespace vyn {

// The payload of "AskLocalBroadcastingEnabled": one byte, 1 to receive the
// broadcast messages of the listener's other clients.
struct TAskLocalBroadcastingEnabled {
    std::uint8_t mEnabled = 0;
};

class CNetConnection : public dtl::CRefCount {
public:
    using EResult = vynNetConnection::EResult;
    using EReconnectionType = vynNetConnection::EReconnectionType;
    using TResultDelegate = vynNetConnection::TResultDelegate;

    static constexpr std::uint32_t kOfflineQueueMax = 4096;

    struct TBufferItem {
        vynNetMsgDesc mDesc;
        vynNetData mPayload;
        std::uint32_t mFlags = 0;
    };

    CNetConnection() = default;
    ~CNetConnection() override;
    CNetConnection(const CNetConnection&) = delete;
    CNetConnection& operator=(const CNetConnection&) = delete;

    virtual void End();
    virtual std::uint16_t Port() const { return 0; }
    virtual HashString<CHStrMgrNS> Address() const { return HashString<CHStrMgrNS>(); }
    virtual bool IsListener() const { return false; }
    virtual std::int32_t ClientsCount() const { return 0; }
    virtual void SetBroadcastEnabled(bool) {}
    virtual bool Send(const vynNetMsgDesc& desc, std::uint32_t flags) { return Send(desc, vynNetDataEmpty, flags); }
    // The kind's gated send.
    virtual bool Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags) = 0;
    // The kind's direct send, past the offline gate.
    virtual bool Send__(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags) = 0;
    virtual vynNetConnection AddExternalSocket(vynNetSocket&) { return vynNetConnection(); }
    virtual void SetCheckPing(bool) {}
    virtual void SetDrawTraza(std::uint8_t, std::uint8_t) {}
    virtual void GoOnline(bool silent);
    virtual void FillStats(vynNetStats* stats);

    // Starts the base with the kind's registry: observers, update task and,
    // for talking kinds, the ping messages. Runs End() first.
    bool Init(const TResultDelegate& observer, vynNetMsgReg& registry);

    void NotifyResult(EResult result, vynNetConnection& other);
    void NotifyResult(EResult result);
    void AddResultDelegate(const TResultDelegate& observer);
    void RemoveResultDelegate(const TResultDelegate& observer);

    // False when the queue is full (nothing added).
    [[nodiscard]] bool SaveOfflineMessage(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags);
    // Sends from the oldest; stops at a message without id or a failed
    // send. True when the queue is empty afterwards.
    bool SendOfflineMessages();
    std::uint32_t OfflineCount() const { return mOffline.size(); }

    bool GetIsMsgDescMine(const vynNetMsgDesc& desc) const { return mRegistry.GetItsYours(desc); }
    // A new connection id from the system's random source: ids handed to
    // peers name sessions that a reconnecting client takes over, so they
    // must not be guessable.
    static vynNetInt64 GetNextConnectionId();

    bool ReconnectionFrom(CNetConnection* other);
    void TryingReconnect() { mOnline = false; }
    void NotifyReconnectedWithSameServer() { mOnline = true; }

    EReconnectionType ReconnectionType() const { return mReconnectionType; }
    void SetReconnectionType(EReconnectionType type)
    {
        mReconnectionType = type == vynNetConnection::ReconnectAlways ? vynNetConnection::ReconnectOnLost : type;
    }
    vynNetInt64 Id() const { return mId; }
    void SetId(const vynNetInt64& id) { mId = id; }
    bool IsOnline() const { return mOnline; }
    bool IsInitialised() const { return mInit; }
    const vynNetStats& Stats() const { return mStats; }
    vynNetMsgReg& Registry() { return mRegistry; }
    const vynNetMsgReg& Registry() const { return mRegistry; }
    bool CheckPing() const { return mCheckPing; }

protected:
    // The gated send every gated kind shares: directly when `connected`,
    // the queue is empty and the descriptor has an id; queued otherwise.
    bool GatedSend(bool connected, const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags);
    // Copies the 32 counter bytes of a socket or listener record (zero when
    // there is none) after the base part.
    static void CopyCounters(vynNetStats* stats, const vynNetStats* from);

    sal::CNetPing mPing;
    bool mCheckPing = false;
    vynNetMsgDesc mCheckPingDesc;
    vynNetMsgDesc mPingDesc;

private:
    vynTask::EState UpdateTask(int, vynTask, dtl::any_ptr&);
    void PingResponse(vynNetResponseParams* params);
    void CheckPingResponse(vynNetResponseParams* params);

    bool mInit = false;
    dtl::vector<TBufferItem> mOffline; // oldest first
    vynNetInt64 mId;
    vynTask mTask;
    bool mOnline = false;
    vynNetMsgReg mRegistry;
    TResultDelegate mPrimaryObserver;
    dtl::vector<TResultDelegate> mObservers;
    vynNetStats mStats;
    EReconnectionType mReconnectionType = vynNetConnection::ReconnectOnLost;
};

} // namespace vyn
} // namespace qor
