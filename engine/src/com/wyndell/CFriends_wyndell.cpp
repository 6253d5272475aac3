// The own back end's friends list (com/wyndell/CFriends_wyndell.h).
#include "com/wyndell/CFriends_wyndell.h"

#include "com/wyndell/CSystem_wyndell.h"
#include "com/wyndell/wyndellGID.h"

namespace qor::com {

namespace {

// Keeps a friends list that other code fills through CreateOrUpdateFriend and CreateFriend. The
// friends request itself fetches nothing: Init registers this factory for it, whose executor
// reports success on its first update, and QueryResults then completes the request. The user
// objects come from the system, and the list holds handles to them.
IQueryExec* CreateReturnOk(IQueryExecContext*)
{
    auto* exec = vyn::mem::New<CQueryExec_ReturnOkAlways>();
    if (exec) (void)exec->Init(nullptr);
    return exec;
}

} // namespace

CFriends_wyndell::~CFriends_wyndell() { End(); }

bool CFriends_wyndell::Init(CSystem_wyndell* system)
{
    End();
    const bool base = IFriends::Init();
    mSystem = system;
    if (!mRequests.Init("CFriends_wyndell")) {
        End();
        return false;
    }
    (void)mRequests.Manager().RegistryExec(dtl::static_delegate<IQueryExec*(IQueryExecContext*), &CreateReturnOk>(),
                                           wyn::gid_RequestFriends, nullptr);
    if (!base) End();
    return base;
}

// Requests and system are dropped before the mInit test, so this also happens when the base class
// was never started.
void CFriends_wyndell::End()
{
    // Ended with its system (or before a new start): the request in flight
    // and its caller, who may be gone, are dropped, and no request runs.
    mRequests.End();
    mSystem = nullptr;
    if (!mInit) return;
    mSession.End();
    mFriends.clear();
    IFriends::End();
}

comUser CFriends_wyndell::GetFriend(HStr playerId)
{
    // Searches from the newest entry back, so the latest one wins if an id is listed twice. The
    // test comes before the decrement takes effect: three entries give 2, 1, 0, and an empty list
    // gives no turn.
    for (unsigned i = mFriends.size(); i-- > 0;)
        if (mFriends[i].PlayerID() == playerId) return mFriends[i];
    return comUser();
}

// False only for the player's own id. While the own user is not known, each id gives true.
bool CFriends_wyndell::AskFriend(const HStr& playerId) const
{
    const comUser me = mSession.GetMyUser();
    return !(me.IsOk() && me.PlayerID() == playerId);
}

comQuery CFriends_wyndell::CreateQuery(const HStr& type, const res::CRes* params,
                                       const IQueryExec::TResultDelegate& callback)
{
    if (mRequests.IsBusy()) return mRequests.Busy(type, params, callback);
    if (type == wyn::gid_RequestFriends)
        return mRequests.Start(eRequestFriends, type, params, callback,
                               IQueryExec::TResultDelegate(this, &CFriends_wyndell::QueryResults));
    return mRequests.NotRegistered(type, params, callback);
}

void CFriends_wyndell::QueryResults(const comQuery& query)
{
    if (query.Type() == wyn::gid_RequestFriends) (void)mRequests.Complete(eRequestFriends, query);
}

// A friend already listed is returned as it is; nick matters only when a new entry is made.
comUser CFriends_wyndell::CreateOrUpdateFriend(const HStr& playerId, const HStr& nick)
{
    const comUser known = GetFriend(playerId);
    return known.IsOk() ? known : CreateFriend(playerId, nick);
}

// Reuses a user the system already knows and makes one only otherwise. It does not look for an
// existing list entry, so a direct call with a listed id adds a second one. Without a system the
// handle is empty and the list unchanged.
comUser CFriends_wyndell::CreateFriend(const HStr& playerId, const HStr& nick)
{
    if (!mSystem) return comUser();
    comUser* user = mSystem->FindUser(playerId);
    if (user)
        mSystem->UpdateUser(user, nick, true);
    else
        user = mSystem->CreateUser(playerId, nick, true);
    if (!user) return comUser();
    const comUser handle = *user;
    (void)mFriends.push_back(handle);
    return handle;
}

// Removes every entry with this id. After an erase the next entry moves to i, so the index
// advances only when nothing was removed. The system's own users are not touched.
void CFriends_wyndell::DeleteFriend(const HStr& playerId)
{
    for (unsigned i = 0; i < mFriends.size();) {
        if (mFriends[i].PlayerID() == playerId)
            mFriends.erase(mFriends.begin() + i);
        else
            ++i;
    }
}

} // namespace qor::com
