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

void Friends_GameCenterManager::retrieveFriends()
{
    if (!mQueryExec) return;
    CGameSvc& svc = CGameSvc::Shared();
    if (!svc.IsAuthenticated()) return mQueryExec->CallRequestFriends_Error();
    dtl::CRefPtr<Friends_GameCenterManager> self(this);
    svc.LoadFriends([self](TSvcError error, std::vector<std::string> ids) {
        CQueryExec_Friends_GCenter* exec = self->mQueryExec;
        if (!exec) return;
        if (error.IsError()) return exec->CallRequestFriends_Error();
        // No friends is an answer too, not a request left open.
        if (ids.empty()) return exec->CallRequestFriends_Ok();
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

bool CQueryExec_Friends_GCenter::Init(const IQueryExecContext* context)
{
    End();
    Clear();
    const bool ok = IQueryExec::Init(context);
    if (!ok) End();
    return ok;
}

void CQueryExec_Friends_GCenter::Clear()
{
    mState = 0;
    mFinished = false;
    mManager.reset();
}

void CQueryExec_Friends_GCenter::DropManager()
{
    if (!mManager) return;
    mManager->UnLink();
    mManager.reset();
}

void CQueryExec_Friends_GCenter::End()
{
    if (!mInit) return;
    DropManager();
    mFriendsList = res::EditResRef();
    mRoot = res::EditResRef();
    IQueryExec::End();
}

void CQueryExec_Friends_GCenter::Update()
{
    if (mState != 0 || mFinished) return;
    mRoot = mResult.GetRoot();
    mFriendsList = mResult.Create(res::eArray);
    mManager = dtl::CRefPtr<Friends_GameCenterManager>(dtl::NewRefCounted<Friends_GameCenterManager>());
    mState = 1;
    if (!mManager) return CallRequestFriends_Error();
    mManager->Link(this);
    mManager->retrieveFriends();
}

void CQueryExec_Friends_GCenter::Cancel(const HStr& reason)
{
    if (mFinished) return;
    DropManager();
    SetCanceledResult(reason);
    mFinished = true;
}

void CQueryExec_Friends_GCenter::SetResultErrorAndFinish(const HStr& code, const HStr& text)
{
    SetGenericResultError(code, text);
    mFinished = true;
}

void CQueryExec_Friends_GCenter::CallRequestFriends_AddFriend(const HStr& playerId, const HStr& nick)
{
    CreateFriendRes(&mRoot, &mFriendsList, playerId, nick);
}

void CQueryExec_Friends_GCenter::Finish(bool ok)
{
    CreateRequestFriendsResponse(&mRoot, ok, mFriendsList);
    if (mQuery.Get()) mQuery.Get()->SetResult(mResult);
    mFinished = true;
}

} // namespace qor::com
