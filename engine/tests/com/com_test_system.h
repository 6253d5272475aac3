/*
 * Plays a whole community back end in memory, so a test decides every reply.
 * CTestSystem::CreateQuery logs a request in mSent and passes it to the query manager in mQueries.
 * For the registered types that manager gets its executor from Make, which moves the front entry
 * of mAnswers into a CAnswerExec, and the executor hands it to the query on its first Update.
 * Answers are matched to requests by order alone, not by type, so queue them before sending, in
 * the order the requests will be served. Users live in mUsers, reached through FindUser,
 * CreateUser and UpdateUser.
 */
#pragma once
// A community system for tests: users kept in a list as a back end keeps
// them (counting how often they are looked up, made and refreshed), and a
// leaderboard manager with selectors a test names.

#include <string>
#include <vector>

#include "com_fixture.h"

#include "com/CAchievementProgressList.h"
#include "com/CLeaderboard.h"
#include "com/ComParams.h"
#include "com/query/QueryMgr.h"
#include "vyn/mem/memory.h"

namespace qor::comtest {

// A user whose fields are set directly: CTestSystem::UpdateUser overwrites mNick and mFriend in
// place, while mId keeps the value given at construction.
class CTestUser : public com::IUser {
public:
    CTestUser(const HStr& id, const HStr& nick, bool isFriend) : mId(id), mNick(nick), mFriend(isFriend) {}
    HStr PlayerID() const override { return mId; }
    HStr Nick() const override { return mNick; }
    bool IsYourFriend() const override { return mFriend; }
    bool IsOnline() const override { return false; }

    HStr mId;
    HStr mNick;
    bool mFriend;
};

// One template serves all four leaderboard selector interfaces, since each needs only Id and Text.
// The interface is the base class, so each instance fits the matching handle type.
template <class I> class CTestSelector : public I {
public:
    CTestSelector(const char* id, const char* text) : mId(id), mText(text) {}
    HStr Id() const override { return mId; }
    HStr Text() const override { return mText; }

    HStr mId;
    HStr mText;
};

// Holds exactly one selector per list, so a request that should resolve here must use the ids
// "Points", "Top10", "AllTime" and "Global". The list getters return references to the members, so
// a change made through them alters what later lookups find.
class CTestLeaderboardMgr : public com::ILeaderboardMgr, public CCommunityService {
public:
    CTestLeaderboardMgr()
    {
        (void)mCategories.push_back(
            comLeaderboardCategory(vyn::mem::New<CTestSelector<com::ILeaderboardCategory>>("Points", "Points")));
        (void)mRanges.push_back(
            comLeaderboardRange(vyn::mem::New<CTestSelector<com::ILeaderboardRange>>("Top10", "Top 10")));
        (void)mTimeScopes.push_back(
            comLeaderboardTimeScope(vyn::mem::New<CTestSelector<com::ILeaderboardTimeScope>>("AllTime", "All")));
        (void)mPlayerScopes.push_back(comLeaderboardPlayerScope(
            vyn::mem::New<CTestSelector<com::ILeaderboardPlayerScope>>("Global", "Everybody")));
    }
    dtl::vector<comLeaderboardCategory>& GetCategories() override { return mCategories; }
    dtl::vector<comLeaderboardRange>& GetRanges() override { return mRanges; }
    dtl::vector<comLeaderboardTimeScope>& GetTimeScopes() override { return mTimeScopes; }
    dtl::vector<comLeaderboardPlayerScope>& GetPlayerScopes() override { return mPlayerScopes; }
    comLeaderboardCategory GetCategory(const HStr& id) override { return FindSelector(mCategories, id); }
    comLeaderboardRange GetRange(const HStr& id) override { return FindSelector(mRanges, id); }
    comLeaderboardTimeScope GetTimeScope(const HStr& id) override { return FindSelector(mTimeScopes, id); }
    comLeaderboardPlayerScope GetPlayerScope(const HStr& id) override { return FindSelector(mPlayerScopes, id); }
    void NotifySystemIsConnected() override {}
    void NotifySystemIsDisconnected() override {}
    bool IsBusy() const override { return false; }

    dtl::vector<comLeaderboardCategory> mCategories;
    dtl::vector<comLeaderboardRange> mRanges;
    dtl::vector<comLeaderboardTimeScope> mTimeScopes;
    dtl::vector<comLeaderboardPlayerScope> mPlayerScopes;
};

// Knows the achievements "a1" and "a2".
class CTestAchievementMgr : public com::IAchievementMgr, public CCommunityService {
public:
    CTestAchievementMgr()
    {
        // The same string is passed for both Init arguments. The short ids are what a progress
        // answer must name to be tied to an entry, as with "a2" in the end-to-end test.
        for (const char* id : {"a1", "a2"}) {
            auto* achievement = dtl::NewRefCounted<com::CAchievement>();
            (void)achievement->Init(HStr(id), HStr(id));
            (void)mAchievements.push_back(comAchievement(achievement));
        }
    }
    dtl::vector<comAchievement>& GetAchievements() override { return mAchievements; }
    comAchievement GetAchievement(const HStr& id) override
    {
        for (unsigned i = 0; i < mAchievements.size(); ++i)
            if (mAchievements[i].Id() == id) return mAchievements[i];
        // An unknown id gives an unbound handle, so callers have to check it before use.
        return comAchievement();
    }
    comImage GetIncompleteImage() override { return comImage(); }
    comImage GetPlaceholderCompletedImage() override { return comImage(); }
    void NotifySystemIsConnected() override {}
    void NotifySystemIsDisconnected() override {}
    bool IsBusy() const override { return false; }

    dtl::vector<comAchievement> mAchievements;
};

class CTestSession : public com::ISession, public CCommunityService {
public:
    // Fixed, and independent of CTestSystem::mName: a system made as "ScriptedCom" still has a
    // session that answers "tester".
    HStr SystemName() const override { return HStr("tester"); }
    comUser GetMyUser() const override { return mMyUser; }
    void NotifySystemIsConnected() override {}
    void NotifySystemIsDisconnected() override {}
    bool IsBusy() const override { return false; }

    // Unbound until CTestSystem::LogIn sets it; each later login replaces it.
    comUser mMyUser;
};

// Answers on its first update with the answer it was made with.
class CAnswerExec : public com::IQueryExec {
public:
    explicit CAnswerExec(res::CUnmanagedRes answer) : mAnswer(std::move(answer)) {}
    void Update() override
    {
        // Set before SetResult, so code reached from that call already sees the executor as
        // finished. The query handle may be unbound, in which case the answer is dropped but the
        // executor still finishes.
        mFinished = true;
        if (mQuery.IsOk()) mQuery.Get()->SetResult(mAnswer);
    }
    bool IsFinished() const override { return mFinished; }
    void Cancel(const HStr& reason) override
    {
        // A cancel that comes after the answer must not replace the result already delivered.
        if (mFinished) return;
        mFinished = true;
        SetCanceledResult(reason);
    }

private:
    res::CUnmanagedRes mAnswer;
    bool mFinished = false;
};

class CTestSystem : public com::ISystem {
public:
    explicit CTestSystem(const char* name = "tester") : mName(name)
    {
        mLeaderboards = comLeaderboardMgr(vyn::mem::New<CTestLeaderboardMgr>());
        mAchievements = comAchievementMgr(vyn::mem::New<CTestAchievementMgr>());
        mSession = comSession(vyn::mem::New<CTestSession>());
        mQueries = comQueryMgr(dtl::NewRefCounted<com::CQueryMgr>());
        // This manager is local to the constructor and drives nothing. A test that needs requests
        // to run calls Init on mQueries again with its own queue manager, as the scripted creator
        // does.
        vynQueueManager none;
        (void)mQueries.Get()->Init(none);
        // The strings are lookup keys, so the spelling "ReportAchivementProgress" has to match
        // what requesters send. The delegates hold this object's address, so it must outlive any
        // use of the registered types.
        for (const char* type :
             {"ReportScore", "ReportAchivementProgress", "RequestLeaderboard", "RequestAchievementProgress"})
            (void)mQueries.RegistryExec(dtl::bind_method<&CTestSystem::Make>(this), HStr(type), nullptr);
    }

    // The request served next gets the answer at the front of mAnswers
    // (success when there is none); each request is logged as its type and
    // its parameters' first score value, lower-cased.
    com::IQueryExec* Make(com::IQueryExecContext*)
    {
        res::CUnmanagedRes answer;
        if (!mAnswers.empty()) {
            answer = mAnswers.front();
            mAnswers.erase(mAnswers.begin());
        } else {
            // With one refusal queued and two requests served, the first takes the refusal and
            // empties the list, and the second lands here and succeeds.
            com::CreateGenericResponse(&answer, true, HStr(), HStr());
        }
        auto* exec = vyn::mem::New<CAnswerExec>(answer);
        (void)exec->Init(nullptr);
        return exec;
    }
    comQuery CreateQuery(const HStr& type, const res::CRes* params,
                         const com::IQueryExec::TResultDelegate& onResult) override
    {
        // Stays empty when params is null, and the log entry is then the type alone. Values {10,
        // 20} sent as "ReportScore" are logged as "reportscore 10".
        dtl::vector<long long> values;
        if (params) com::LoadReportScoreParams(res::CResLock(params), nullptr, nullptr, &values);
        // Lower-cased: the name keeps whichever spelling was interned first.
        std::string text = type.c_str();
        // The cast to unsigned char is needed because std::tolower is undefined for negative char
        // values.
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Logged before the query is made, so mSent records the attempt whatever the query manager
        // returns.
        mSent.push_back(text + (values.size() ? " " + std::to_string(values[0]) : ""));
        return mQueries.CreateQuery(type, params, onResult);
    }
    // Queues one generic answer behind those already waiting; a refusal carries the code
    // "REFUSED". For an answer with a real payload, push it onto mAnswers directly.
    void Answer(bool ok)
    {
        res::CUnmanagedRes answer;
        com::CreateGenericResponse(&answer, ok, HStr(ok ? "" : "REFUSED"), HStr());
        mAnswers.push_back(answer);
    }
    // The player logged in to the session.
    void LogIn(const char* playerId)
    {
        // The cast holds because the constructor always puts a CTestSession in mSession. The new
        // user goes into the session only, not into mUsers, so FindUser does not find a player
        // merely because they logged in.
        auto* session = static_cast<CTestSession*>(mSession.Get());
        session->mMyUser = comUser(vyn::mem::New<CTestUser>(HStr(playerId), HStr(playerId), false));
        mLogged = true;
        mConnected = true;
    }
    bool IsConnected() const override { return mConnected; }
    bool IsLogged() const override { return mLogged; }
    bool IsBusy() const override { return false; }
    HStr Name() const override { return mName; }
    com::ISession* Session() override { return mSession.Get(); }
    com::IFriends* Friends() override { return nullptr; }
    com::ILeaderboardMgr* LeaderboardMgr() override { return mLeaderboards.Get(); }
    com::IAchievementMgr* AchievementMgr() override { return mAchievements.Get(); }
    comUser* FindUser(const HStr& playerId) override
    {
        // Counts misses too, as well as lookups a test makes itself. The result points at the
        // list's own handle, not at a copy.
        ++mFinds;
        for (unsigned i = 0; i < mUsers.size(); ++i)
            if (mUsers[i].PlayerID() == playerId) return &mUsers[i];
        return nullptr;
    }
    comUser* CreateUser(const HStr& playerId, const res::CResLock& data) override
    {
        // There is no check for an existing id: a second call with the same one adds another
        // entry, and FindUser keeps returning the earlier one. Call FindUser first.
        ++mCreates;
        HStr nick;
        bool isFriend = false;
        com::LoadUser(data, &nick, &isFriend);
        return mUsers.push_back(comUser(vyn::mem::New<CTestUser>(playerId, nick, isFriend)));
    }
    void UpdateUser(comUser* user, const res::CResLock& data) override
    {
        // Counted before the guard, so a call with a null or unbound user still shows up in
        // mUpdates. The cast below needs a CTestUser behind the handle, which is what CreateUser
        // makes.
        ++mUpdates;
        if (!user || !user->IsOk()) return;
        auto* impl = static_cast<CTestUser*>(user->Get());
        com::LoadUser(data, &impl->mNick, &impl->mFriend);
    }

    HStr mName;
    bool mConnected = false;
    bool mLogged = false;
    comLeaderboardMgr mLeaderboards;
    comAchievementMgr mAchievements;
    comSession mSession;
    comQueryMgr mQueries;
    std::vector<res::CUnmanagedRes> mAnswers;
    // Grows until a test clears it, which is how a test checks only the requests sent after a
    // given point.
    std::vector<std::string> mSent;
    dtl::vector<comUser> mUsers;
    // The three counters are not reset by this class, so compare differences when a system is used
    // for several steps.
    int mFinds = 0;
    int mCreates = 0;
    int mUpdates = 0;
};

} // namespace qor::comtest
