// The own back end's session and users (com/wyndell/CSession_wyndell.h).
#include "com/wyndell/CSession_wyndell.h"

#include "com/ComParams.h"
#include "com/wyndell/CSystem_wyndell.h"
#include "com/wyndell/wyndellGID.h"
#include "res/CResLock.h"

namespace qor::com {

// ---------------------------------------------------------------- user

CUser_wyndell::~CUser_wyndell() { End(); }

void CUser_wyndell::End()
{
    if (mInit) IUser::End();
}

// Can be called again on a user in use: the old state is ended and cleared before the new id is
// set. If the base fails, the user is ended again and false is returned.
bool CUser_wyndell::Init(const HStr& playerId)
{
    End();
    Clear();
    const bool ok = IUser::Init();
    if (mPlayerId != playerId) mPlayerId = playerId;
    if (!ok) End();
    return ok;
}

void CUser_wyndell::Clear()
{
    mFriend = false;
    mOnline = false;
    mPlayerId = HStr();
}

// ---------------------------------------------------------------- session

CSession_wyndell::~CSession_wyndell() { End(); }

bool CSession_wyndell::Init(CSystem_wyndell* system)
{
    End();
    if (!ISession::Init()) {
        End();
        return false;
    }
    // Set only after the base has started, and before any request type is registered.
    mSystem = system;
    if (!mRequests.Init("CSession_wyndell")) {
        End();
        return false;
    }
    const CQueryMgr::TFactory factory = CQueryExec_wyndell::Factory();
    // "createaccount" names the same type as "CreateAccount".
    for (const HStr* type :
         {static_cast<const HStr*>(&wyn::gid_login), static_cast<const HStr*>(&wyn::gid_logout),
          static_cast<const HStr*>(&wyn::gid_CreateAccount), static_cast<const HStr*>(&wyn::gid_ChangeAccountInfo)})
        (void)mRequests.Manager().RegistryExec(factory, *type, &mContext);
    return true;
}

void CSession_wyndell::End()
{
    // Ended with its system (or before a new start): the request in flight
    // and its caller, who may be gone, are dropped, and no request runs.
    mRequests.End();
    mContext.Disconnect();
    mSystem = nullptr;
    // The steps above run even if the base never started, as after a failed Init; the user and the
    // base are ended only when it did.
    if (!mInit) return;
    mUser.End();
    ISession::End();
}

HStr CSession_wyndell::SystemName() const { return gid_wyndell; }

void CSession_wyndell::NotifySystemIsConnected()
{
    // Binds the session's own message on the new connection; requests made before this have no
    // descriptor to send with.
    if (mSystem) mContext.Connect(mSystem->Connection(), gid_MsgQuerySession);
}

// Login and logout go out with the caller's parameters as they are. The two account requests are
// read first, because they need both a login and a nick; with the nick empty, for example, nothing
// is sent and the text names both values.
comQuery CSession_wyndell::CreateQuery(const HStr& type, const res::CRes* params,
                                       const IQueryExec::TResultDelegate& callback)
{
    if (mRequests.IsBusy()) return mRequests.Busy(type, params, callback);
    const IQueryExec::TResultDelegate done(this, &CSession_wyndell::QueryResults);
    const res::CResLock read(params);
    if (type == wyn::gid_login) return mRequests.Start(eLogin, type, params, callback, done);
    if (type == wyn::gid_logout) return mRequests.Start(eLogout, type, params, callback, done);
    if (type == wyn::gid_CreateAccount || type == wyn::gid_ChangeAccountInfo) {
        const bool create = type == wyn::gid_CreateAccount;
        HStr login, nick;
        if (create)
            LoadAccountParams(read, &login, &nick, nullptr);
        else
            LoadChangeAccountInfoParams(read, &login, &nick, nullptr);
        const int kind = create ? eCreateAccount : eChangeAccountInfo;
        if (!login.IsEmpty() && !nick.IsEmpty()) return mRequests.Start(kind, type, params, callback, done);
        const HStr text =
            CreateStrId(create ? "CSession_wyndell: No puedo hacer CreateAccount  porque el Login(%s) o "
                                 "el Nick(%s) estan vacios "
                               : "CSession_wyndell: No puedo hacer ChangeAccountInfo  porque el Login(%s) "
                                 "o el Nick(%s) estan vacios ",
                        login.c_str(), nick.c_str());
        // Fails under the same kind a real request would have, so QueryResults recognises it and
        // passes the error to the caller.
        return mRequests.Fail(kind, type, params, text, callback, done);
    }
    return mRequests.NotRegistered(type, params, callback);
}

void CSession_wyndell::QueryResults(const comQuery& query)
{
    // The order has to match the session's kinds, since the position found is compared with the
    // slot: login is first and gives 0, which must equal eLogin.
    const int kind = CServiceRequests::KindOf(
        query.Type(), {&wyn::gid_login, &wyn::gid_logout, &wyn::gid_CreateAccount, &wyn::gid_ChangeAccountInfo});
    if (!mRequests.Holds(kind, query)) return;
    // The user is set up before Complete, so the caller's callback already finds the new one. A
    // refused login leaves mUser as it was.
    if (kind == eLogin && mSystem) {
        const res::CResLock result(query.Result());
        bool ok = false;
        HStr playerId;
        LoadLoginResponse(result, &ok, &playerId, nullptr);
        if (ok) {
            // A player the system already knows is updated in place, so logging in again does not
            // make a second user for the same id.
            comUser* user = mSystem->FindUser(playerId);
            if (user)
                mSystem->UpdateUser(user, result);
            else
                user = mSystem->CreateUser(playerId, result);
            // CreateUser can give null; the session then keeps its earlier user.
            if (user) mUser = *user;
        }
    }
    (void)mRequests.Complete(kind, query);
}

// Reported through NotifyResult, not as the answer to a request, so the slot and any request in it
// stay as they are.
void CSession_wyndell::CallBack_Logout_ByHost() { NotifyResult(comSession::eLogoutByHost, HStr("Logout By Host")); }

} // namespace qor::com
