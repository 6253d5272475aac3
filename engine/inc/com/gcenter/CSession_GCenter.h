#pragma once
// The session of the platform game-service system: "login" authenticates
// the local player through the platform service and makes it the session's
// user; "logout" always succeeds and changes nothing. One request at a time.
//
// Each login runs in an executor that owns a platform-side manager object;
// the object keeps a plain link back to the executor, and the service's
// completion holds a reference on the object until it has run, so a
// completion arriving after Cancel or End (which unlink first) does nothing.
// A static platform-side object, linked to the session, hears the service's
// authentication-change notification: a sign-out reaches
// CallLoginStatusChanged(false), which tells the observers "Logout By Host".

#include "com/ComSession.h"
#include "com/gcenter/CUniqueProcess.h"
#include "com/gcenter/TPlatformExec_GCenter.h"
#include "vyn/net/msg/NetInt64.h"
#include "vyn/time/CQueueManager.h"

namespace qor::com {

class CSystem_GCenter;
class CSession_GCenter;
class CQueryExec_SessionLogin_GCenter;

// The platform-side object of one login.
class SessionLogin_GameCenterManager : public dtl::CRefCount {
public:
    void Link(CQueryExec_SessionLogin_GCenter* exec) { mQueryExec = exec; }
    void UnLink() { mQueryExec = nullptr; }
    // Starts the authentication; nothing while unlinked.
    void authenticateLocalUser();

    CQueryExec_SessionLogin_GCenter* mQueryExec = nullptr; // no reference
};

// The session's platform-side listener of authentication changes.
class SessionLogin_GameCenterManagerStatic : public dtl::CRefCount {
public:
    ~SessionLogin_GameCenterManagerStatic() override;
    void Link(CSession_GCenter* session) { mSession = session; }
    // Also stops listening.
    void UnLink();
    // Listens to the service's authentication-change notification (once).
    void registerForAuthenticationNotification();
    // Tells the linked session whether the local player is authenticated.
    void authenticationChanged();

    CSession_GCenter* mSession = nullptr; // no reference
    int mObserverId = 0;
};

struct CQueryExecContext_Session_GCenter : IQueryExecContext {
    CSession_GCenter* mSession = nullptr;
};

class CQueryExec_SessionLogin_GCenter
    : public TPlatformExec_GCenter<CQueryExec_SessionLogin_GCenter, SessionLogin_GameCenterManager> {
public:
    ~CQueryExec_SessionLogin_GCenter() override;
    void End() override;
    // First call: creates and links the platform-side object and starts
    // the authentication; later calls wait.
    void Update() override;

    void CallBackLogin_Ok(const HStr& playerId, const HStr& nick);
    // A connection error answers "CANT_NOT_CONNECT_COMM"; any other error an
    // empty code with the cancelled-login text.
    void CallBackLogin_Error(bool connectionError);
};

class CSession_GCenter : public ISession, public CCommunityService {
public:
    using HStr = ISession::HStr;
    enum eProcess : int { eProcess_None = -1, eProcess_Login = 0, eProcess_Logout = 1 };
    enum eSubProcess : int { eSubProcess_None = -1 };

    ~CSession_GCenter() override;
    // Ends, starts the base, keeps the system, adds queue "CSession" with
    // task "App Local", makes its query manager with "login" and "logout",
    // and links (and registers) the static platform-side object. True.
    bool Init(CSystem_GCenter* system);
    void End() override;
    HStr SystemName() const override;
    comUser GetMyUser() const override { return mUser; }
    // "login" or "logout" when free; otherwise a generic error request
    // (busy, unknown type, not created), answered on a later poll.
    comQuery CreateQuery(const HStr& type, const res::CRes* params,
                         const IQueryExec::TResultDelegate& onResult) override;
    void NotifySystemIsConnected() override {}
    void NotifySystemIsDisconnected() override {}
    bool IsBusy() const override { return mProcess.IsBusy(); }

    void QueryResults(const comQuery& query);
    // false with a user: observers get result 0 "Logout By Host", the user
    // is emptied. Anything else does nothing.
    void CallLoginStatusChanged(bool isLogged);
    vynTask::EState UpdateTask(int, vynTask, dtl::any_ptr&);
    IQueryExec* CreateQueryExec_SessionLogin_GCenter(IQueryExecContext* context);
    IQueryExec* CreateQueryExec_ReturnOkAlways(IQueryExecContext* context);

    const CUniqueProcess& Process() const { return mProcess; }
    comQueryMgr& QueryMgr() { return mQueryMgr; }

private:
    dtl::CRefPtr<SessionLogin_GameCenterManagerStatic> mStaticManager;
    comQueryMgr mQueryMgr;
    CQueryExecContext_Session_GCenter mContext;
    CSystem_GCenter* mSystem = nullptr;
    vynTaskQueue mQueue;
    vynTask mTask;
    comUser mUser;
    CUniqueProcess mProcess;
    vynNetInt64 mTimeOutId;
};

} // namespace qor::com
