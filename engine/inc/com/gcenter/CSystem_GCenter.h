#pragma once
// The platform game-service community system ("GCenter") and its creator.
// The system owns its session, friends list, leaderboard manager and
// achievement manager and a query manager with its twelve request types,
// runs one system request at a time, keeps the logged flag from the answers
// to its own "connect", "Disconnect", "login" and "logout", and keeps the
// users known on the service.
//
//   qor::com::CSystemCreateParams_GCenter params;   // names "GCenter"
//   qor::comSystem system;
//   qor::comSystem::Create(&system, qor::com::gid_GCenter, &params, onResult);

#include "com/ComSystem.h"
#include "com/gcenter/CAchievement_GCenter.h"
#include "com/gcenter/CFriends_GCenter.h"
#include "com/gcenter/CLeaderboard_GCenter.h"
#include "com/gcenter/CSession_GCenter.h"
#include "com/gcenter/CUniqueProcess.h"

namespace qor::com {

class CSystem_GCenter;

class CSystemCreateParams_GCenter : public ISystemCreateParams {
public:
    CSystemCreateParams_GCenter();
    explicit CSystemCreateParams_GCenter(const HStr& name) : mName(name) {}
    ~CSystemCreateParams_GCenter() override;
    HStr SystemName() const override { return mName; }

    HStr mName;
};

class CSystemCreator_GCenter : public ISystemCreator {
public:
    ~CSystemCreator_GCenter() override;
    HStr Name() const override;
    bool IsAvailable() const override;
    // The attribute table; false for attributes 0 and 2 and unknown types.
    bool GetAtribute(comSystem::eAtributes attribute, const HStr& type) const override;
    // A started system for parameters naming "GCenter"; null otherwise.
    ISystem* Create(const ISystemCreateParams* params, const comSystem::TResultDelegate& onResult) override;
};

extern CSystemCreator_GCenter sGCenterSystemCreator;

// One entry of the attribute table: the type and the answers for
// attributes 1, 3 and 4.
struct TAtribute_GCenter {
    const char* mType;
    unsigned char mNeedLogin;
    unsigned char mCanReportOffLine;
    unsigned char mCanQueryOffLine;
    unsigned char mReserved;
};
extern const TAtribute_GCenter sAtributes_GCenter[9];

struct CQueryExecContext_System_GCenter : IQueryExecContext {
    CSystem_GCenter* mSystem = nullptr;
};
struct CQueryExecContext_SystemSendTo_GCenter : IQueryExecContext {
    CSystem_GCenter* mSystem = nullptr;
    CCommunityService* mTarget = nullptr;
};

class CSystem_GCenter : public ISystem {
public:
    // Process codes, in the order of the request table.
    enum eProcess : int {
        eConnect = 0,
        eDisconnect,
        eLogin,
        eCreateAccount,
        eReportAchivementProgress,
        eRequestAchievementProgress,
        eReportScore,
        eRequestLeaderboard,
        eRequestConfigParams,
        eRequestAchievements,
        eRequestFriends,
        eLogout,
        eProcessCount
    };
    // The process code of a request type (letter case ignored), -1 for none.
    static int ProcessOf(const HStr& type);

    ~CSystem_GCenter() override;
    // Ends, starts the base and the managers, adds the update task, makes
    // the query manager and registers the request types. False (ended)
    // when a manager fails.
    bool Init(CSystemCreateParams_GCenter* params, const comSystem::TResultDelegate& onResult);
    void End() override;
    bool IsConnected() const override { return true; }
    bool IsLogged() const override;
    bool IsBusy() const override;
    HStr Name() const override;
    // One registered request at a time; refusals are generic error requests.
    comQuery CreateQuery(const HStr& type, const res::CRes* params,
                         const IQueryExec::TResultDelegate& onResult) override;
    ISession* Session() override { return mSession; }
    IFriends* Friends() override { return mFriends; }
    ILeaderboardMgr* LeaderboardMgr() override { return mLeaderboardMgr; }
    IAchievementMgr* AchievementMgr() override { return mAchievementMgr; }
    comUser* FindUser(const HStr& playerId) override;
    comUser* CreateUser(const HStr& playerId, const res::CResLock& userEntry) override;
    void UpdateUser(comUser* user, const res::CResLock& userEntry) override;
    comUser* CreateUser(const HStr& playerId, const HStr& nick, bool isFriend);
    void UpdateUser(comUser* user, const HStr& nick, bool isFriend);

    void QueryResults(const comQuery& query);
    void SessionResults(comSession&, comSession::EResult, const HStr&) {}
    vynTask::EState UpdateTask(int, vynTask, dtl::any_ptr&) { return vynTask::eRunning; }

    CSession_GCenter* SessionImpl() const { return mSession; }
    // The logged-in player's id through the session; empty when there is
    // no started session or no user.
    HStr MyPlayerId() const;
    const CUniqueProcess& Process() const { return mProcess; }
    bool LoggedFlag() const { return mLogged; }
    unsigned UserCount() const { return mUsers.size(); }

    IQueryExec* CreateQueryExec_SystemConnect(IQueryExecContext* context);
    IQueryExec* CreateQueryExec_SystemDisconnect(IQueryExecContext* context);
    IQueryExec* CreateQueryExec_SystemLogin(IQueryExecContext* context);
    IQueryExec* CreateQueryExec_SystemSendTo(IQueryExecContext* context);

private:
    bool InitSession(CSystemCreateParams_GCenter* params);
    bool InitFriends(CSystemCreateParams_GCenter* params);
    bool InitLeaderboards(CSystemCreateParams_GCenter* params);
    bool InitAchievementMgr(CSystemCreateParams_GCenter* params);
    // Makes and starts one manager; on success the system holds a
    // reference and lists its request side.
    template <class T> bool InitManager(T** slot);
    template <class T> static void ReleaseManager(T** slot);

    comQueryMgr mQueryMgr;
    vynTask mUpdateTask;
    CUniqueProcess mProcess;
    dtl::svector<CCommunityService*> mServices;
    dtl::svector<comUser> mUsers;
    CSession_GCenter* mSession = nullptr;
    CFriends_GCenter* mFriends = nullptr;
    CLeaderboardMgr_GCenter* mLeaderboardMgr = nullptr;
    CAchievementMgr_GCenter* mAchievementMgr = nullptr;
    bool mLogged = false;
    bool mUsesService = false; // counted among the platform service's users
    CQueryExecContext_System_GCenter mSystemContext;
    CQueryExecContext_SystemSendTo_GCenter mAchievementsContext;
    CQueryExecContext_SystemSendTo_GCenter mLeaderboardsContext;
    CQueryExecContext_SystemSendTo_GCenter mSessionContext;
    CQueryExecContext_SystemSendTo_GCenter mFriendsContext;
};

} // namespace qor::com
