#pragma once
// The debug manager: the hub between the debug services and the remote
// tools (clients) that connect to the running game. It keeps the services by
// name, tells them when a client connects or is lost, subscribes a client to
// a service by name, and carries the messages.
//
// This base has no transport: message ids are null, sends do nothing and no
// response is ever called, so services built on it run but never send. A
// transport derives from it and fills the message operations.
//
// Clients and message ids are opaque pointers compared by identity.
// Main thread only.

#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "vyn/strings/HashString.h"

namespace qor::res {
class CRes;
class CResLock;
} // namespace qor::res

namespace qor::vyn::dbg {

class CDebugService;

class CDebugMgr {
public:
    // Called with the client, the received bytes and their number.
    using TRawResponse = dtl::delegate<void(void*, const void*, int)>;
    // Called with the client and a lock on the root of the received resource.
    using TResResponse = dtl::delegate<void(void*, const res::CResLock&)>;

    // The manager services find through the free functions (commands, the
    // default log tree); null while the debug services are down.
    static CDebugMgr* s_pDefaultInstance;

    CDebugMgr() = default;
    CDebugMgr(const CDebugMgr&) = delete;
    CDebugMgr& operator=(const CDebugMgr&) = delete;
    // Ends the manager; the services are neither ended nor freed.
    virtual ~CDebugMgr();

    // End(), then initialised. Always true.
    bool Init();
    // Forgets every service (they are not ended) and clears the initialised flag.
    virtual void End();
    bool IsInitialized() const { return mInitialized; }

    // Appends the service (a service registered twice stands twice).
    virtual void RegisterService(CDebugService* service);
    // Removes every occurrence of the service.
    virtual void UnregisterService(CDebugService* service);
    // The first registered service of that name (the same interned string), or null.
    CDebugService* FindService(const HashString<CHStrMgrNS>& name) const;
    // The service's SuscribeClient; false when no service has that name.
    bool SuscribeClient(const HashString<CHStrMgrNS>& name, void* client);
    // NewClient / ClientLost of every service, in registration order.
    void NewClientConnected(void* client);
    void ClientLost(void* client);

    // Message operations; the base's do nothing and answer null.
    virtual void* CreateMsgId(const char* name, bool resource);
    virtual void Send(void* msgId, const void* data, int size);
    virtual void Send(void* msgId, const void* data, int size, void* client);
    virtual void Send(void* msgId, const res::CRes& res);
    virtual void Send(void* msgId, const res::CRes& res, void* client);
    virtual void* AddResponse(const char* name, const TRawResponse& response);
    virtual void RemoveResponse(void* msgId, const TRawResponse& response);
    virtual void* AddResResponse(const char* name, const TResResponse& response);
    virtual void RemoveResResponse(void* msgId, const TResResponse& response);
    // Whether any client is connected at all, subscribed or not.
    virtual bool ConnectedClients() const;
    // The application is about to stand still: every client's connection
    // is closed in order and no new one is taken. True while those closes
    // still need the network to run; the base has none and answers false.
    virtual bool CloseForExit() { return false; }

    std::uint32_t GetServiceCount() const { return mServices.size(); }
    CDebugService* GetService(std::uint32_t index) const { return mServices[index]; }

private:
    bool mInitialized = false;
    dtl::svector<CDebugService*> mServices; // registration order; not owned
};

} // namespace qor::vyn::dbg
