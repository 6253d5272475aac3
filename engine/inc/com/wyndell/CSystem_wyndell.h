#pragma once
// The own back end's community system: one client connection over the
// engine's message protocol to a configured address and port, the session,
// the friends list and the leaderboard and achievement managers. It is made
// by its creator under the type "wyndell" and driven with thirteen request
// types; "connect", "Disconnect" and "login" it runs itself, the others it
// forwards to the service that owns them. One request of its own is in
// flight at a time; a lost connection is dropped and reported to the
// observers as eConnectionLost with "COMM_CONNECTION_ERROR".
//
// Main thread only.

#include "com/ComSystem.h"
#include "com/wyndell/CQueryExec_System_wyndell.h"
#include "com/wyndell/CQueryExec_wyndell.h"
#include "com/wyndell/SystemCreateParams_wyndell.h"

namespace qor::com {

class CSession_wyndell;
class CFriends_wyndell;
class CLeaderboardMgr_wyndell;
class CAchievementMgr_wyndell;

class CSystem_wyndell : public ISystem {
public:
    // Slot kinds, one per request type.
    enum EKind : int {
        eConnect = 0,
        eDisconnect = 1,
        eLogin = 2,
        eCreateAccount = 3,
        eChangeAccountInfo = 4,
        eReportAchivementProgress = 5,
        eRequestAchievementProgress = 6,
        eReportScore = 7,
        eRequestLeaderboard = 8,
        eRequestConfigParams = 9,
        eRequestAchievements = 10,
        eRequestFriends = 11,
        eLogout = 12,
        eKindCount = 13,
    };

    CSystem_wyndell() = default;
    ~CSystem_wyndell() override;

    // Ends, starts the base with the observer, makes the four services and
    // the query manager, and keeps the address and the port. False (the
    // system ended) when a service cannot start.
    bool Init(const CSystemCreateParams_wyndell* params, const comSystem::TResultDelegate& observer);
    void End() override;
    // Managers to none, port -1, empty address, not logged.
    void Clear();

    // From the moment "connect" made the connection until it is dropped.
    bool IsConnected() const override { return mConnection.IsOk(); }
    // Logged by the last login answer, with the session's user.
    bool IsLogged() const override;
    bool IsBusy() const override;
    HStr Name() const override;
    comQuery CreateQuery(const HStr& type, const res::CRes* params,
                         const IQueryExec::TResultDelegate& callback) override;
    ISession* Session() override;
    IFriends* Friends() override;
    ILeaderboardMgr* LeaderboardMgr() override;
    IAchievementMgr* AchievementMgr() override;
    comUser* FindUser(const HStr& playerId) override;
    comUser* CreateUser(const HStr& playerId, const res::CResLock& data) override;
    void UpdateUser(comUser* user, const res::CResLock& data) override;
    comUser* CreateUser(const HStr& playerId, const HStr& nick, bool isFriend);
    void UpdateUser(comUser* user, const HStr& nick, bool isFriend);

    // The completion of the system's own requests.
    void QueryResults(const comQuery& query);
    // Watches the connection once it is established.
    void ConnectionResultDelegate(vynNetConnection& connection, vynNetConnection& peer,
                                  vynNetConnection::EResult result);

    CSession_wyndell* SessionImpl() const { return mSession; }
    CFriends_wyndell* FriendsImpl() const { return mFriends; }
    CLeaderboardMgr_wyndell* LeaderboardImpl() const { return mLeaderboards; }
    CAchievementMgr_wyndell* AchievementImpl() const { return mAchievements; }
    // The services in the order they hear of the connection: session,
    // friends, leaderboards, achievements.
    const dtl::vector<CCommunityService*>& Services() const { return mServices; }
    vynNetConnection& Connection() { return mConnection; }
    const HStr& ServerIp() const { return mServerIp; }
    int ServerPort() const { return mServerPort; }
    // The player id of the session's user; empty when nobody logged in.
    HStr MyPlayerId() const;
    const dtl::vector<comUser>& Users() const { return mUsers; }

    // Executor factories.
    IQueryExec* CreateQueryExec_SystemConnect(IQueryExecContext* context);
    IQueryExec* CreateQueryExec_SystemDisconnect(IQueryExecContext* context);
    IQueryExec* CreateQueryExec_SystemLogin(IQueryExecContext* context);
    IQueryExec* CreateQueryExec_SystemSendTo(IQueryExecContext* context);

private:
    void SessionResults(comSession& session, comSession::EResult result, const HStr& text);
    template <class T> bool InitService(T*& member);
    template <class T> void ReleaseService(T*& member);

    CServiceRequests mRequests;
    dtl::vector<CCommunityService*> mServices;
    dtl::vector<comUser> mUsers;
    CSession_wyndell* mSession = nullptr;             // one reference held
    CFriends_wyndell* mFriends = nullptr;             // one reference held
    CLeaderboardMgr_wyndell* mLeaderboards = nullptr; // one reference held
    CAchievementMgr_wyndell* mAchievements = nullptr; // one reference held
    CQueryExecContext_System_Wyndell mSystemContext;
    CQueryExecContext_SystemSendTo_Wyndell mAchievementsContext;
    CQueryExecContext_SystemSendTo_Wyndell mLeaderboardsContext;
    CQueryExecContext_SystemSendTo_Wyndell mSessionContext;
    CQueryExecContext_SystemSendTo_Wyndell mFriendsContext;
    HStr mServerIp;
    int mServerPort = -1;
    vynNetConnection mConnection;
    bool mLogged = false;
};

class CSystemCreator_wyndell : public ISystemCreator {
public:
    HStr Name() const override;
    bool IsAvailable() const override { return true; }
    // eOwnServer and eNeedLoginName: true; eNeedLogin, eCanReportOffLine and
    // eCanQueryOffLine: the table of request types (texts compared ignoring
    // case); false for anything else.
    bool GetAtribute(comSystem::eAtributes attribute, const HStr& requestType) const override;
    // A new initialised system for parameters that name "wyndell"; null
    // otherwise or when it cannot start.
    ISystem* Create(const ISystemCreateParams* params, const comSystem::TResultDelegate& observer) override;
};

} // namespace qor::com
