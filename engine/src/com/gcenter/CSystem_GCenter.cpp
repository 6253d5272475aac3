// The game-service community system (com/gcenter/CSystem_GCenter.h).
#include "com/gcenter/CSystem_GCenter.h"

#include "com/ComParams.h"
#include "com/comGID.h"
#include "com/gcenter/CQueryExec_System_GCenter.h"
#include "com/gcenter/CUser_GCenter.h"
#include "com/gcenter/sqlite/GameSvc.h"
#include "res/CResLock.h"
#include "vyn/mem/memory.h"

namespace qor::com {

namespace {

// The request types in process-code order.
const char* const kProcessTypes[CSystem_GCenter::eProcessCount] = {
    "connect",
    "Disconnect",
    "login",
    "CreateAccount",
    "ReportAchivementProgress",
    "RequestAchievementProgress",
    "ReportScore",
    "RequestLeaderboard",
    "RequestConfigParams",
    "RequestAchievements",
    "RequestFriends",
    "logout",
};

} // namespace

// The index found in kProcessTypes is the process code, so "connect" gives 0, "login" gives 2 and
// "logout" gives 11; an unlisted type gives -1. CreateQuery uses the code to claim mProcess and
// QueryResults uses it to pick a case, so the table must keep the order of the enum.
int CSystem_GCenter::ProcessOf(const HStr& type)
{
    for (int i = 0; i < eProcessCount; ++i)
        if (type == HStr(kProcessTypes[i])) return i;
    return -1;
}

// End returns at once when the system is not initialised, so destroying one that was already
// ended, or never started, does nothing more.
CSystem_GCenter::~CSystem_GCenter() { CSystem_GCenter::End(); }

// Builds the base, the four managers, the update task, the contexts and the query registry, in
// that order. The creator deletes the system when this returns false, so a failure must leave
// nothing outside that still points here.
bool CSystem_GCenter::Init(CSystemCreateParams_GCenter* params, const comSystem::TResultDelegate& onResult)
{
    // A second Init on a live system first gives up its old managers, task and service use; the
    // null assignments below would otherwise lose them.
    End();
    mSession = nullptr;
    mFriends = nullptr;
    mLeaderboardMgr = nullptr;
    mAchievementMgr = nullptr;
    mLogged = false;
    const bool base = ISystem::Init(onResult);
    mSystemContext.mSystem = this;
    // The chain stops at the first failure. If the leaderboards fail, mSession and mFriends are
    // set while mAchievementMgr is still null, which ReleaseManager accepts.
    if (!base || !InitSession(params) || !InitFriends(params) || !InitLeaderboards(params) ||
        !InitAchievementMgr(params)) {
        End();
        return false;
    }
    (void)mSession->Observers().Add(dtl::bind_method<&CSystem_GCenter::SessionResults>(this));
    // The task is bound to this object, so End has to remove it before the system goes away.
    mUpdateTask = vynQueueManager::DefaultAsyncQueueAddTask(vynQueueManager::eNormal,
                                                            dtl::bind_method<&CSystem_GCenter::UpdateTask>(this),
                                                            dtl::any_ptr(), HStr("CSystem_GCenter Update"));
    CQueryExecContext_SystemSendTo_GCenter* contexts[] = {&mAchievementsContext, &mLeaderboardsContext,
                                                          &mSessionContext, &mFriendsContext};
    // Each context gets this system and an empty target first; the real targets follow below, once
    // the managers are known to exist.
    for (CQueryExecContext_SystemSendTo_GCenter* c : contexts) {
        c->mSystem = this;
        c->mTarget = nullptr;
    }
    mSessionContext.mTarget = mSession;
    mLeaderboardsContext.mTarget = mLeaderboardMgr;
    mFriendsContext.mTarget = mFriends;
    mAchievementsContext.mTarget = mAchievementMgr;
    mQueryMgr = comQueryMgr(dtl::NewRefCounted<CQueryMgr>());
    if (mQueryMgr.Get()) (void)mQueryMgr.Get()->Init();
    auto connect = dtl::bind_method<&CSystem_GCenter::CreateQueryExec_SystemConnect>(this);
    auto disconnect = dtl::bind_method<&CSystem_GCenter::CreateQueryExec_SystemDisconnect>(this);
    auto login = dtl::bind_method<&CSystem_GCenter::CreateQueryExec_SystemLogin>(this);
    // One factory serves nine of the twelve types. The context registered with each type decides
    // which manager receives it: "ReportScore" goes to mLeaderboardMgr and "logout" to mSession.
    auto sendTo = dtl::bind_method<&CSystem_GCenter::CreateQueryExec_SystemSendTo>(this);
    (void)mQueryMgr.RegistryExec(connect, HStr("connect"), &mSystemContext);
    (void)mQueryMgr.RegistryExec(disconnect, HStr("Disconnect"), &mSystemContext);
    (void)mQueryMgr.RegistryExec(login, HStr("login"), &mSystemContext);
    (void)mQueryMgr.RegistryExec(sendTo, HStr("logout"), &mSessionContext);
    (void)mQueryMgr.RegistryExec(sendTo, HStr("CreateAccount"), &mSessionContext);
    (void)mQueryMgr.RegistryExec(sendTo, HStr("ReportAchivementProgress"), &mAchievementsContext);
    (void)mQueryMgr.RegistryExec(sendTo, HStr("ReportScore"), &mLeaderboardsContext);
    (void)mQueryMgr.RegistryExec(sendTo, HStr("RequestLeaderboard"), &mLeaderboardsContext);
    (void)mQueryMgr.RegistryExec(sendTo, HStr("RequestFriends"), &mFriendsContext);
    (void)mQueryMgr.RegistryExec(sendTo, HStr("RequestAchievementProgress"), &mAchievementsContext);
    (void)mQueryMgr.RegistryExec(sendTo, HStr("RequestConfigParams"), &mLeaderboardsContext);
    (void)mQueryMgr.RegistryExec(sendTo, HStr("RequestAchievements"), &mAchievementsContext);
    // mProcess must start its queries on the manager that holds the registrations above.
    mProcess.mQueryMgr = mQueryMgr;
    // Counted last, after the only failure exit, so a failed Init never takes a service use.
    // mUsesService makes End give back exactly one.
    gcsvc::CGameSvc::Shared().AddUser();
    mUsesService = true;
    return true;
}

// Creates a manager, starts it and lists it in mServices for IsBusy. The slot is non-null only on
// success, and then the system owns one reference, which ReleaseManager gives back.
template <class T> bool CSystem_GCenter::InitManager(T** slot)
{
    *slot = dtl::NewRefCounted<T>();
    if (!*slot) return false;
    if (!(*slot)->Init(this)) {
        // Deleted directly, not released, because the system has not taken its reference yet.
        vyn::mem::Delete(*slot);
        *slot = nullptr;
        return false;
    }
    (*slot)->AddRef();
    (void)mServices.push_back(static_cast<CCommunityService*>(*slot));
    return true;
}

template <class T> void CSystem_GCenter::ReleaseManager(T** slot)
{
    if (!*slot) return;
    // The slot is emptied before the manager ends, so code reached from its End finds null in the
    // member and not a manager half shut down.
    T* manager = *slot;
    *slot = nullptr;
    // Ended even when a caller keeps it: it refers to this system.
    manager->End();
    manager->Release();
}

bool CSystem_GCenter::InitSession(CSystemCreateParams_GCenter*) { return InitManager(&mSession); }
bool CSystem_GCenter::InitFriends(CSystemCreateParams_GCenter*) { return InitManager(&mFriends); }
bool CSystem_GCenter::InitLeaderboards(CSystemCreateParams_GCenter*) { return InitManager(&mLeaderboardMgr); }
bool CSystem_GCenter::InitAchievementMgr(CSystemCreateParams_GCenter*) { return InitManager(&mAchievementMgr); }

// Undoes Init: first the links into the managers, then the managers in reverse order of creation,
// then the task and the service use, and the base last.
void CSystem_GCenter::End()
{
    if (!mInit) return;
    // The observer is bound to this object and must leave the session while mSession is still set.
    if (mSession) (void)mSession->Observers().Remove(dtl::bind_method<&CSystem_GCenter::SessionResults>(this));
    mUsers.clear();
    // mServices lists the same managers that are released next, so it is emptied first and IsBusy
    // cannot walk over released ones.
    mServices.clear();
    ReleaseManager(&mAchievementMgr);
    ReleaseManager(&mLeaderboardMgr);
    ReleaseManager(&mFriends);
    ReleaseManager(&mSession);
    // The contexts outlive the managers, being members of the system, so their targets are cleared
    // to leave no stale pointers.
    mSessionContext.mTarget = nullptr;
    mFriendsContext.mTarget = nullptr;
    mAchievementsContext.mTarget = nullptr;
    mLeaderboardsContext.mTarget = nullptr;
    if (mUpdateTask.IsOk()) (void)vynQueueManager::DefaultAsyncQueueRemoveTask(mUpdateTask);
    mUpdateTask = vynTask();
    // After the managers: what the service still holds for them goes now,
    // while the run's task queues and names are alive.
    if (mUsesService) {
        // Cleared before the call, so a nested or repeated End cannot give the same use back
        // twice.
        mUsesService = false;
        gcsvc::CGameSvc::Shared().RemoveUser();
    }
    ISystem::End();
}

// The flag from the last login answer is not enough: the session must also be running and hold a
// valid user.
bool CSystem_GCenter::IsLogged() const
{
    return mLogged && mSession && mSession->IsInitialised() && mSession->GetMyUser().IsOk();
}

// Wider than the test in CreateQuery, which looks at mProcess alone: a manager working by itself
// makes the system busy here but does not block a new query.
bool CSystem_GCenter::IsBusy() const
{
    if (mProcess.IsBusy()) return true;
    for (CCommunityService* s : mServices)
        if (s->IsBusy()) return true;
    return false;
}

// Empty when there is no running session or no valid user, so callers need no separate check.
HStr CSystem_GCenter::MyPlayerId() const
{
    if (!mSession || !mSession->IsInitialised()) return HStr();
    const comUser me = mSession->GetMyUser();
    return me.IsOk() ? me.PlayerID() : HStr();
}

HStr CSystem_GCenter::Name() const { return gid_GCenter; }

// Runs one query at a time. Refusals also come back as queries, built by
// CreateQueryGenericReturnError with the caller's onResult, so the caller handles them the same
// way as a service error.
comQuery CSystem_GCenter::CreateQuery(const HStr& type, const res::CRes* params,
                                      const IQueryExec::TResultDelegate& onResult)
{
    // Tested before the type is looked up, so an unknown type sent while busy gets the busy
    // message.
    if (mProcess.IsBusy()) {
        return mQueryMgr.CreateQueryGenericReturnError(
            type, params, HStr(),
            CreateStrId("CSystem_GCenter: no puedo hacer %s porque esta ocupado haciendo otra cosa", type.c_str()),
            onResult);
    }
    const int process = ProcessOf(type);
    if (process < 0) {
        return mQueryMgr.CreateQueryGenericReturnError(
            type, params, HStr(),
            CreateStrId("CSystem_GCenter: No tiene registrada una query del tipo %s", type.c_str()), onResult);
    }
    // Start frees the slot again when nothing was created, so one failure
    // does not leave the system busy for ever.
    const comQuery result =
        mProcess.Start(process, type, params, dtl::bind_method<&CSystem_GCenter::QueryResults>(this), onResult);
    if (result.IsOk()) return result;
    return mQueryMgr.CreateQueryGenericReturnError(
        type, params, HStr(),
        CreateStrId("CSystem_GCenter: Error desconocido no puedo crear la query del tipo %s", type.c_str()), onResult);
}

// Receives the finished query from mProcess, updates the login state and then calls Finish, so
// mLogged is already current when Finish runs.
void CSystem_GCenter::QueryResults(const comQuery& query)
{
    const int process = ProcessOf(query.Type());
    switch (process) {
    // A new connection starts logged out as well, so a login has to follow each connect.
    case eConnect:
    case eDisconnect:
    case eLogout: mLogged = false; break;
    case eLogin: {
        bool ok = false;
        HStr code;
        HStr text;
        LoadGenericResponse(res::CResLock(query.Result()), &ok, &code, &text);
        mLogged = ok;
        break;
    }
    // Reports and requests leave the login state alone, but still go on to Finish.
    default: break;
    }
    (void)mProcess.Finish(process);
}

// Searches in order and returns a pointer to the element inside mUsers, not a copy; it must not be
// kept past End, which clears the list.
comUser* CSystem_GCenter::FindUser(const HStr& playerId)
{
    for (comUser& user : mUsers)
        if (user.PlayerID() == playerId) return &user;
    return nullptr;
}

// Does not look for an existing entry, so use FindUser first: with two entries of one id, FindUser
// would return only the first.
comUser* CSystem_GCenter::CreateUser(const HStr& playerId, const HStr& nick, bool isFriend)
{
    auto* user = dtl::NewRefCounted<CUser_GCenter>();
    if (!user) return nullptr;
    (void)user->Init(playerId);
    // Set after Init, because Init calls Clear, which would wipe both the friend flag and the
    // nick.
    user->mFriend = isFriend;
    user->mNick = nick;
    return mUsers.push_back(comUser(user));
}

comUser* CSystem_GCenter::CreateUser(const HStr& playerId, const res::CResLock& userEntry)
{
    HStr nick;
    bool isFriend = false;
    LoadUser(userEntry, &nick, &isFriend);
    return CreateUser(playerId, nick, isFriend);
}

// Changes the nick and friend flag of a listed user in place and leaves the player id, which
// FindUser matches on, untouched.
void CSystem_GCenter::UpdateUser(comUser* user, const HStr& nick, bool isFriend)
{
    if (!user || !user->Get()) return;
    // The unchecked cast relies on the users being made by CreateUser above, which creates only
    // CUser_GCenter objects.
    auto* impl = static_cast<CUser_GCenter*>(user->Get());
    impl->mNick = nick;
    impl->mFriend = isFriend;
}

void CSystem_GCenter::UpdateUser(comUser* user, const res::CResLock& userEntry)
{
    if (!user) return;
    HStr nick;
    bool isFriend = false;
    LoadUser(userEntry, &nick, &isFriend);
    UpdateUser(user, nick, isFriend);
}

IQueryExec* CSystem_GCenter::CreateQueryExec_SystemConnect(IQueryExecContext* context)
{
    return MakeExec<CQueryExec_SystemConnect_GCenter>(context);
}
IQueryExec* CSystem_GCenter::CreateQueryExec_SystemDisconnect(IQueryExecContext* context)
{
    return MakeExec<CQueryExec_SystemDisconnect_GCenter>(context);
}
IQueryExec* CSystem_GCenter::CreateQueryExec_SystemLogin(IQueryExecContext* context)
{
    return MakeExec<CQueryExec_SystemLogin_GCenter>(context);
}
IQueryExec* CSystem_GCenter::CreateQueryExec_SystemSendTo(IQueryExecContext* context)
{
    return MakeExec<CQueryExec_SystemSendTo_GCenter>(context);
}

} // namespace qor::com
