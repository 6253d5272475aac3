// The own back end's leaderboard manager (com/wyndell/CLeaderboardMgr_wyndell.h).
#include "com/wyndell/CLeaderboardMgr_wyndell.h"

#include <utility>

#include "com/ComParams.h"
#include "com/wyndell/CSystem_wyndell.h"
#include "com/wyndell/wyndellGID.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"

namespace qor::com {

namespace {

// Sends leaderboard requests to the own back end one at a time and keeps the selectors a caller
// can choose from. Init registers three request types with one shared context,
// NotifySystemIsConnected binds that context to the connection, and CreateQuery checks the
// parameters before a request takes the single slot. QueryResults reads the answer first and then
// lets the slot call the caller back. Starting a configuration request empties the four selector
// lists and puts the fixed range, time and player scopes back at once, while the categories come
// only with its answer.
template <class T, class H, class... Extra>
void AddSelector(dtl::vector<H>& list, const char* id, const char* text, Extra... extra)
{
    T* item = dtl::NewRefCounted<T>();
    if (!item) return;
    const H handle(item);
    (void)item->Init(HStr(id), HStr(text), extra...);
    (void)list.push_back(handle);
}

} // namespace

CLeaderboardMgr_wyndell::~CLeaderboardMgr_wyndell() { End(); }

bool CLeaderboardMgr_wyndell::Init(CSystem_wyndell* system)
{
    // Makes a second Init possible: the old slot, context and system are let go before new ones
    // are set.
    End();
    const bool base = ILeaderboardMgr::Init();
    mSystem = system;
    if (!mRequests.Init("CLeaderboardMgr_wyndell")) {
        End();
        return false;
    }
    // One factory and one context serve all three types. The context has no connection yet, so its
    // address is registered and NotifySystemIsConnected fills it in later.
    const CQueryMgr::TFactory factory = CQueryExec_wyndell::Factory();
    (void)mRequests.Manager().RegistryExec(factory, wyn::gid_RequestConfigParams, &mContext);
    (void)mRequests.Manager().RegistryExec(factory, wyn::gid_RequestLeaderboard, &mContext);
    (void)mRequests.Manager().RegistryExec(factory, wyn::gid_ReportScore, &mContext);
    if (!base) End();
    return true;
}

void CLeaderboardMgr_wyndell::End()
{
    // Ended with its system (or before a new start): the request in flight
    // and its caller, who may be gone, are dropped, and no request runs.
    mRequests.End();
    mContext.Disconnect();
    mSystem = nullptr;
    if (mInit) ILeaderboardMgr::End();
}

void CLeaderboardMgr_wyndell::NotifySystemIsConnected()
{
    // A message descriptor is made on one particular connection, so the context is bound anew
    // whenever the system connects.
    if (mSystem) mContext.Connect(mSystem->Connection(), gid_MsgQueryLeaderboard);
}

// Fills only the lists that are empty, so calling it again adds no duplicates.
void CLeaderboardMgr_wyndell::AddFixedSelectors()
{
    if (mRanges.empty()) AddSelector<CLeaderboardRange_wyndell>(mRanges, "Range_1_100", "1-100", 1, 100);
    if (mTimeScopes.empty()) {
        AddSelector<CLeaderboardTimeScope_wyndell>(mTimeScopes, "TimeScope_AllTime", "All Time");
        AddSelector<CLeaderboardTimeScope_wyndell>(mTimeScopes, "TimeScope_Week", "Week");
        AddSelector<CLeaderboardTimeScope_wyndell>(mTimeScopes, "TimeScope_Today", "Today");
    }
    if (mPlayerScopes.empty())
        AddSelector<CLeaderboardPlayerScope_wyndell>(mPlayerScopes, "PlayerScope_Global", "Global");
}

// Being busy is tested first because the slot holds one request; that refusal goes straight to the
// callback and leaves the slot alone. A rejected parameter goes through Fail instead, which takes
// the slot, so the caller hears of it through QueryResults like any other answer.
comQuery CLeaderboardMgr_wyndell::CreateQuery(const HStr& type, const res::CRes* params,
                                              const IQueryExec::TResultDelegate& callback)
{
    if (mRequests.IsBusy()) return mRequests.Busy(type, params, callback);
    const IQueryExec::TResultDelegate done(this, &CLeaderboardMgr_wyndell::QueryResults);
    const res::CResLock read(params);

    if (type == wyn::gid_RequestConfigParams) {
        // The caller's parameters are not sent: the request has none.
        const res::CUnmanagedRes none;
        const comQuery query = mRequests.Start(eRequestConfigParams, type, &none, callback, done);
        // Start can also return an error query that never took the slot. Comparing with the slot
        // makes sure the lists are emptied only when a request that will fill them again is under
        // way.
        if (mRequests.Slot().mQuery == query && query.IsOk()) {
            mCategories.clear();
            mRanges.clear();
            mTimeScopes.clear();
            mPlayerScopes.clear();
            AddFixedSelectors();
        }
        return query;
    }

    if (type == wyn::gid_ReportScore) {
        // The player sent is the one the system knows, not one named by the caller's parameters,
        // and without it no score leaves.
        const HStr playerId = mSystem ? mSystem->MyPlayerId() : HStr();
        if (playerId.IsEmpty())
            return mRequests.Fail(eReportScore, type, params,
                                  HStr("CLeaderboardMgr_wyndell: No puedo grabar ReportScore porque no tengo PlayerId"),
                                  callback, done);
        HStr category;
        dtl::vector<long long> values;
        LoadReportScoreParams(read, nullptr, &category, &values);
        if (!GetCategory(category).IsOk())
            return mRequests.Fail(
                eReportScore, type, params,
                CreateStrId("CLeaderboardMgr_wyndell: No puedo grabar ReportScore %s, no existe", category.c_str()),
                callback, done);
        res::CUnmanagedRes sent;
        CreateReportScoreParams(&sent, playerId, category, &values);
        return mRequests.Start(eReportScore, type, std::move(sent), callback, done);
    }

    if (type == wyn::gid_RequestLeaderboard) {
        HStr category, range, timeScope, playerScope;
        LoadRequestLeaderboardParams(read, nullptr, &category, &range, &timeScope, &playerScope);
        // The first selector that fails decides the message: with both an unknown category and an
        // unknown range, only the category is reported.
        const char* missing = nullptr;
        const HStr* id = nullptr;
        if (!GetCategory(category).IsOk()) {
            missing = "CLeaderboardMgr_wyndell: No puedo leer RequestLeaderboard la categoria %s, no existe";
            id = &category;
        } else if (!GetRange(range).IsOk()) {
            missing = "CLeaderboardMgr_wyndell: No puedo leer RequestLeaderboard el Rango %s, no existe";
            id = &range;
        } else if (!GetTimeScope(timeScope).IsOk()) {
            missing = "CLeaderboardMgr_wyndell: No puedo leer RequestLeaderboard el TimeScope %s, no existe";
            id = &timeScope;
        } else if (!GetPlayerScope(playerScope).IsOk()) {
            missing = "CLeaderboardMgr_wyndell: No puedo leer RequestLeaderboard el Player Scope %s, no existe";
            id = &playerScope;
        }
        if (missing)
            return mRequests.Fail(eRequestLeaderboard, type, params, CreateStrId(missing, id->c_str()), callback, done);
        // Nobody logged in: the page is asked for without a player.
        const HStr playerId = mSystem ? mSystem->MyPlayerId() : HStr();
        res::CUnmanagedRes sent;
        CreateRequestLeaderboardParams(&sent, playerId, category, range, timeScope, playerScope);
        return mRequests.Start(eRequestLeaderboard, type, std::move(sent), callback, done);
    }

    return mRequests.NotRegistered(type, params, callback);
}

// The categories are stored before Complete runs, so the caller's callback already finds them in
// the list.
void CLeaderboardMgr_wyndell::QueryResults(const comQuery& query)
{
    // KindOf returns a position in this list, so the order must match the kinds used in
    // CreateQuery: gid_RequestLeaderboard is second and gives 1, which has to equal
    // eRequestLeaderboard.
    const int kind = CServiceRequests::KindOf(
        query.Type(), {&wyn::gid_RequestConfigParams, &wyn::gid_RequestLeaderboard, &wyn::gid_ReportScore});
    if (!mRequests.Holds(kind, query)) return;
    if (kind == eRequestConfigParams) {
        const res::CResLock result(query.Result());
        bool ok = false;
        unsigned count = 0;
        res::CResLock list;
        LoadCategoriesResponse(result, &ok, &count, &list);
        // A refused answer leaves ok false and the loop does not run, so the list stays empty as
        // the start of the request left it.
        for (unsigned i = 0; ok && i < count; ++i) {
            HStr id, text;
            LoadCategory(list.ArrayVal(i), &id, &text);
            CLeaderboardCategory_wyndell* category = dtl::NewRefCounted<CLeaderboardCategory_wyndell>();
            // Out of memory: the categories read so far stay and the request is still completed.
            if (!category) break;
            const comLeaderboardCategory handle(category);
            (void)category->Init(id, text);
            (void)mCategories.push_back(handle);
        }
    }
    (void)mRequests.Complete(kind, query);
}

} // namespace qor::com
