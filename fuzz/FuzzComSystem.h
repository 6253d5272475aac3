/*
 * Stands in for a community back end without a network. LogIn gives the session its player;
 * CreateQuery hands a request to the query manager, which calls back into Make for an executor,
 * and that executor reports its result on its first Update. Users live in one list, which
 * FindUser, CreateUser and UpdateUser share, so entries made while one answer is read are found
 * again by later ones.
 */
#pragma once
// A community system for the community targets: it keeps the users an
// answer names (as a back end does), has a logged-in player, and answers
// every request through its own query manager with success, or with failure
// for every other request.

#include <cstdlib>

#include "com/CReportOffLine.h"
#include "com/ComParams.h"
#include "com/query/QueryMgr.h"
#include "vyn/mem/memory.h"

namespace qor::fuzzcom {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// Unlike assert, this also stops the run in builds that define NDEBUG.
inline void Require(bool condition)
{
    if (!condition) std::abort();
}

class CUser : public com::IUser {
public:
    CUser(const HStr& id, const HStr& nick) : mId(id), mNick(nick) {}
    HStr PlayerID() const override { return mId; }
    HStr Nick() const override { return mNick; }
    bool IsYourFriend() const override { return false; }
    bool IsOnline() const override { return false; }
    HStr mId;
    HStr mNick;
};

// mUser is empty until CSystem::LogIn fills it, so GetMyUser can return a handle without a user.
class CSession : public com::ISession, public CCommunityService {
public:
    HStr SystemName() const override { return HStr("fuzz"); }
    comUser GetMyUser() const override { return mUser; }
    void NotifySystemIsConnected() override {}
    void NotifySystemIsDisconnected() override {}
    bool IsBusy() const override { return false; }
    comUser mUser;
};

class CAnswer : public com::IQueryExec {
public:
    explicit CAnswer(bool ok) : mOk(ok) {}
    // The outcome was fixed at construction; one Update delivers it and marks the executor
    // finished.
    void Update() override
    {
        mFinished = true;
        if (mOk)
            SetGenericResultOk();
        else
            SetGenericResultError(HStr("REFUSED"), HStr());
    }
    bool IsFinished() const override { return mFinished; }
    void Cancel(const HStr& reason) override
    {
        // A cancel that arrives after the answer must not overwrite its result.
        if (!mFinished) SetCanceledResult(reason);
        mFinished = true;
    }

private:
    bool mOk;
    bool mFinished = false;
};

class CSystem : public com::ISystem {
public:
    CSystem()
    {
        mSession = comSession(vyn::mem::New<CSession>());
        mQueries = comQueryMgr(dtl::NewRefCounted<com::CQueryMgr>());
        vynQueueManager none;
        // The manager has to be initialised before the executors are registered. Any failure here
        // aborts, since no target could work without them.
        Require(mQueries.IsOk() && mQueries.Get()->Init(none));
        for (const char* type : {"ReportScore", "ReportAchivementProgress"})
            Require(mQueries.RegistryExec(dtl::bind_method<&CSystem::Make>(this), HStr(type), nullptr));
    }
    com::IQueryExec* Make(com::IQueryExecContext*)
    {
        // The counter runs across both request types: executors 0, 2 and 4 succeed, 1 and 3 fail.
        auto* exec = vyn::mem::New<CAnswer>((mMade++ & 1) == 0);
        if (exec) (void)exec->Init(nullptr);
        return exec;
    }
    void LogIn(const char* player)
    {
        // The cast relies on the constructor having created a CSession. The player's name serves
        // as both id and nick.
        static_cast<CSession*>(mSession.Get())->mUser = comUser(vyn::mem::New<CUser>(HStr(player), HStr(player)));
    }
    bool IsConnected() const override { return true; }
    bool IsLogged() const override { return true; }
    bool IsBusy() const override { return false; }
    HStr Name() const override { return HStr("fuzz"); }
    comQuery CreateQuery(const HStr& type, const res::CRes* params,
                         const com::IQueryExec::TResultDelegate& onResult) override
    {
        return mQueries.CreateQuery(type, params, onResult);
    }
    com::ISession* Session() override { return mSession.Get(); }
    com::IFriends* Friends() override { return nullptr; }
    com::ILeaderboardMgr* LeaderboardMgr() override { return nullptr; }
    com::IAchievementMgr* AchievementMgr() override { return nullptr; }
    comUser* FindUser(const HStr& playerId) override
    {
        // Returns the address of the list's own element, so it is usable only while that element
        // stays in place.
        for (unsigned i = 0; i < mUsers.size(); ++i)
            if (mUsers[i].PlayerID() == playerId) return &mUsers[i];
        return nullptr;
    }
    comUser* CreateUser(const HStr& playerId, const res::CResLock& data) override
    {
        HStr nick;
        com::LoadUser(data, &nick, nullptr);
        // Does not look for an existing id: a second call with the same one adds another entry,
        // and FindUser keeps returning the first.
        return mUsers.push_back(comUser(vyn::mem::New<CUser>(playerId, nick)));
    }
    void UpdateUser(comUser* user, const res::CResLock& data) override
    {
        // A null pointer and an empty handle are both ignored. Otherwise only the nick is
        // reloaded; the id stays as created.
        if (!user || !user->IsOk()) return;
        com::LoadUser(data, &static_cast<CUser*>(user->Get())->mNick, nullptr);
    }

    comSession mSession;
    comQueryMgr mQueries;
    dtl::vector<comUser> mUsers;
    int mMade = 0;
};

} // namespace qor::fuzzcom
