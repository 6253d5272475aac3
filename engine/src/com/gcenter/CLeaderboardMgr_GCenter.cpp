// The leaderboard manager of the game-service system
// (com/gcenter/CLeaderboard_GCenter.h).
#include "com/ComParams.h"
#include "com/gcenter/CLeaderboard_GCenter.h"
#include "com/gcenter/CSystem_GCenter.h"
#include "res/CResLock.h"
#include "vyn/mem/memory.h"

namespace qor::com {

// Runs the leaderboard queries of the game service one at a time and keeps the lists of
// categories, ranges, time scopes and player scopes that they choose from. RequestConfigParams has
// to come first: it fills three lists from fixed tables at once, and the categories when its
// answer arrives. RequestLeaderboard and ReportScore are then checked against these lists before
// mProcess starts them. QueryResults receives the answers and finishes the process.
CLeaderboardMgr_GCenter::~CLeaderboardMgr_GCenter()
{
    CLeaderboardMgr_GCenter::End();
    // End keeps the lists, so they are emptied here.
    mPlayerScopeList.clear();
    mTimeScopeList.clear();
    mRangeList.clear();
    mCategoryList.clear();
}

bool CLeaderboardMgr_GCenter::Init(CSystem_GCenter* system)
{
    // Removes the task of an earlier start before a new one is added. The base Init that follows
    // sets mInit, without which End would do nothing.
    End();
    (void)ILeaderboardMgr::Init();
    mSystem = system;
    AddManagerTask("CLeaderboardMgr_GCenter", dtl::bind_method<&CLeaderboardMgr_GCenter::UpdateTask>(this), &mTaskQueue,
                   &mTask);
    // Registered by address for all three types, so the context must stay in place while the query
    // manager can create execs.
    mContext.mLeaderboardMgr = this;
    mComQueryMgr = comQueryMgr(dtl::NewRefCounted<CQueryMgr>());
    if (mComQueryMgr.Get()) (void)mComQueryMgr.Get()->Init();
    const auto factory = dtl::bind_method<&CLeaderboardMgr_GCenter::CreateQueryExec_Leaderboard_GCenter>(this);
    // CreateQuery and QueryResults compare against the same names, so a new type has to be added
    // in all three places.
    for (const char* type : {"RequestConfigParams", "RequestLeaderboard", "ReportScore"})
        (void)mComQueryMgr.RegistryExec(factory, HStr(type), &mContext);
    mProcess.mQueryMgr = mComQueryMgr;
    return true;
}

void CLeaderboardMgr_GCenter::End()
{
    // Makes a second End harmless, since the task is already gone.
    if (!mInit) return;
    RemoveManagerTask(&mTaskQueue, &mTask);
    ILeaderboardMgr::End();
}

IQueryExec* CLeaderboardMgr_GCenter::CreateQueryExec_Leaderboard_GCenter(IQueryExecContext* context)
{
    auto* exec = vyn::mem::New<CQueryExec_Leaderboard_GCenter>();
    // Null is returned when there is no memory; otherwise the exec goes back whether or not its
    // Init succeeded.
    if (exec) (void)exec->Init(context);
    return exec;
}

void CLeaderboardMgr_GCenter::CallBackAddCategory(const HStr& id, const HStr& text)
{
    auto* entry = dtl::NewRefCounted<CLeaderboardCategory_GCenter>();
    // Without memory the category is left out, and queries that name it are refused later as
    // unknown.
    if (!entry) return;
    (void)entry->Init(id, text);
    (void)mCategoryList.push_back(comLeaderboardCategory(entry));
}

bool CLeaderboardMgr_GCenter::LoadRanges()
{
    // A filled list is kept, so calling this again adds no duplicates. CreateQuery clears the list
    // first when it wants it rebuilt.
    if (mRangeList.size() > 0) return true;
    auto* range = dtl::NewRefCounted<CLeaderboardRange_GCenter>();
    // Reports true here as well; a missing range shows up later, when GetRange finds nothing.
    if (!range) return true;
    (void)range->Init(HStr("Range_1_100"), HStr("1-100"), 1, 100);
    (void)mRangeList.push_back(comLeaderboardRange(range));
    return true;
}

bool CLeaderboardMgr_GCenter::LoadTimeScopes()
{
    if (mTimeScopeList.size() > 0) return true;
    // Rows are added in this order. The ids are what RequestLeaderboard looks up, so changing one
    // breaks callers that send the old id.
    const struct {
        const char* mId;
        const char* mText;
        int mValue;
    } rows[] = {{"TimeScope_AllTime", "All Time", 2}, {"TimeScope_Week", "Week", 1}, {"TimeScope_Today", "Today", 0}};
    for (const auto& row : rows) {
        auto* scope = dtl::NewRefCounted<CLeaderboardTimeScope_GCenter>();
        // Leaves out this scope but still tries the others.
        if (!scope) continue;
        (void)scope->Init(HStr(row.mId), HStr(row.mText), row.mValue);
        (void)mTimeScopeList.push_back(comLeaderboardTimeScope(scope));
    }
    return true;
}

bool CLeaderboardMgr_GCenter::LoadPlayerScopes()
{
    // Same rule as for the other fixed lists: filled once, then left until cleared.
    if (mPlayerScopeList.size() > 0) return true;
    const struct {
        const char* mId;
        const char* mText;
        int mValue;
    } rows[] = {{"PlayerScope_Global", "Global", 0}, {"PlayerScope_Friend_Only", "Friend Only", 1}};
    for (const auto& row : rows) {
        auto* scope = dtl::NewRefCounted<CLeaderboardPlayerScope_GCenter>();
        if (!scope) continue;
        (void)scope->Init(HStr(row.mId), HStr(row.mText), row.mValue);
        (void)mPlayerScopeList.push_back(comLeaderboardPlayerScope(scope));
    }
    return true;
}

// An empty id stands for no system, and ReportScore is refused on it.
HStr CLeaderboardMgr_GCenter::MyPlayerId() const { return mSystem ? mSystem->MyPlayerId() : HStr(); }

comQuery CLeaderboardMgr_GCenter::Take(int process, const HStr& type, const res::CRes* params,
                                       const IQueryExec::TResultDelegate& onResult)
{
    // QueryResults does the manager's part when the answer comes, and onResult does the caller's.
    return mProcess.Start(process, type, params, dtl::bind_method<&CLeaderboardMgr_GCenter::QueryResults>(this),
                          onResult);
}

comQuery CLeaderboardMgr_GCenter::TakeWithError(int process, const HStr& type, const res::CRes* params,
                                                const HStr& text, const IQueryExec::TResultDelegate& onResult)
{
    // Started as a process like a real query, with the error text in place of a request.
    return mProcess.StartError(process, type, params, text,
                               dtl::bind_method<&CLeaderboardMgr_GCenter::QueryResults>(this), onResult);
}

comQuery CLeaderboardMgr_GCenter::CreateQuery(const HStr& type, const res::CRes* params,
                                              const IQueryExec::TResultDelegate& onResult)
{
    comQuery result;
    // While a process is running, a new request gets an error query and the running one is left
    // alone.
    if (mProcess.IsBusy()) {
        result = mComQueryMgr.CreateQueryGenericReturnError(
            type, params, HStr(),
            CreateStrId("CLeaderboardMgr_GCenter: no puedo hacer %s porque esta ocupado haciendo otra cosa",
                        type.c_str()),
            onResult);
    } else if (type == HStr("RequestConfigParams")) {
        // This query takes no parameters, so those of the caller are not passed on.
        const res::CUnmanagedRes empty;
        result = Take(eProcess_RequestConfigParams, type, &empty, onResult);
        // Done only after a successful start, so a request that could not start keeps the old
        // lists. The lists have to be empty here: the Load functions skip a filled list, and
        // QueryResults would append the categories a second time.
        if (result.IsOk()) {
            mCategoryList.clear();
            mRangeList.clear();
            mTimeScopeList.clear();
            mPlayerScopeList.clear();
            (void)LoadRanges();
            (void)LoadTimeScopes();
            (void)LoadPlayerScopes();
        }
    } else if (type == HStr("ReportScore")) {
        const HStr playerId = MyPlayerId();
        if (playerId.IsEmpty()) {
            result = TakeWithError(
                eProcess_ReportScore, type, params,
                HStr("CLeaderboardMgr_GCenter: No puedo grabar ReportScore porque no tengo PlayerId"), onResult);
        } else {
            // The caller's player id is read into ignored and replaced by the current player's in
            // the rewritten parameters.
            HStr ignored;
            HStr category;
            dtl::vector<long long> values;
            LoadReportScoreParams(res::CResLock(params), &ignored, &category, &values);
            // Categories arrive with the answer to RequestConfigParams, so until then every score
            // is refused here.
            if (!GetCategory(category).IsOk()) {
                result = TakeWithError(
                    eProcess_ReportScore, type, params,
                    CreateStrId("CLeaderboardMgr_GCenter: No puedo grabar ReportScore %s, no existe", category.c_str()),
                    onResult);
            } else {
                res::CUnmanagedRes rewritten;
                CreateReportScoreParams(&rewritten, playerId, category, &values);
                result = Take(eProcess_ReportScore, type, &rewritten, onResult);
            }
        }
    } else if (type == HStr("RequestLeaderboard")) {
        HStr ignored;
        // The order is category, range, time scope, player scope. The found and kMissing tables
        // below use the same positions, so all three must be changed together.
        HStr ids[4];
        LoadRequestLeaderboardParams(res::CResLock(params), &ignored, &ids[0], &ids[1], &ids[2], &ids[3]);
        const bool found[4] = {GetCategory(ids[0]).IsOk(), GetRange(ids[1]).IsOk(), GetTimeScope(ids[2]).IsOk(),
                               GetPlayerScope(ids[3]).IsOk()};
        static const char* const kMissing[4] = {
            "CLeaderboardMgr_GCenter: No puedo leer RequestLeaderboard la Categoria %s, no existe",
            "CLeaderboardMgr_GCenter: No puedo leer RequestLeaderboard el Rango %s, no existe",
            "CLeaderboardMgr_GCenter: No puedo leer RequestLeaderboard el TimeScope %s, no existe",
            "CLeaderboardMgr_GCenter: No puedo leer RequestLeaderboard el Player Scope %s, no existe",
        };
        // Finds the first id that is unknown. If the category exists but the range and time scope
        // do not, missing becomes 1 and the error names the range.
        int missing = -1;
        for (int i = 0; i < 4 && missing < 0; ++i)
            if (!found[i]) missing = i;
        if (missing >= 0) {
            // Each text in kMissing has one %s, filled with the id that was not found.
            result = TakeWithError(eProcess_RequestLeaderboard, type, params,
                                   CreateStrId(kMissing[missing], ids[missing].c_str()), onResult);
        } else {
            res::CUnmanagedRes rewritten;
            // The ids are passed on as they came; only the player id is replaced.
            CreateRequestLeaderboardParams(&rewritten, MyPlayerId(), ids[0], ids[1], ids[2], ids[3]);
            result = Take(eProcess_RequestLeaderboard, type, &rewritten, onResult);
        }
    } else {
        result = mComQueryMgr.CreateQueryGenericReturnError(
            type, params, HStr(),
            CreateStrId("CLeaderboardMgr_GCenter: No tiene registrada una query del tipo %s", type.c_str()), onResult);
    }
    // Covers an empty handle from any branch, such as a start that failed, by trying once more to
    // return an error query.
    if (!result.IsOk()) {
        result = mComQueryMgr.CreateQueryGenericReturnError(
            type, params, HStr(),
            CreateStrId("CLeaderboardMgr_GCenter: Error desconocido no puedo crear la query del tipo %s", type.c_str()),
            onResult);
    }
    return result;
}

void CLeaderboardMgr_GCenter::QueryResults(const comQuery& query)
{
    const HStr type = query.Type();
    if (type == HStr("RequestConfigParams")) {
        // The index is tested first because Current needs a running process. Categories are taken
        // only while the configuration request is the current one.
        if (mProcess.mActualProcess >= 0 && mProcess.Current().mActualProcess == eProcess_RequestConfigParams) {
            bool ok = false;
            unsigned count = 0;
            res::CResLock list;
            LoadCategoriesResponse(res::CResLock(query.Result()), &ok, &count, &list);
            // After a failed or empty answer no category is added, but Finish is still called
            // below.
            if (ok && count > 0) {
                // Stops at the smaller of the announced count and the real length: a count of 10
                // with 4 entries reads 4.
                for (unsigned i = 0; i < count && i < list.GetCount(); ++i) {
                    HStr id;
                    HStr text;
                    LoadCategory(list.ArrayVal(i), &id, &text);
                    CallBackAddCategory(id, text);
                }
            }
        }
        (void)mProcess.Finish(eProcess_RequestConfigParams);
    } else if (type == HStr("RequestLeaderboard")) {
        (void)mProcess.Finish(eProcess_RequestLeaderboard);
    } else if (type == HStr("ReportScore")) {
        (void)mProcess.Finish(eProcess_ReportScore);
    }
}

} // namespace qor::com
