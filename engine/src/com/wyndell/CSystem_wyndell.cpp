// The own back end's community system and its creator
// (com/wyndell/CSystem_wyndell.h).
#include "com/wyndell/CSystem_wyndell.h"

#include <strings.h>

#include "com/ComParams.h"
#include "com/wyndell/CAchievementMgr_wyndell.h"
#include "com/wyndell/CFriends_wyndell.h"
#include "com/wyndell/CLeaderboardMgr_wyndell.h"
#include "com/wyndell/CSession_wyndell.h"
#include "com/wyndell/wyndellGID.h"
#include "res/CResLock.h"

namespace qor::com {

namespace {

// The slot kind of a request type (EKind order), -1 for any other type.
int KindOf(const HStr& type)
{
    // The list's order is the slot numbering, so a new request type must go at the position its
    // EKind value has.
    return CServiceRequests::KindOf(
        type, {&wyn::gid_connect, &wyn::gid_Disconnect, &wyn::gid_login, &wyn::gid_CreateAccount,
               &wyn::gid_ChangeAccountInfo, &gid_ReportAchivementProgress, &wyn::gid_RequestAchievementProgress,
               &wyn::gid_ReportScore, &wyn::gid_RequestLeaderboard, &wyn::gid_RequestConfigParams,
               &wyn::gid_RequestAchievements, &wyn::gid_RequestFriends, &wyn::gid_logout});
}

// Must stay above sRegistered: statics of one source file are initialised in order, so AddCreator
// receives an object that is already constructed.
CSystemCreator_wyndell sCreator;
const bool sRegistered = ISystemCreator::AddCreator(&sCreator);

} // namespace

// Referred to by the community layer so that this file, and with it the
// creator's registration above, is part of every program that makes systems.
bool Systemwyndell_InitHack() { return sRegistered; }

CSystemCreateParams_wyndell::~CSystemCreateParams_wyndell() = default;
HStr CSystemCreateParams_wyndell::SystemName() const { return gid_wyndell; }

// ---------------------------------------------------------------- system

CSystem_wyndell::~CSystem_wyndell()
{
    // The request slots are ended here and not in End(), which Init also calls before it sets the
    // system up again.
    End();
    mRequests.End();
}

// Only forgets the service pointers without releasing them, so it must run after End() has done
// that. A port of -1 and an empty address mean that none was given.
void CSystem_wyndell::Clear()
{
    mSession = nullptr;
    mFriends = nullptr;
    mLeaderboards = nullptr;
    mAchievements = nullptr;
    mServerPort = -1;
    mServerIp = HStr();
    mLogged = false;
}

// Creates one service, takes the system's reference and enters it in mServices, which IsBusy()
// polls. Failing to enter it counts as failing to initialise. On failure the member is null again
// before the service is ended, so nothing can reach a half-made service through it.
template <class T> bool CSystem_wyndell::InitService(T*& member)
{
    member = dtl::NewRefCounted<T>();
    if (!member) return false;
    member->AddRef();
    if (!member->Init(this) || !mServices.push_back(static_cast<CCommunityService*>(member))) {
        T* failed = member;
        member = nullptr;
        failed->End();
        failed->Release();
        return false;
    }
    return true;
}

template <class T> void CSystem_wyndell::ReleaseService(T*& member)
{
    if (!member) return;
    // The member is cleared first, so code that runs during the service's End() already sees the
    // system without it.
    T* service = member;
    member = nullptr;
    // Ended even when outside handles keep it: it refers to this system.
    service->End();
    service->Release();
}

// Starts from a clean state even when called twice: End() drops the old services, then Clear()
// resets the fields. Services come before the contexts and the request table, because both take
// pointers to them or to those contexts. Any failing step ends the system and returns false.
bool CSystem_wyndell::Init(const CSystemCreateParams_wyndell* params, const comSystem::TResultDelegate& observer)
{
    End();
    Clear();
    if (!ISystem::Init(observer)) {
        End();
        return false;
    }
    mSystemContext.mSystem = this;
    // The chain stops at the first failure. Services not reached are still null from Clear(), and
    // ReleaseService() skips null, so End() can undo a partial start.
    if (!InitService(mSession) || !InitService(mFriends) || !InitService(mLeaderboards) ||
        !InitService(mAchievements) || !mRequests.Init("CSystem_wyndell")) {
        End();
        return false;
    }
    mSession->Observers().Add(comSession::TObservers::TDelegate(this, &CSystem_wyndell::SessionResults));
    // Without parameters the empty address and the port -1 from Clear() remain.
    if (params) {
        mServerIp = params->mServerIp;
        mServerPort = params->mServerPort;
    }
    // Each forwarding context names the service that will receive its requests. The pointers are
    // copied here, so this has to follow the InitService() calls.
    const struct {
        CQueryExecContext_SystemSendTo_Wyndell* context;
        CCommunityService* receiver;
    } sendTo[] = {{&mAchievementsContext, mAchievements},
                  {&mLeaderboardsContext, mLeaderboards},
                  {&mSessionContext, mSession},
                  {&mFriendsContext, mFriends}};
    for (const auto& s : sendTo) {
        s.context->mSystem = this;
        s.context->mReceiver = s.receiver;
    }
    const CQueryMgr::TFactory sendToFactory = dtl::bind_method<&CSystem_wyndell::CreateQueryExec_SystemSendTo>(this);
    // Connect, disconnect and login have executors of their own that work on the system. The other
    // ten types share one factory and differ only in the context, which decides the receiving
    // service: ReportScore, for example, reaches mLeaderboards through mLeaderboardsContext. A
    // type needs a row here as well as an entry in KindOf().
    const struct {
        const HStr* type;
        CQueryMgr::TFactory factory;
        IQueryExecContext* context;
    } table[] = {
        {&wyn::gid_connect, dtl::bind_method<&CSystem_wyndell::CreateQueryExec_SystemConnect>(this), &mSystemContext},
        {&wyn::gid_Disconnect, dtl::bind_method<&CSystem_wyndell::CreateQueryExec_SystemDisconnect>(this),
         &mSystemContext},
        {&wyn::gid_login, dtl::bind_method<&CSystem_wyndell::CreateQueryExec_SystemLogin>(this), &mSystemContext},
        {&wyn::gid_logout, sendToFactory, &mSessionContext},
        {&wyn::gid_CreateAccount, sendToFactory, &mSessionContext},
        {&wyn::gid_ChangeAccountInfo, sendToFactory, &mSessionContext},
        {&gid_ReportAchivementProgress, sendToFactory, &mAchievementsContext},
        {&wyn::gid_ReportScore, sendToFactory, &mLeaderboardsContext},
        {&wyn::gid_RequestLeaderboard, sendToFactory, &mLeaderboardsContext},
        {&wyn::gid_RequestFriends, sendToFactory, &mFriendsContext},
        {&wyn::gid_RequestAchievementProgress, sendToFactory, &mAchievementsContext},
        {&wyn::gid_RequestConfigParams, sendToFactory, &mLeaderboardsContext},
        {&wyn::gid_RequestAchievements, sendToFactory, &mAchievementsContext},
    };
    for (const auto& row : table) (void)mRequests.Manager().RegistryExec(row.factory, *row.type, row.context);
    return true;
}

// Does nothing unless the system is initialised, so repeated calls are harmless. The delegates go
// first, so that neither the connection nor the session calls into a system being taken down. The
// mServices list is emptied before the services are released, and they go in the reverse of their
// creation order, the session last.
void CSystem_wyndell::End()
{
    if (!mInit) return;
    if (mConnection.IsOk())
        mConnection.RemoveResultDelegate(
            vynNetConnection::TResultDelegate(this, &CSystem_wyndell::ConnectionResultDelegate));
    if (mSession)
        (void)mSession->Observers().Remove(comSession::TObservers::TDelegate(this, &CSystem_wyndell::SessionResults));
    mUsers.clear();
    mServices.clear();
    ReleaseService(mAchievements);
    ReleaseService(mLeaderboards);
    ReleaseService(mFriends);
    ReleaseService(mSession);
    mConnection = vynNetConnection();
    ISystem::End();
}

// The flag set by the login answer is not enough: the session must also be running and hold a
// valid user.
bool CSystem_wyndell::IsLogged() const
{
    return mLogged && mSession && mSession->IsInitialised() && mSession->GetMyUser().IsOk();
}

// Covers the system's own requests and those of each service in mServices.
bool CSystem_wyndell::IsBusy() const
{
    if (mRequests.IsBusy()) return true;
    for (unsigned i = 0; i < mServices.size(); ++i)
        if (mServices[i]->IsBusy()) return true;
    return false;
}

HStr CSystem_wyndell::Name() const { return gid_wyndell; }
ISession* CSystem_wyndell::Session() { return mSession; }
IFriends* CSystem_wyndell::Friends() { return mFriends; }
ILeaderboardMgr* CSystem_wyndell::LeaderboardMgr() { return mLeaderboards; }
IAchievementMgr* CSystem_wyndell::AchievementMgr() { return mAchievements; }

// Returns an empty id while there is no initialised session.
HStr CSystem_wyndell::MyPlayerId() const
{
    if (!mSession || !mSession->IsInitialised()) return HStr();
    return mSession->GetMyUser().PlayerID();
}

// The busy check comes first, so even an unknown type gets the busy answer while a request is
// running. A request that starts reports to QueryResults(), which updates the login state before
// completing the slot.
comQuery CSystem_wyndell::CreateQuery(const HStr& type, const res::CRes* params,
                                      const IQueryExec::TResultDelegate& callback)
{
    if (mRequests.IsBusy()) return mRequests.Busy(type, params, callback);
    const int kind = KindOf(type);
    if (kind == -1) return mRequests.NotRegistered(type, params, callback);
    return mRequests.Start(kind, type, params, callback,
                           IQueryExec::TResultDelegate(this, &CSystem_wyndell::QueryResults));
}

void CSystem_wyndell::QueryResults(const comQuery& query)
{
    const HStr type = query.Type();
    const int kind = KindOf(type);
    // These three clear the login whatever their result: a connect that fails while logged in
    // still leaves the system logged out.
    if (kind == eConnect || kind == eDisconnect || kind == eLogout) {
        mLogged = false;
    } else if (kind == eLogin) {
        // Starts false, so a response that does not set it counts as a failed login.
        bool ok = false;
        LoadGenericResponse(res::CResLock(query.Result()), &ok, nullptr, nullptr);
        mLogged = ok;
    }
    // Comes after the change to mLogged, so whatever completing the request sets off already sees
    // the new login state.
    if (kind != -1) (void)mRequests.Complete(kind, query);
}

void CSystem_wyndell::ConnectionResultDelegate(vynNetConnection& connection, vynNetConnection&,
                                               vynNetConnection::EResult result)
{
    // Only the connection the system holds speaks for it: one it replaced
    // must not drop the new one.
    if (connection != mConnection) return;
    switch (result) {
    case vynNetConnection::Disconnected:
    case vynNetConnection::ConnectionError: {
        const vynNetConnection keep(connection); // the system's handle may be the last one
        if (mConnection.IsOk())
            mConnection.RemoveResultDelegate(
                vynNetConnection::TResultDelegate(this, &CSystem_wyndell::ConnectionResultDelegate));
        // Cleared before the notification, so a connection that an observer opens in response is
        // not wiped out afterwards.
        mConnection = vynNetConnection();
        NotifyResult(comSystem::eConnectionLost, HStr("COMM_CONNECTION_ERROR"));
        break;
    }
    // A failed attempt only drops the handle; observers get no eConnectionLost for it.
    case vynNetConnection::CantConnect:
    case vynNetConnection::VersionError: mConnection = vynNetConnection(); break;
    default: break;
    }
}

// Session results change nothing in the system, but Init() and End() add and remove this delegate
// as a pair.
void CSystem_wyndell::SessionResults(comSession&, comSession::EResult, const HStr&) {}

// Linear search. The result points at the element inside mUsers, so it must not be kept past
// End(), which clears the list.
comUser* CSystem_wyndell::FindUser(const HStr& playerId)
{
    for (unsigned i = 0; i < mUsers.size(); ++i)
        if (mUsers[i].PlayerID() == playerId) return &mUsers[i];
    return nullptr;
}

// Adds an entry without looking for an existing one; a caller that wants one entry per player asks
// FindUser() first. Returns the element stored in mUsers, or null when the user cannot be
// allocated.
comUser* CSystem_wyndell::CreateUser(const HStr& playerId, const HStr& nick, bool isFriend)
{
    CUser_wyndell* user = dtl::NewRefCounted<CUser_wyndell>();
    if (!user) return nullptr;
    // Holds the user from here on, so it is not leaked if the list cannot take it.
    const comUser handle(user);
    (void)user->Init(playerId);
    user->Set(nick, isFriend);
    return mUsers.push_back(handle);
}

comUser* CSystem_wyndell::CreateUser(const HStr& playerId, const res::CResLock& data)
{
    HStr nick;
    bool isFriend = false;
    LoadUser(data, &nick, &isFriend);
    return CreateUser(playerId, nick, isFriend);
}

// The cast relies on the handle holding a CUser_wyndell, as those made by CreateUser() do. Null
// and empty handles are ignored.
void CSystem_wyndell::UpdateUser(comUser* user, const HStr& nick, bool isFriend)
{
    if (user && user->IsOk()) static_cast<CUser_wyndell*>(user->Get())->Set(nick, isFriend);
}

void CSystem_wyndell::UpdateUser(comUser* user, const res::CResLock& data)
{
    if (!user) return;
    // Both values start from defaults, so whatever LoadUser() leaves unset replaces the user's old
    // value instead of keeping it.
    HStr nick;
    bool isFriend = false;
    LoadUser(data, &nick, &isFriend);
    UpdateUser(user, nick, isFriend);
}

IQueryExec* CSystem_wyndell::CreateQueryExec_SystemConnect(IQueryExecContext* context)
{
    return MakeExec<CQueryExec_SystemConnect_wyndell>(context);
}
IQueryExec* CSystem_wyndell::CreateQueryExec_SystemDisconnect(IQueryExecContext* context)
{
    return MakeExec<CQueryExec_SystemDisconnect_wyndell>(context);
}
IQueryExec* CSystem_wyndell::CreateQueryExec_SystemLogin(IQueryExecContext* context)
{
    return MakeExec<CQueryExec_SystemLogin_wyndell>(context);
}
// Shared by all forwarded types; the context passed in tells which service the request is for.
IQueryExec* CSystem_wyndell::CreateQueryExec_SystemSendTo(IQueryExecContext* context)
{
    return MakeExec<CQueryExec_SystemSendTo_wyndell>(context);
}

// ---------------------------------------------------------------- creator

HStr CSystemCreator_wyndell::Name() const { return gid_wyndell; }

// The first two attributes hold for the whole back end and ignore the request type. The other
// three are looked up per request: ReportScore gives true for eCanReportOffLine and false for
// eCanQueryOffLine. A type without a row, such as RequestConfigParams, gives false for each of
// them.
bool CSystemCreator_wyndell::GetAtribute(comSystem::eAtributes attribute, const HStr& requestType) const
{
    if (attribute == comSystem::eOwnServer || attribute == comSystem::eNeedLoginName) return true;
    if (attribute != comSystem::eNeedLogin && attribute != comSystem::eCanReportOffLine &&
        attribute != comSystem::eCanQueryOffLine)
        return false;
    static const struct {
        const char* type;
        bool needLogin, canReportOffLine, canQueryOffLine;
    } kTable[] = {
        {"RequestLeaderboard", true, false, true},
        {"ReportScore", true, true, false},
        {"ReportAchivementProgress", true, true, false},
        {"RequestAchievementProgress", true, false, true},
        {"Login", true, false, false},
        {"Logout", false, false, false},
        {"CreateAccount", false, false, false},
        {"ChangeAccountInfo", false, false, false},
        {"Disconnect", false, false, false},
        {"RequestFriends", true, false, false},
    };
    for (const auto& row : kTable) {
        // Case is ignored because the spellings differ: the id is "login" while the row says
        // "Login".
        if (strcasecmp(row.type, requestType.c_str()) != 0) continue;
        if (attribute == comSystem::eNeedLogin) return row.needLogin;
        if (attribute == comSystem::eCanReportOffLine) return row.canReportOffLine;
        return row.canQueryOffLine;
    }
    return false;
}

ISystem* CSystemCreator_wyndell::Create(const ISystemCreateParams* params, const comSystem::TResultDelegate& observer)
{
    if (!params || params->SystemName() != gid_wyndell) return nullptr;
    // Parameters of another class that answer "wyndell" carry no address.
    const auto* own = dynamic_cast<const CSystemCreateParams_wyndell*>(params);
    // A null `own` is passed on to Init(), which then leaves the address unset.
    auto* system = dtl::NewRefCounted<CSystem_wyndell>();
    if (!system) return nullptr;
    if (system->Init(own, observer)) return system;
    // Deleted directly, since no reference has been taken on the new system here.
    vyn::mem::Delete(system);
    return nullptr;
}

} // namespace qor::com
