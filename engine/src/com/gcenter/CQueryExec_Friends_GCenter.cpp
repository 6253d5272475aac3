// The friends executor of the game-service system and its platform-side
// object (com/gcenter/CFriends_GCenter.h).
#include "com/ComParams.h"
#include "com/gcenter/CFriends_GCenter.h"
#include "com/gcenter/sqlite/GameSvc.h"

namespace qor::com {

namespace {
using gcsvc::CGameSvc;
using gcsvc::TSvcError;
} // namespace

// Fetches the player's friends in two steps, first their ids and then the player data for those
// ids. Update opens the result list and starts the manager; its service callbacks add one entry
// per player and then close the request through the executor. A callback that finds mQueryExec
// null drops its answer, as nobody is waiting for it.
void Friends_GameCenterManager::retrieveFriends()
{
    if (!mQueryExec) return;
    CGameSvc& svc = CGameSvc::Shared();
    // Without an authenticated player the request fails here and the service is not asked for
    // friends.
    if (!svc.IsAuthenticated()) return mQueryExec->CallRequestFriends_Error();
    dtl::CRefPtr<Friends_GameCenterManager> self(this);
    svc.LoadFriends([self](TSvcError error, std::vector<std::string> ids) {
        CQueryExec_Friends_GCenter* exec = self->mQueryExec;
        if (!exec) return;
        if (error.IsError()) return exec->CallRequestFriends_Error();
        // No friends is an answer too, not a request left open.
        if (ids.empty()) return exec->CallRequestFriends_Ok();
        // The request stays open at this point; loadPlayerData's own callback has to send the Ok
        // or the error.
        self->loadPlayerData(ids);
    });
}

void Friends_GameCenterManager::loadPlayerData(const std::vector<std::string>& ids)
{
    if (!mQueryExec) return;
    dtl::CRefPtr<Friends_GameCenterManager> self(this);
    CGameSvc::Shared().LoadPlayers(ids, [self](TSvcError error, std::vector<gcsvc::TPlayer> players) {
        CQueryExec_Friends_GCenter* exec = self->mQueryExec;
        if (!exec) return;
        if (error.IsError()) return exec->CallRequestFriends_Error();
        for (const gcsvc::TPlayer& p : players)
            exec->CallRequestFriends_AddFriend(HStr(p.mId.c_str()), HStr(p.mAlias.c_str()));
        exec->CallRequestFriends_Ok();
    });
}

CQueryExec_Friends_GCenter::~CQueryExec_Friends_GCenter() { CQueryExec_Friends_GCenter::End(); }

void CQueryExec_Friends_GCenter::End()
{
    if (!mInit) return;
    // Dropped before the references below, which the manager's answers are written through.
    DropManager();
    mFriendsList = res::EditResRef();
    mRoot = res::EditResRef();
    IQueryExec::End();
}

void CQueryExec_Friends_GCenter::Update()
{
    if (mState != 0 || mFinished) return;
    mRoot = mResult.GetRoot();
    // Finish passes this list on for errors too, so it has to exist before MakeManager can fail.
    mFriendsList = mResult.Create(res::eArray);
    mState = 1;
    if (!MakeManager()) return CallRequestFriends_Error();
    mManager->retrieveFriends();
}

void CQueryExec_Friends_GCenter::CallRequestFriends_AddFriend(const HStr& playerId, const HStr& nick)
{
    CreateFriendRes(&mRoot, &mFriendsList, playerId, nick);
}

void CQueryExec_Friends_GCenter::Finish(bool ok)
{
    CreateRequestFriendsResponse(&mRoot, ok, mFriendsList);
    StoreAndFinish(mResult);
}

} // namespace qor::com
