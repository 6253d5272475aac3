// The friends manager of the game-service system
// (com/gcenter/CFriends_GCenter.h).
#include "com/gcenter/CFriends_GCenter.h"

#include "com/gcenter/CSystem_GCenter.h"
#include "vyn/mem/memory.h"

namespace qor::com {

// Runs the friends query of the game service and keeps the list of friends as handles to the
// system's users. CreateQuery accepts one type, RequestFriends, and starts it through mProcess;
// QueryResults then finishes the process. The list itself grows through CreateFriend and
// CreateOrUpdateFriend, which need the system passed to Init.
CFriends_GCenter::~CFriends_GCenter() { CFriends_GCenter::End(); }

bool CFriends_GCenter::Init(CSystem_GCenter* system)
{
    End();
    // Sets mInit, which End needs in order to remove the task added below.
    const bool ok = IFriends::Init();
    mSystem = system;
    // Under the session's queue name: the debug overlay lists both tasks together.
    AddManagerTask("CSession", dtl::bind_method<&CFriends_GCenter::UpdateTask>(this), &mQueue, &mTask);
    mContext.mFriends = this;
    mQueryMgr = comQueryMgr(dtl::NewRefCounted<CQueryMgr>());
    if (mQueryMgr.Get()) (void)mQueryMgr.Get()->Init();
    (void)mQueryMgr.RegistryExec(dtl::bind_method<&CFriends_GCenter::CreateQueryExec_Friends_GCenter>(this),
                                 HStr("RequestFriends"), &mContext);
    mProcess.mQueryMgr = mQueryMgr;
    // If the base did not start, the task is removed again and the caller gets false.
    if (!ok) End();
    return ok;
}

void CFriends_GCenter::End()
{
    if (!mInit) return;
    // Session, friends and task are cleared before the base ends, and the mInit test above keeps a
    // second call from repeating it.
    mSession.End();
    mFriends.clear();
    RemoveManagerTask(&mQueue, &mTask);
    IFriends::End();
}

comUser CFriends_GCenter::GetFriend(HStr playerId)
{
    // Searches from the back, so the newest entry wins if an id is listed twice. The unsigned
    // index is tested before it is lowered: with 3 friends it visits 2, 1 and 0, then stops.
    for (unsigned i = mFriends.size(); i-- > 0;)
        if (mFriends[i].PlayerID() == playerId) return mFriends[i];
    return comUser();
}

bool CFriends_GCenter::SendFriendQueryResult(const HStr& playerId) const
{
    const comUser me = mSession.GetMyUser();
    // False only for the current user's own id. While there is no valid user, every id passes.
    return !(me.IsOk() && me.PlayerID() == playerId);
}

comQuery CFriends_GCenter::CreateQuery(const HStr& type, const res::CRes* params,
                                       const IQueryExec::TResultDelegate& onResult)
{
    comQuery result;
    // Refused without touching mProcess, which still belongs to the running query.
    if (mProcess.IsBusy()) {
        result = mQueryMgr.CreateQueryGenericReturnError(
            type, params, HStr(),
            CreateStrId("CFriends_GCenter: no puedo hacer %s porque esta ocupado haciendo otra cosa", type.c_str()),
            onResult);
    } else if (type != HStr("RequestFriends")) {
        result = mQueryMgr.CreateQueryGenericReturnError(
            type, params, HStr(),
            CreateStrId("CFriends_GCenter: No tiene registrada una query del tipo %s", type.c_str()), onResult);
    } else {
        result = mProcess.Start(eProcess_RequestFriends, type, params,
                                dtl::bind_method<&CFriends_GCenter::QueryResults>(this), onResult);
    }
    // Replaces an empty handle with an error query, whichever branch it came from.
    if (!result.IsOk()) {
        result = mQueryMgr.CreateQueryGenericReturnError(
            type, params, HStr(),
            CreateStrId("CFriends_GCenter: Error desconocido no puedo crear la query del tipo %s", type.c_str()),
            onResult);
    }
    return result;
}

void CFriends_GCenter::QueryResults(const comQuery& query)
{
    // The answer is not read here; this only finishes the process.
    if (query.Type() == HStr("RequestFriends")) (void)mProcess.Finish(eProcess_RequestFriends);
}

IQueryExec* CFriends_GCenter::CreateQueryExec_Friends_GCenter(IQueryExecContext* context)
{
    auto* exec = vyn::mem::New<CQueryExec_Friends_GCenter>();
    if (exec) (void)exec->Init(context);
    return exec;
}

comUser CFriends_GCenter::CreateFriend(const HStr& playerId, const HStr& nick)
{
    if (!mSystem) return comUser();
    // A player the system already knows is updated rather than created again, so both share one
    // user.
    comUser* user = mSystem->FindUser(playerId);
    if (user)
        mSystem->UpdateUser(user, nick, true);
    else
        user = mSystem->CreateUser(playerId, nick, true);
    if (!user) return comUser();
    // The pointer leads to an entry kept by the system, so the list and the caller get a handle of
    // their own.
    const comUser copy = *user;
    (void)mFriends.push_back(copy);
    return copy;
}

comUser CFriends_GCenter::CreateOrUpdateFriend(const HStr& playerId, const HStr& nick)
{
    // CreateFriend appends without looking, so this search is what keeps an id from being listed
    // twice. A friend already listed is returned as it is, and nick is used only for a new one.
    for (comUser& f : mFriends)
        if (f.PlayerID() == playerId) return f;
    return CreateFriend(playerId, nick);
}

void CFriends_GCenter::DeleteFriend(const HStr& playerId)
{
    // Rebuilds the list without the player, which drops duplicates of the id too and keeps the
    // others in order. The system's own user is not touched.
    dtl::vector<comUser> keep;
    for (comUser& f : mFriends)
        if (f.PlayerID() != playerId) (void)keep.push_back(f);
    mFriends.clear();
    for (comUser& f : keep) (void)mFriends.push_back(f);
}

} // namespace qor::com
