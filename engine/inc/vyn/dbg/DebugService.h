#pragma once
// The base of the debug services (log, commands, watches): a name, the
// clients subscribed to it and, for a buffering service, a ring of the last
// raw messages it sent, replayed oldest first to every client that
// subscribes later. Resource messages are never kept.
//
// The ring has kRingSlots slots and holds one message fewer: one slot stays
// free between tail and head. A slot keeps its storage when its message is
// overwritten and reuses it for any later message that fits, so a steady
// stream of similar messages allocates nothing once the ring has filled.
//
// Main thread only.

#include "vyn/dbg/DebugMgr.h"

namespace qor::vyn::dbg {

class CDebugService {
public:
    static constexpr int kRingSlots = 200;

    struct TBufferedMsg {
        void* mMsgId = nullptr;
        int mSize = 0;
        unsigned char* mData = nullptr; // owned, from the runtime allocator
        int mCapacity = 0;
    };

    CDebugService() = default;
    CDebugService(const CDebugService&) = delete;
    CDebugService& operator=(const CDebugService&) = delete;
    virtual ~CDebugService();

    // End(), then registers the service with `mgr` under `name`, with a ring
    // when `buffered`. False, uninitialised and unregistered, for a null
    // manager, an empty name, or a ring whose memory cannot be had.
    bool Init(CDebugMgr* mgr, const HashString<CHStrMgrNS>& name, bool buffered);
    // Forgets the clients, unregisters, frees the ring; nothing when not initialised.
    virtual void End();
    bool IsInitialized() const { return mInitialized; }
    const HashString<CHStrMgrNS>& Name() const { return mName; }
    CDebugMgr* GetMgr() const { return mMgr; }

    virtual void NewClient(void* client);
    // Unsubscribes the client.
    virtual void ClientLost(void* client);

    // Forwarded to the manager (null / nothing without one).
    virtual void* CreateMsgId(const char* name, bool resource);
    virtual void* AddResponse(const char* name, const CDebugMgr::TRawResponse& response);
    virtual void RemoveResponse(void* msgId, const CDebugMgr::TRawResponse& response);
    virtual void* AddResResponse(const char* name, const CDebugMgr::TResResponse& response);
    virtual void RemoveResResponse(void* msgId, const CDebugMgr::TResResponse& response);

    // To all: a raw message is kept in the ring first, then sent to every
    // subscriber in subscription order. To one: sent only when that client
    // is subscribed.
    virtual void Send(void* msgId, const void* data, int size);
    virtual void Send(void* msgId, const void* data, int size, void* client);
    virtual void Send(void* msgId, const res::CRes& res);
    virtual void Send(void* msgId, const res::CRes& res, void* client);

    // True; a new subscriber gets the ring replayed, a second subscription
    // of the same client gets nothing.
    virtual bool SuscribeClient(void* client);
    virtual void UnSuscribeClient(void* client);
    // Whether any client is connected to the manager, subscribed or not.
    bool ConnectedClients() const;

    // Keeps a raw message in the ring (nothing when the service does not
    // buffer). A slot whose storage cannot be had is left empty and skipped.
    void SaveToBuffer(void* msgId, const void* data, int size);
    // Sends every kept message, oldest first, to one subscribed client.
    void SendBufferedMessages(void* client);

    // For inspection and tests.
    std::uint32_t GetClientCount() const { return mClients.size(); }
    int GetBufferedCount() const;
    const TBufferedMsg* GetRing() const { return mBuffer; }

private:
    bool IsSubscribed(void* client) const;

    dtl::svector<void*> mClients;
    bool mInitialized = false;
    CDebugMgr* mMgr = nullptr;
    HashString<CHStrMgrNS> mName;
    TBufferedMsg* mBuffer = nullptr;
    int mBufferSize = 0;
    int mBufferHead = 0;
    int mBufferTail = 0;
};

} // namespace qor::vyn::dbg
