// The game-service session (com/gcenter/CSession_GCenter.h).
#include "com/gcenter/CSession_GCenter.h"

#include "com/ComParams.h"
#include "com/comGID.h"
#include "com/gcenter/CSystem_GCenter.h"
#include "res/CResLock.h"
#include "vyn/mem/memory.h"
#include "vyn/net/msg/vynNetTimeOutTask.h"

namespace qor::com {

// Keeps the game-service session of one system: it accepts login and logout, one at a time, and
// holds the logged-in user. CreateQuery starts a request through mProcess, whose query manager
// finds the executors registered by Init; QueryResults then updates the user and frees the
// process. A separate static manager listens for authentication changes and reports a sign-out
// through CallLoginStatusChanged. Init must come before any request, and End undoes it.
CSession_GCenter::~CSession_GCenter()
{
    CSession_GCenter::End();
    mStaticManager.reset();
}

bool CSession_GCenter::Init(CSystem_GCenter* system)
{
    // A repeated Init first ends the earlier run, so the task and the registrations are not
    // doubled.
    End();
    if (!ISession::Init()) {
        End();
        return false;
    }
    mSystem = system;
    AddManagerTask("CSession", dtl::bind_method<&CSession_GCenter::UpdateTask>(this), &mQueue, &mTask);
    // The login executor gets this context by address, so the session has to be filled in before
    // the first login is made.
    mContext.mSession = this;
    mTimeOutId = vynNetTimeOutIdInvalid;
    mQueryMgr = comQueryMgr(dtl::NewRefCounted<CQueryMgr>());
    if (mQueryMgr.Get()) (void)mQueryMgr.Get()->Init();
    (void)mQueryMgr.RegistryExec(dtl::bind_method<&CSession_GCenter::CreateQueryExec_SessionLogin_GCenter>(this),
                                 HStr("login"), &mContext);
    (void)mQueryMgr.RegistryExec(dtl::bind_method<&CSession_GCenter::CreateQueryExec_ReturnOkAlways>(this),
                                 HStr("logout"), nullptr);
    // Both share one query manager, so the requests mProcess starts find the executors registered
    // above.
    mProcess.mQueryMgr = mQueryMgr;
    mStaticManager =
        dtl::CRefPtr<SessionLogin_GameCenterManagerStatic>(dtl::NewRefCounted<SessionLogin_GameCenterManagerStatic>());
    if (mStaticManager) {
        mStaticManager->Link(this);
        // Without this the session would never hear that the player signed
        // out of the platform service.
        mStaticManager->registerForAuthenticationNotification();
    }
    return true;
}

void CSession_GCenter::End()
{
    if (!mInit) return;
    // Ended with its system, also while a caller still holds the session:
    // the request in flight and the executor waiting for it, both gone with
    // the system, are dropped, and no request of this session runs again.
    for (CUniqueProcess::TProcess& slot : mProcess.mListProcess) {
        // The delegate is forgotten before the query is ended, so that ending it cannot call back
        // into a session that is being taken down.
        slot.mcomQuery.ForgetDelegate();
        slot.mcomQuery.End();
        slot.mResultDelegate = CUniqueProcess::TDelegate();
        slot.mActualProcess = -1;
    }
    mQueryMgr.End();
    mSystem = nullptr;
    if (mStaticManager) {
        // The reset below only gives up this session's reference. Unlinking first makes sure that
        // the object, if something else still holds it, no longer points here.
        mStaticManager->UnLink();
        mStaticManager.reset();
    }
    mUser.End();
    RemoveManagerTask(&mQueue, &mTask);
    vynNetTimeOut_Cancel(mTimeOutId);
    ISession::End();
}

ISession::HStr CSession_GCenter::SystemName() const { return gid_GCenter; }

// Problems are reported as queries too: a busy session, an unknown type and a failed start each
// give a query that carries an error to onResult. A login asked for while a logout is running is
// refused as busy, not queued.
comQuery CSession_GCenter::CreateQuery(const HStr& type, const res::CRes* params,
                                       const IQueryExec::TResultDelegate& onResult)
{
    comQuery result;
    if (mProcess.IsBusy()) {
        return mQueryMgr.CreateQueryGenericReturnError(
            type, params, HStr(),
            CreateStrId("CSession_GCenter: no puedo hacer %s porque esta ocupado haciendo otra cosa", type.c_str()),
            onResult);
    }
    if (type == HStr("login") || type == HStr("logout")) {
        const int process = type == HStr("login") ? eProcess_Login : eProcess_Logout;
        result =
            mProcess.Start(process, type, params, dtl::bind_method<&CSession_GCenter::QueryResults>(this), onResult);
    } else {
        result = mQueryMgr.CreateQueryGenericReturnError(
            type, params, HStr(),
            CreateStrId("CSession_GCenter: No tiene registrada una query del tipo %s", type.c_str()), onResult);
    }
    // Also catches an error query from the branch above that could not be made.
    if (!result.IsOk()) {
        result = mQueryMgr.CreateQueryGenericReturnError(
            type, params, HStr(),
            CreateStrId("CSession_GCenter: Error desconocido no puedo crear la query del tipo %s", type.c_str()),
            onResult);
    }
    return result;
}

// An answer counts only if its type fits the process now running; a login answer during a logout
// changes nothing.
void CSession_GCenter::QueryResults(const comQuery& query)
{
    const HStr type = query.Type();
    if (mProcess.mActualProcess < 0) return;
    const CUniqueProcess::TProcess& slot = mProcess.Current();
    if (type == HStr("login") && slot.mActualProcess == eProcess_Login) {
        bool ok = false;
        HStr playerId;
        HStr nick;
        LoadLoginResponse(res::CResLock(query.Result()), &ok, &playerId, &nick);
        if (ok && mSystem) {
            const res::CResLock lock(query.Result());
            // Looked up by player id first: a player who logs in again gets the existing user
            // updated, and only an unknown id creates a new one.
            comUser* user = mSystem->FindUser(playerId);
            if (user)
                mSystem->UpdateUser(user, lock);
            else
                user = mSystem->CreateUser(playerId, lock);
            if (user) mUser = *user;
        }
        (void)mProcess.Finish(eProcess_Login);
    } else if (type == HStr("logout") && slot.mActualProcess == eProcess_Logout) {
        (void)mProcess.Finish(eProcess_Logout);
    }
}

// Reacts to a sign-out only while a user is held, so a second notice in a row, or one before any
// login, does nothing.
void CSession_GCenter::CallLoginStatusChanged(bool isLogged)
{
    if (!mUser.IsOk() || isLogged) return;
    // Listeners are told before the user is let go, so they can still see who was logged out.
    NotifyResult(comSession::eLogoutByHost, HStr("Logout By Host"));
    mUser.End();
}

// Does no work of its own; it keeps returning eRunning so that the task stays until End removes
// it.
vynTask::EState CSession_GCenter::UpdateTask(int, vynTask, dtl::any_ptr&) { return vynTask::eRunning; }

IQueryExec* CSession_GCenter::CreateQueryExec_SessionLogin_GCenter(IQueryExecContext* context)
{
    auto* exec = vyn::mem::New<CQueryExec_SessionLogin_GCenter>();
    if (exec) (void)exec->Init(context);
    return exec;
}

IQueryExec* CSession_GCenter::CreateQueryExec_ReturnOkAlways(IQueryExecContext* context)
{
    auto* exec = vyn::mem::New<CQueryExec_ReturnOkAlways>();
    if (exec) (void)exec->Init(context);
    return exec;
}

} // namespace qor::com
