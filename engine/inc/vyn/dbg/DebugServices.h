#pragma once
// The start-up and shut-down of the debug services: the debug manager made
// the default instance, then the log, command and watch services on it.
// Installed into the runtime's start-up slot (vyn/DebugStart.h) by whoever
// owns it, so the services come up as the runtime's last start-up step and
// go down as its first end step.
//
// The manager is the base one (no transport: services run and send
// nothing); a transport replaces it through the manager factory.

#include "vyn/DebugStart.h"
#include "vyn/dbg/CommandService.h"
#include "vyn/dbg/Inspector.h"
#include "vyn/dbg/LogService.h"
#include "vyn/dbg/WatchService.h"

namespace qor::vyn::dbg {

class CDebugServices final : public IDebugServices {
public:
    // Makes the manager (its storage the caller's); null: the base manager.
    using TMgrFactory = CDebugMgr* (*)(void* user);
    // The application's name (the owner knows how to ask it).
    using TNameQuery = const char* (*)(CApplicationBase* application);

    CDebugServices() = default;
    explicit CDebugServices(TNameQuery nameQuery, TMgrFactory factory = nullptr, void* user = nullptr)
        : mNameQuery(nameQuery), mFactory(factory), mUser(user)
    {}
    CDebugServices(const CDebugServices&) = delete;
    CDebugServices& operator=(const CDebugServices&) = delete;
    ~CDebugServices() override { End(); }

    void SetNameQuery(TNameQuery nameQuery) { mNameQuery = nameQuery; }
    // Takes effect at the next Init.
    void SetMgrFactory(TMgrFactory factory, void* user)
    {
        mFactory = factory;
        mUser = user;
    }

    // Nothing for the application named "TCPConsole" (0). Otherwise makes the
    // manager, the default instance, the three services and the inspection
    // commands; 1 when all came
    // up (a service that failed is left out), 0 when the manager did not.
    int Init(CApplicationBase* application) override;
    void End() override;

    CDebugMgr* GetMgr() const { return mMgr; }
    CDebugService_Log* GetLog() const { return mLog; }
    CDebugService_Command* GetCommand() const { return mCommand; }
    CDebugService_Watches* GetWatches() const { return mWatches; }
    CInspector* GetInspector() const { return mInspector; }

private:
    TNameQuery mNameQuery = nullptr;
    TMgrFactory mFactory = nullptr;
    void* mUser = nullptr;
    CDebugMgr* mMgr = nullptr;
    bool mOwnsMgr = false;
    CDebugService_Log* mLog = nullptr;
    CDebugService_Command* mCommand = nullptr;
    CDebugService_Watches* mWatches = nullptr;
    CInspector* mInspector = nullptr;
};

} // namespace qor::vyn::dbg
