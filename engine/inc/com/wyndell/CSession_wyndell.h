#pragma once
// The own back end's session and users. The session logs the player in and
// out, creates an account and changes its data, each as one request carried
// by the message "MsgQuerySession"; after a successful login it holds the
// local user, whose player id the managers send with their requests. The
// system keeps the list of users and makes and refreshes them from login
// answers.
//
// The login's parameters carry the password: they are copied into the
// request and sent, and never written anywhere else or logged.

#include "com/ComSession.h"
#include "com/wyndell/CQueryExec_wyndell.h"

namespace qor::com {

class CSystem_wyndell;

class CUser_wyndell : public IUser {
public:
    ~CUser_wyndell() override;
    void End() override;
    HStr PlayerID() const override { return mPlayerId; }
    HStr Nick() const override { return mNick; }
    bool IsYourFriend() const override { return mFriend; }
    // Nothing sets it: the back end does not tell who is online.
    bool IsOnline() const override { return mOnline; }
    HStr Login() const { return HStr(); }

    // Ends, clears, keeps the player id; the base's result.
    bool Init(const HStr& playerId);
    // Flags false and the empty player id; the nick stays.
    void Clear();
    void Set(const HStr& nick, bool isFriend)
    {
        mNick = nick;
        mFriend = isFriend;
    }

private:
    HStr mNick;
    bool mFriend = false;
    bool mOnline = false;
    HStr mPlayerId;
};

class CSession_wyndell : public ISession, public CCommunityService {
public:
    // Slot kinds.
    enum EKind : int { eLogin = 0, eLogout = 1, eCreateAccount = 2, eChangeAccountInfo = 3 };

    ~CSession_wyndell() override;

    // Ends, starts the base and the query manager with the executor of the
    // four request types. False when the base or the manager fails.
    bool Init(CSystem_wyndell* system);
    // Drops the request in flight and leaves the system; when initialised,
    // unbinds the user and ends the base.
    void End() override;
    HStr SystemName() const override;
    comUser GetMyUser() const override { return mUser; }

    // "login", "logout", "CreateAccount" and "ChangeAccountInfo"; an account
    // request without login name or nick fails locally (nothing is sent).
    // Busy and other types are refused with a generic error.
    comQuery CreateQuery(const HStr& type, const res::CRes* params,
                         const IQueryExec::TResultDelegate& callback) override;
    // Registers "MsgQuerySession" on the system's connection.
    void NotifySystemIsConnected() override;
    void NotifySystemIsDisconnected() override { mContext.Disconnect(); }
    bool IsBusy() const override { return mRequests.IsBusy(); }

    // The completion of the session's own requests: a successful login
    // makes or refreshes the user, then the caller hears.
    void QueryResults(const comQuery& query);
    // Tells the observers that the server ended the player's session.
    void CallBack_Logout_ByHost();

    const CQueryExecContext_wyndell& Context() const { return mContext; }
    comQueryMgr& Manager() { return mRequests.Manager(); }

private:
    CServiceRequests mRequests;
    CQueryExecContext_wyndell mContext;
    CSystem_wyndell* mSystem = nullptr; // not owned
    comUser mUser;
};

} // namespace qor::com
