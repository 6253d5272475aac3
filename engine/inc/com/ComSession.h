#pragma once
// Users, sessions and friends lists of a community system, and the service
// base through which a system's parts take requests. Client code holds the
// handles (`qor::comUser`, `qor::comSession`, `qor::comFriends`); each holds
// one counted reference on its object, and every question asked through an
// unbound handle gets the neutral answer (empty name, false, null, unbound)
// and calls nothing.

#include "com/ComObservers.h"
#include "com/query/ComQuery.h"
#include "com/query/QueryExec.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "vyn/strings/HashString.h"

// The second base of every session, friends list, leaderboard manager and
// achievement manager: a request can be made on that part, it hears when
// its system connects or disconnects, and it tells whether it is busy.
class CCommunityService {
public:
    using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

    virtual ~CCommunityService();
    // Unbound unless the part serves the type.
    virtual qor::comQuery CreateQuery(const HStr& type, const qor::res::CRes* params,
                                      const qor::com::IQueryExec::TResultDelegate& onResult);
    virtual void NotifySystemIsConnected() = 0;
    virtual void NotifySystemIsDisconnected() = 0;
    virtual bool IsBusy() const = 0;
};

namespace qor::com {
class IUser;
class ISession;
class IFriends;
} // namespace qor::com

namespace qor {

class comUser {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    comUser() = default;
    explicit comUser(com::IUser* user) : mUser(user) {}

    bool IsOk() const { return bool(mUser); }
    bool operator==(const comUser& other) const { return mUser.get() == other.mUser.get(); }
    inline HStr PlayerID() const;
    inline HStr Nick() const;
    inline bool IsYourFriend() const;
    inline bool IsOnline() const;
    void End() { mUser.reset(); }
    com::IUser* Get() const { return mUser.get(); }

private:
    dtl::CRefPtr<com::IUser> mUser;
};

class comSession {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    // What a session tells its observers, besides answers to requests.
    enum EResult : int {
        eLogoutByHost = 0, // the server or the platform ended the player's session
    };
    using TObservers = com::TObserverList<void(comSession&, EResult, const HStr&)>;

    comSession() = default;
    explicit comSession(com::ISession* session) : mSession(session) {}

    bool IsOk() const { return bool(mSession); }
    bool operator==(const comSession& other) const { return mSession.get() == other.mSession.get(); }
    // The observer list; only on a bound handle.
    inline TObservers& ResultHandler();
    inline HStr SystemName() const;
    inline comUser GetMyUser() const;
    void End() { mSession.reset(); }
    com::ISession* Get() const { return mSession.get(); }

private:
    dtl::CRefPtr<com::ISession> mSession;
};

class comFriends {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    // Carried by the friends observers; no back end notifies one yet.
    enum EResult : int {
        eFriendRequest = 0,
    };
    using TObservers = com::TObserverList<void(comFriends&, comUser&, EResult, const HStr&)>;

    comFriends() = default;
    explicit comFriends(com::IFriends* friends) : mFriends(friends) {}

    bool IsOk() const { return bool(mFriends); }
    inline TObservers& ResultHandler();
    // Null when unbound.
    inline dtl::vector<comUser>* GetFriends() const;
    inline comUser GetFriend(const HStr& playerId) const;
    inline void SendFriendQuery(const HStr& playerId);
    inline void SendAcceptFriend(const comUser& user);
    inline void SendRejectFriend(const comUser& user);
    void End() { mFriends.reset(); }
    com::IFriends* Get() const { return mFriends.get(); }

private:
    dtl::CRefPtr<com::IFriends> mFriends;
};

} // namespace qor

namespace qor::com {

// Each object keeps an initialised flag: Init ends first, then sets it; End
// clears it.

class IUser : public dtl::CRefCount {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    ~IUser() override;
    virtual void End() { mInit = false; }
    virtual HStr PlayerID() const = 0;
    virtual HStr Nick() const = 0;
    virtual bool IsYourFriend() const = 0;
    virtual bool IsOnline() const = 0;
    bool Init();
    void Clear() {}
    bool IsInitialised() const { return mInit; }

protected:
    bool mInit = false;
};

class ISession : public dtl::CRefCount {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    ~ISession() override;
    virtual void End() { mInit = false; }
    virtual HStr SystemName() const = 0;
    virtual comUser GetMyUser() const = 0;
    bool Init();
    // Calls every observer with a handle on this session; the session lives
    // until the last observer returned, even when one drops the last handle.
    void NotifyResult(comSession::EResult result, const HStr& error);
    void Clear() {}
    comSession::TObservers& Observers() { return mObservers; }
    bool IsInitialised() const { return mInit; }

protected:
    bool mInit = false;
    comSession::TObservers mObservers;
};

class IFriends : public dtl::CRefCount {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    ~IFriends() override;
    virtual void End() { mInit = false; }
    virtual dtl::vector<comUser>* GetFriends() = 0;
    virtual comUser GetFriend(HStr playerId) = 0;
    virtual void SendFriendQuery(const HStr& playerId) = 0;
    virtual void SendAcceptFriend(const comUser& user) = 0;
    virtual void SendRejectFriend(const comUser& user) = 0;
    bool Init();
    void NotifyResult(comFriends::EResult result, const HStr& error, comUser& user);
    void Clear() {}
    comFriends::TObservers& Observers() { return mObservers; }
    bool IsInitialised() const { return mInit; }

protected:
    bool mInit = false;
    comFriends::TObservers mObservers;
};

} // namespace qor::com

namespace qor {

comUser::HStr comUser::PlayerID() const { return mUser ? mUser->PlayerID() : HStr(); }
comUser::HStr comUser::Nick() const { return mUser ? mUser->Nick() : HStr(); }
bool comUser::IsYourFriend() const { return mUser && mUser->IsYourFriend(); }
bool comUser::IsOnline() const { return mUser && mUser->IsOnline(); }

comSession::TObservers& comSession::ResultHandler() { return mSession->Observers(); }
comSession::HStr comSession::SystemName() const { return mSession ? mSession->SystemName() : HStr(); }
comUser comSession::GetMyUser() const { return mSession ? mSession->GetMyUser() : comUser(); }

comFriends::TObservers& comFriends::ResultHandler() { return mFriends->Observers(); }
dtl::vector<comUser>* comFriends::GetFriends() const { return mFriends ? mFriends->GetFriends() : nullptr; }
comUser comFriends::GetFriend(const HStr& playerId) const
{
    return mFriends ? mFriends->GetFriend(playerId) : comUser();
}
void comFriends::SendFriendQuery(const HStr& playerId)
{
    if (mFriends) mFriends->SendFriendQuery(playerId);
}
void comFriends::SendAcceptFriend(const comUser& user)
{
    if (mFriends) mFriends->SendAcceptFriend(user);
}
void comFriends::SendRejectFriend(const comUser& user)
{
    if (mFriends) mFriends->SendRejectFriend(user);
}

} // namespace qor
