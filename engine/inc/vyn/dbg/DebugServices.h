#pragma once
// The start-up and shut-down of the debug services: the debug manager made
// the default instance, then the log, command and watch services on it.
// Installed into the runtime's start-up slot (vyn/DebugStart.h) by whoever
// owns it, so the services come up as the runtime's last start-up step and
// go down as its first end step.
//
// Remote debugging is off unless asked for (SetRemoteDebug): without it and
// without a manager factory nothing is created. With it the manager is the
// network one, listening on loopback (or the address asked for) on the
// port asked for, else the application's "DbgPort" parameter, else a free
// one; a fresh random secret guards it, written with the port to the file
// kPortFileName in the folder given (mode 0600), which End removes. A
// manager factory (tests, tools) puts its own manager in and skips the
// application checks but the "TCPConsole" one.

#include "vyn/DebugStart.h"
#include <cstdint>

#include "vyn/dbg/CommandService.h"
#include "vyn/dbg/DebugMgr_Net.h"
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
    // An integer start-up parameter of the application, `def` when absent.
    using TParamQuery = int (*)(CApplicationBase* application, const char* name, int def);

    static constexpr const char* kPortFileName = "remote-debug.port";
    struct TRemoteDebug {
        bool mEnabled = false;
        int mPort = -1;                    // -1: "DbgPort", else 0
        const char* mListen = nullptr;     // null: loopback (copied)
        const char* mPortFolder = nullptr; // ends in '/'; null: no file (copied)
    };

    CDebugServices() = default;
    explicit CDebugServices(TNameQuery nameQuery, TMgrFactory factory = nullptr, void* user = nullptr)
        : mNameQuery(nameQuery), mFactory(factory), mUser(user)
    {}
    CDebugServices(const CDebugServices&) = delete;
    CDebugServices& operator=(const CDebugServices&) = delete;
    ~CDebugServices() override { End(); }

    void SetNameQuery(TNameQuery nameQuery) { mNameQuery = nameQuery; }
    void SetParamQuery(TParamQuery paramQuery) { mParamQuery = paramQuery; }
    // Takes effect at the next Init.
    void SetRemoteDebug(const TRemoteDebug& remote);
    bool IsRemoteDebugEnabled() const { return mRemote.mEnabled; }
    // The port file written by the last Init (empty: none).
    const char* GetPortFile() const { return mPortFile; }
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
    // The network manager made by the last Init, even when it failed.
    CDebugMgr_Net* GetNetMgr() const { return mNetMgr; }
    CDebugService_Log* GetLog() const { return mLog; }
    CDebugService_Command* GetCommand() const { return mCommand; }
    CDebugService_Watches* GetWatches() const { return mWatches; }
    CInspector* GetInspector() const { return mInspector; }

private:
    TNameQuery mNameQuery = nullptr;
    TParamQuery mParamQuery = nullptr;
    TMgrFactory mFactory = nullptr;
    void* mUser = nullptr;
    int StartRemote(CApplicationBase* application, const char* name);
    bool WritePortFile(std::uint16_t port, const char* secret);

    TRemoteDebug mRemote;
    char mListen[64] = {};
    char mPortFolder[1024] = {};
    char mPortFile[1100] = {};
    CDebugMgr* mMgr = nullptr;
    CDebugMgr_Net* mNetMgr = nullptr;
    bool mOwnsMgr = false;
    CDebugService_Log* mLog = nullptr;
    CDebugService_Command* mCommand = nullptr;
    CDebugService_Watches* mWatches = nullptr;
    CInspector* mInspector = nullptr;
};

} // namespace qor::vyn::dbg
