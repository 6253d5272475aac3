#pragma once
// The own back end's friends list. The back end keeps no friends: a
// "RequestFriends" succeeds on the next pass without talking to the server
// and the list stays empty. The whole friends interface is still offered so
// that every community is handled alike.

#include "com/ComSession.h"
#include "com/wyndell/CQueryExec_wyndell.h"

namespace qor::com {

class CSystem_wyndell;

class CFriends_wyndell : public IFriends, public CCommunityService {
public:
    enum EKind : int { eRequestFriends = 0 };

    ~CFriends_wyndell() override;
    // Ends, starts the base and the query manager; the base's result.
    bool Init(CSystem_wyndell* system);
    // Drops the request in flight and leaves the system; when initialised,
    // drops the session and the list and ends the base.
    void End() override;

    dtl::vector<comUser>* GetFriends() override { return &mFriends; }
    // The last friend with that player id, or unbound.
    comUser GetFriend(HStr playerId) override;
    // Sends nothing (the back end has no friend requests).
    void SendFriendQuery(const HStr& playerId) override { (void)AskFriend(playerId); }
    void SendAcceptFriend(const comUser&) override {}
    void SendRejectFriend(const comUser&) override {}
    // False when the id is the local user's, true otherwise.
    bool AskFriend(const HStr& playerId) const;

    comQuery CreateQuery(const HStr& type, const res::CRes* params,
                         const IQueryExec::TResultDelegate& callback) override;
    void NotifySystemIsConnected() override {}
    void NotifySystemIsDisconnected() override {}
    bool IsBusy() const override { return mRequests.IsBusy(); }
    void QueryResults(const comQuery& query);

    // List upkeep; no request of this back end uses it.
    void CallRequestFriends_SetNumFriends(int) { mFriends.clear(); }
    void CallRequestFriends_AddFriend(int, const HStr& playerId, const HStr& nick)
    {
        (void)CreateOrUpdateFriend(playerId, nick);
    }
    comUser CreateOrUpdateFriend(const HStr& playerId, const HStr& nick);
    comUser CreateFriend(const HStr& playerId, const HStr& nick);
    void DeleteFriend(const HStr& playerId);
    comQueryMgr& Manager() { return mRequests.Manager(); }

private:
    CServiceRequests mRequests;
    CSystem_wyndell* mSystem = nullptr; // not owned
    comSession mSession;                // never set by the system
    dtl::vector<comUser> mFriends;
};

} // namespace qor::com
