#pragma once
// Leaderboards of the platform game-service system: the catalogue entries
// (categories from the service; ranges, time scopes and player scopes from
// fixed tables), the manager that serves "RequestConfigParams",
// "RequestLeaderboard" and "ReportScore" one at a time against that
// catalogue, and the executor with its platform-side object that asks the
// service.
//
// A leaderboard page answers one column, "Value"; "MaxRows" is the number of
// players ranked in the scope, not the rows returned. Rows pair each score
// with the player of the same id; a score whose player the service did not
// return is left out.

#include <cstdint>
#include <string>
#include <vector>

#include "com/ILeaderboardMgr.h"
#include "com/gcenter/CUniqueProcess.h"
#include "com/gcenter/TPlatformExec_GCenter.h"
#include "com/gcenter/sqlite/GameSvcStore.h"
#include "res/EditRes.h"
#include "vyn/time/CQueueManager.h"

namespace qor::com {

class CSystem_GCenter;
class CLeaderboardMgr_GCenter;
class CQueryExec_Leaderboard_GCenter;

// The shared part of the four entry kinds: id and text, kept after End.
template <class I> class TLeaderboardEntry_GCenter : public I {
public:
    ~TLeaderboardEntry_GCenter() override { TLeaderboardEntry_GCenter::End(); }
    void End() override
    {
        if (this->mInit) I::End();
    }
    HStr Text() const override { return mText; }
    HStr Id() const override { return mId; }
    // Empties id and text; the numbers stay.
    void Clear()
    {
        mText = HStr();
        mId = HStr();
    }

    HStr mText;
    HStr mId;

protected:
    bool Start(const HStr& id, const HStr& text)
    {
        End();
        Clear();
        const bool ok = I::Init();
        mId = id;
        mText = text;
        return ok;
    }
};

class CLeaderboardCategory_GCenter : public TLeaderboardEntry_GCenter<ILeaderboardCategory> {
public:
    bool Init(HStr id, HStr text);
};

class CLeaderboardRange_GCenter : public TLeaderboardEntry_GCenter<ILeaderboardRange> {
public:
    // mFirst := first, mCount := last - first + 1.
    bool Init(HStr id, HStr text, int first, int last);
    int mFirst = 0;
    int mCount = 0;
};

class CLeaderboardTimeScope_GCenter : public TLeaderboardEntry_GCenter<ILeaderboardTimeScope> {
public:
    // 0 today, 1 week, 2 all time.
    bool Init(HStr id, HStr text, int value);
    int mValue = 0;
};

class CLeaderboardPlayerScope_GCenter : public TLeaderboardEntry_GCenter<ILeaderboardPlayerScope> {
public:
    // 0 global, 1 friends only.
    bool Init(HStr id, HStr text, int value);
    int mValue = 0;
};

// The platform-side object of one leaderboard request.
class Leaderboard_GameCenterManager : public dtl::CRefCount {
public:
    void Link(CQueryExec_Leaderboard_GCenter* exec) { mQueryExec = exec; }
    void UnLink() { mQueryExec = nullptr; }
    void reportScore(std::int64_t value, const std::string& category);
    // timeScope 0 today (the last day), 1 week (the last seven days), 2 all time.
    void retrieveScores(const std::string& category, int first, int count, int timeScope, int playerScope);
    void loadCategoryTitles();

    CQueryExec_Leaderboard_GCenter* mQueryExec = nullptr; // no reference

private:
    void LoadPlayersInfo(const gcsvc::TScorePage& page);
};

struct CQueryExecContext_Leaderboard_GCenter : IQueryExecContext {
    CLeaderboardMgr_GCenter* mLeaderboardMgr = nullptr;
};

class CQueryExec_Leaderboard_GCenter
    : public TPlatformExec_GCenter<CQueryExec_Leaderboard_GCenter, Leaderboard_GameCenterManager> {
public:
    ~CQueryExec_Leaderboard_GCenter() override;
    void End() override;
    void Update() override;

    void CallBackRequestLeaderboard_New(unsigned numColumns, unsigned maxRows);
    void CallBackRequestLeaderboard_SetColumnName(unsigned index, const HStr& title);
    void CallBackSetRowScore(int rank, const HStr& playerId, const HStr& nick, bool isFriend, long long value,
                             const HStr& formattedValue, vyn::TDateTime date);
    void CallBackSetLocalPlayerScore(int rank, const HStr& playerId, const HStr& nick, bool isFriend, long long value,
                                     const HStr& formattedValue, vyn::TDateTime date);
    void CallBackAddCategory(const HStr& id, const HStr& title);
    void CallBackRequestLeaderboard_Ok() { FinishLeaderboard(true); }
    void CallBackRequestLeaderboard_Error() { FinishLeaderboard(false); }
    void CallBackReportScore_Ok() { FinishReport(true); }
    void CallBackReportScore_Error() { FinishReport(false); }
    void CallBackRequestConfigParams_Ok() { FinishCategories(true); }
    void CallBackRequestConfigParams_Error() { FinishCategories(false); }

private:
    void FinishLeaderboard(bool ok);
    void FinishReport(bool ok);
    void FinishCategories(bool ok);
    CLeaderboardMgr_GCenter* Manager() const;

    res::EditResRef mCategories;
    res::EditRes mResult;
    res::EditResRef mRoot;
    res::EditResRef mRows;
    res::EditResRef mMyPlayerScore;
    int mMaxRows = 0;
    int mNumColumns = 0;
    dtl::vector<HStr> mColumnTexts;
};

class CLeaderboardMgr_GCenter : public ILeaderboardMgr, public CCommunityService {
public:
    using HStr = com::HStr;
    enum eProcess : int {
        eProcess_None = -1,
        eProcess_RequestConfigParams = 0,
        eProcess_RequestLeaderboard = 1,
        eProcess_ReportScore = 2
    };

    ~CLeaderboardMgr_GCenter() override;
    bool Init(CSystem_GCenter* system);
    void End() override;
    dtl::vector<comLeaderboardCategory>& GetCategories() override { return mCategoryList; }
    dtl::vector<comLeaderboardRange>& GetRanges() override { return mRangeList; }
    dtl::vector<comLeaderboardTimeScope>& GetTimeScopes() override { return mTimeScopeList; }
    dtl::vector<comLeaderboardPlayerScope>& GetPlayerScopes() override { return mPlayerScopeList; }
    // The first entry of that id, or an unbound handle.
    comLeaderboardCategory GetCategory(const HStr& id) override { return FindSelector(mCategoryList, id); }
    comLeaderboardRange GetRange(const HStr& id) override { return FindSelector(mRangeList, id); }
    comLeaderboardTimeScope GetTimeScope(const HStr& id) override { return FindSelector(mTimeScopeList, id); }
    comLeaderboardPlayerScope GetPlayerScope(const HStr& id) override { return FindSelector(mPlayerScopeList, id); }
    bool IsBusy() const override { return mProcess.IsBusy(); }
    comQuery CreateQuery(const HStr& type, const res::CRes* params,
                         const IQueryExec::TResultDelegate& onResult) override;
    void NotifySystemIsConnected() override {}
    void NotifySystemIsDisconnected() override {}

    IQueryExec* CreateQueryExec_Leaderboard_GCenter(IQueryExecContext* context);
    void QueryResults(const comQuery& query);
    void CallBackAddCategory(const HStr& id, const HStr& text);
    bool LoadRanges();
    bool LoadTimeScopes();
    bool LoadPlayerScopes();
    vynTask::EState UpdateTask(int, vynTask, dtl::any_ptr&) { return vynTask::eRunning; }

private:
    HStr MyPlayerId() const;
    comQuery Take(int process, const HStr& type, const res::CRes* params, const IQueryExec::TResultDelegate& onResult);
    comQuery TakeWithError(int process, const HStr& type, const res::CRes* params, const HStr& text,
                           const IQueryExec::TResultDelegate& onResult);

    comQueryMgr mComQueryMgr;
    CQueryExecContext_Leaderboard_GCenter mContext;
    CSystem_GCenter* mSystem = nullptr;
    CUniqueProcess mProcess;
    dtl::vector<comLeaderboardCategory> mCategoryList;
    dtl::vector<comLeaderboardRange> mRangeList;
    dtl::vector<comLeaderboardTimeScope> mTimeScopeList;
    dtl::vector<comLeaderboardPlayerScope> mPlayerScopeList;
    vynTaskQueue mTaskQueue;
    vynTask mTask;
};

} // namespace qor::com
