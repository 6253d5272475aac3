#pragma once
// Friends of the platform game-service system: "RequestFriends" loads the
// local player's friends from the service and answers each one's player id
// and alias, in the service's order. A player without friends gets an empty
// success. The manager's own friend list is kept by its list operations
// only; the request neither fills nor reads it.

#include <string>
#include <vector>

#include "com/ComSession.h"
#include "com/gcenter/CUniqueProcess.h"
#include "com/gcenter/TPlatformExec_GCenter.h"
#include "res/EditRes.h"
#include "vyn/time/CQueueManager.h"

namespace qor::com {

class CSystem_GCenter;
class CFriends_GCenter;
class CQueryExec_Friends_GCenter;

// The platform-side object of one friends request.
class Friends_GameCenterManager : public dtl::CRefCount {
public:
    void Link(CQueryExec_Friends_GCenter* exec) { mQueryExec = exec; }
    void UnLink() { mQueryExec = nullptr; }
    void retrieveFriends();
    void loadPlayerData(const std::vector<std::string>& ids);

    CQueryExec_Friends_GCenter* mQueryExec = nullptr; // no reference
};

struct CQueryExecContext_Friends_GCenter : IQueryExecContext {
    CFriends_GCenter* mFriends = nullptr;
};

class CQueryExec_Friends_GCenter : public TPlatformExec_GCenter<CQueryExec_Friends_GCenter, Friends_GameCenterManager> {
public:
    ~CQueryExec_Friends_GCenter() override;
    void End() override;
    void Update() override;

    void CallRequestFriends_AddFriend(const HStr& playerId, const HStr& nick);
    void CallRequestFriends_SetNumFriends(int) {}
    void CallRequestFriends_Ok() { Finish(true); }
    void CallRequestFriends_Error() { Finish(false); }

private:
    void Finish(bool ok);

    res::EditResRef mFriendsList;
    res::EditRes mResult;
    res::EditResRef mRoot;
};

class CFriends_GCenter : public IFriends, public CCommunityService {
public:
    using HStr = IFriends::HStr;
    enum eProcess : int { eProcess_None = -1, eProcess_RequestFriends = 0 };

    ~CFriends_GCenter() override;
    bool Init(CSystem_GCenter* system);
    void End() override;
    dtl::vector<comUser>* GetFriends() override { return &mFriends; }
    // The last listed friend of that id, or an unbound user.
    comUser GetFriend(HStr playerId) override;
    // Nothing is sent: the platform offers no friend requests.
    void SendFriendQuery(const HStr& playerId) override { (void)SendFriendQueryResult(playerId); }
    void SendAcceptFriend(const comUser&) override {}
    void SendRejectFriend(const comUser&) override {}
    // False for the session's own player, true otherwise.
    bool SendFriendQueryResult(const HStr& playerId) const;
    comQuery CreateQuery(const HStr& type, const res::CRes* params,
                         const IQueryExec::TResultDelegate& onResult) override;
    void NotifySystemIsConnected() override {}
    void NotifySystemIsDisconnected() override {}
    bool IsBusy() const override { return mProcess.IsBusy(); }

    void QueryResults(const comQuery& query);
    vynTask::EState UpdateTask(int, vynTask, dtl::any_ptr&) { return vynTask::eRunning; }
    IQueryExec* CreateQueryExec_Friends_GCenter(IQueryExecContext* context);

    // List keeping; nothing reaches the service.
    comUser CreateFriend(const HStr& playerId, const HStr& nick);
    comUser CreateOrUpdateFriend(const HStr& playerId, const HStr& nick);
    void DeleteFriend(const HStr& playerId);
    void CallRequestFriends_SetNumFriends(int) { mFriends.clear(); }
    void CallRequestFriends_AddFriend(int, const HStr& playerId, const HStr& nick)
    {
        (void)CreateOrUpdateFriend(playerId, nick);
    }

private:
    comQueryMgr mQueryMgr;
    CSystem_GCenter* mSystem = nullptr;
    vynTaskQueue mQueue;
    vynTask mTask;
    comSession mSession;
    dtl::vector<comUser> mFriends;
    CUniqueProcess mProcess;
    CQueryExecContext_Friends_GCenter mContext;
};

} // namespace qor::com
