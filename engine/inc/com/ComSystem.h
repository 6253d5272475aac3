#pragma once
// Community systems and their creators. A system is one back end for
// logins, friends, leaderboards and achievements; it is made by the name of
// its community type through the global list of creators that each back end
// fills at static initialisation (the creator registered last is asked
// first). Client code holds `qor::comSystem`; results that are not answers
// to a request (a lost connection) reach the system's observers.
//
//   qor::comSystem system;
//   if (qor::comSystem::Create(&system, qor::com::gid_wyndell, &params, onResult)) ...

#include "com/ComSession.h"

namespace qor::com {
class ISystem;
class ILeaderboardMgr;
class IAchievementMgr;
class CReportOffLine;
class ISystemCreateParams;
} // namespace qor::com

namespace qor {

class comLeaderboardMgr;
class comAchievementMgr;

class comSystem {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    enum EResult : int {
        eConnectionLost = 0, // notified with "COMM_CONNECTION_ERROR"
    };
    // What a creator answers about its community and one request type.
    enum eAtributes : int {
        eOwnServer = 0,        // the community runs on a server of ours (answered, asked by nothing)
        eNeedLogin = 1,        // the request type needs a logged-in player
        eNeedLoginName = 2,    // logging in needs a login name (the type is ignored)
        eCanReportOffLine = 3, // a failed request of the type may be kept and sent later
        eCanQueryOffLine = 4,  // the type's result may be cached and served from the cache
    };
    using TResultDelegate = dtl::delegate<void(comSystem&, EResult, const HStr&)>;
    using TObservers = com::TObserverList<void(comSystem&, EResult, const HStr&)>;

    // Also links both back ends' start-up hooks into the program, once.
    comSystem();
    explicit comSystem(com::ISystem* system) : mSystem(system) {}

    bool IsOk() const { return bool(mSystem); }
    bool operator==(const comSystem& other) const { return mSystem.get() == other.mSystem.get(); }

    // The observer list; only on a bound handle.
    inline TObservers& ResultHandler();
    // Null, and nothing set, on an unbound handle.
    inline com::CReportOffLine* GetReportOffLine() const;
    inline void SetReportOffLine(com::CReportOffLine* store);
    inline bool IsConnected() const;
    inline bool IsLogged() const;
    inline HStr Name() const;
    inline comQuery CreateQuery(const HStr& type, const res::CRes* params,
                                const com::IQueryExec::TResultDelegate& onResult);
    inline comSession Session() const;
    inline comFriends Friends() const;
    // Needs com/ILeaderboardMgr.h where it is called.
    comLeaderboardMgr LeaderboardMgr() const;
    // Needs com/IAchievementMgr.h where it is called.
    comAchievementMgr AchievementMgr() const;
    void End() { mSystem.reset(); }
    com::ISystem* Get() const { return mSystem.get(); }

    // The creator registry, as ISystemCreator offers it.
    static bool IsAvailable(const HStr& type);
    static bool GetAtribute(const HStr& type, eAtributes attribute, const HStr& requestType);
    // Binds *out to a new system of that type (releasing what it held);
    // whether *out is bound.
    static bool Create(comSystem* out, const HStr& type, const com::ISystemCreateParams* params,
                       const TResultDelegate& onResult);

private:
    dtl::CRefPtr<com::ISystem> mSystem;
};

} // namespace qor

namespace qor::com {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

class ISystem : public dtl::CRefCount {
public:
    ~ISystem() override;

    // When initialised: drops the delegate given to Init, empties the whole
    // observer list and clears the flag.
    virtual void End();
    virtual bool IsConnected() const = 0;
    virtual bool IsLogged() const = 0;
    virtual bool IsBusy() const = 0;
    virtual bool GetAtribute(comSystem::eAtributes attribute, const HStr& requestType) const;
    virtual HStr Name() const = 0;
    virtual comQuery CreateQuery(const HStr& type, const res::CRes* params,
                                 const IQueryExec::TResultDelegate& onResult);
    virtual ISession* Session() = 0;
    virtual IFriends* Friends() = 0;
    virtual ILeaderboardMgr* LeaderboardMgr() = 0;
    virtual IAchievementMgr* AchievementMgr() = 0;
    // The system's handle on the known user with that id, or null.
    virtual comUser* FindUser(const HStr& playerId) = 0;
    // Adds a user built from an answer's user dictionary to the known users.
    virtual comUser* CreateUser(const HStr& playerId, const res::CResLock& data) = 0;
    // Refreshes a known user from an answer's user dictionary; nothing for null.
    virtual void UpdateUser(comUser* user, const res::CResLock& data) = 0;

    // Ends, sets the flag, and keeps a non-empty onResult as an observer.
    bool Init(const comSystem::TResultDelegate& onResult);
    // Calls every observer with a handle on this system; the system lives
    // until the last observer returned.
    void NotifyResult(comSystem::EResult result, const HStr& error);
    void Clear() {}

    comSystem::TObservers& Observers() { return mObservers; }
    CReportOffLine* GetReportOffLine() const { return mReportOffLine; }
    void SetReportOffLine(CReportOffLine* store) { mReportOffLine = store; }
    bool IsInitialised() const { return mInit; }

protected:
    bool mInit = false;
    comSystem::TResultDelegate mResultDelegate;
    comSystem::TObservers mObservers;
    CReportOffLine* mReportOffLine = nullptr; // not owned
};

// What a creator is handed; the community module derives one per community
// type.
class ISystemCreateParams {
public:
    virtual ~ISystemCreateParams();
    virtual HStr SystemName() const = 0;
};

class ISystemCreator {
public:
    virtual ~ISystemCreator();
    virtual HStr Name() const = 0;
    virtual bool IsAvailable() const = 0;
    virtual bool GetAtribute(comSystem::eAtributes attribute, const HStr& requestType) const = 0;
    // A new, initialised system (no reference counted yet), or null.
    virtual ISystem* Create(const ISystemCreateParams* params, const comSystem::TResultDelegate& onResult) = 0;

    // Puts the creator at the head of the list; true.
    static bool AddCreator(ISystemCreator* creator);
    // Takes the creator out of the list; false when it is not in it.
    static bool RemoveCreator(ISystemCreator* creator);
    // True when some creator of that name can run now.
    static bool IsAvailable(const HStr& type);
    // The answer of the first creator of that name; false when there is none.
    static bool GetAtribute(const HStr& type, comSystem::eAtributes attribute, const HStr& requestType);
    // The system of the first creator of that name whose Create gives one.
    static ISystem* CreateSystem(const HStr& type, const ISystemCreateParams* params,
                                 const comSystem::TResultDelegate& onResult);

    static inline constinit ISystemCreator* mFirst = nullptr;
    // The creator after this one in the list (from mFirst), null at the end.
    ISystemCreator* GetNext() const { return mNext; }

private:
    ISystemCreator* mNext = nullptr;
};

// The back ends' start-up hooks: they do nothing but make sure each back end
// (and with it its creator) is part of every program that makes systems.
bool SystemGCenter_InitHack();
bool Systemwyndell_InitHack();

} // namespace qor::com

namespace qor {

comSystem::TObservers& comSystem::ResultHandler() { return mSystem->Observers(); }
com::CReportOffLine* comSystem::GetReportOffLine() const { return mSystem ? mSystem->GetReportOffLine() : nullptr; }
void comSystem::SetReportOffLine(com::CReportOffLine* store)
{
    if (mSystem) mSystem->SetReportOffLine(store);
}
bool comSystem::IsConnected() const { return mSystem && mSystem->IsConnected(); }
bool comSystem::IsLogged() const { return mSystem && mSystem->IsLogged(); }
comSystem::HStr comSystem::Name() const { return mSystem ? mSystem->Name() : HStr(); }
comQuery comSystem::CreateQuery(const HStr& type, const res::CRes* params,
                                const com::IQueryExec::TResultDelegate& onResult)
{
    return mSystem ? mSystem->CreateQuery(type, params, onResult) : comQuery();
}
comSession comSystem::Session() const
{
    com::ISession* session = mSystem ? mSystem->Session() : nullptr;
    return session ? comSession(session) : comSession();
}
comFriends comSystem::Friends() const
{
    com::IFriends* friends = mSystem ? mSystem->Friends() : nullptr;
    return friends ? comFriends(friends) : comFriends();
}

} // namespace qor
