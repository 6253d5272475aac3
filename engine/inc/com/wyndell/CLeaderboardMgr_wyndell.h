#pragma once
// The own back end's leaderboard manager: "RequestConfigParams" (the
// categories, from the server), "RequestLeaderboard" (one page) and
// "ReportScore", carried by the message "MsgQueryLeaderboard". Requests are
// checked against the selectors it knows and sent with the local player's
// id. The range, the three time scopes and the player scope are fixed here
// and listed once "RequestConfigParams" was accepted; the categories come
// from its answer. The pages themselves are read by the caller.

#include "com/ILeaderboardMgr.h"
#include "com/wyndell/CQueryExec_wyndell.h"

namespace qor::com {

class CSystem_wyndell;

// The four selectors: an id and a display text.
template <class I> class CLeaderboardSelector_wyndell : public I {
public:
    ~CLeaderboardSelector_wyndell() override { End(); }
    void End() override
    {
        if (this->mInit) I::End();
    }
    HStr Text() const override { return mText; }
    HStr Id() const override { return mId; }
    bool HasId(const HStr& id) const override { return mId == id; }
    // Ends, clears, then keeps the id and the text; the base's result.
    bool Init(const HStr& id, const HStr& text)
    {
        End();
        Clear();
        const bool ok = I::Init();
        if (mText != text) mText = text;
        if (mId != id) mId = id;
        if (!ok) End();
        return ok;
    }
    void Clear()
    {
        mText = HStr();
        mId = HStr();
    }

private:
    HStr mText;
    HStr mId;
};

using CLeaderboardCategory_wyndell = CLeaderboardSelector_wyndell<ILeaderboardCategory>;
using CLeaderboardTimeScope_wyndell = CLeaderboardSelector_wyndell<ILeaderboardTimeScope>;
using CLeaderboardPlayerScope_wyndell = CLeaderboardSelector_wyndell<ILeaderboardPlayerScope>;

class CLeaderboardRange_wyndell : public CLeaderboardSelector_wyndell<ILeaderboardRange> {
public:
    // The ranks are accepted and not kept.
    bool Init(const HStr& id, const HStr& text, int, int) { return CLeaderboardSelector_wyndell::Init(id, text); }
};

class CLeaderboardMgr_wyndell : public ILeaderboardMgr, public CCommunityService {
public:
    enum EKind : int { eRequestConfigParams = 0, eRequestLeaderboard = 1, eReportScore = 2 };

    ~CLeaderboardMgr_wyndell() override;
    // Ends, starts the base and the query manager; true.
    bool Init(CSystem_wyndell* system);
    // Drops the request in flight, leaves the system and ends the base; the
    // lists stay until destruction.
    void End() override;

    dtl::vector<comLeaderboardCategory>& GetCategories() override { return mCategories; }
    dtl::vector<comLeaderboardRange>& GetRanges() override { return mRanges; }
    dtl::vector<comLeaderboardTimeScope>& GetTimeScopes() override { return mTimeScopes; }
    dtl::vector<comLeaderboardPlayerScope>& GetPlayerScopes() override { return mPlayerScopes; }
    comLeaderboardCategory GetCategory(const HStr& id) override { return FindSelector(mCategories, id); }
    comLeaderboardRange GetRange(const HStr& id) override { return FindSelector(mRanges, id); }
    comLeaderboardTimeScope GetTimeScope(const HStr& id) override { return FindSelector(mTimeScopes, id); }
    comLeaderboardPlayerScope GetPlayerScope(const HStr& id) override { return FindSelector(mPlayerScopes, id); }

    // Starts one of the three requests (see the file comment); a request
    // whose selectors or player are unknown fails with a generic error that
    // names what is missing, passing through the slot like a sent one.
    comQuery CreateQuery(const HStr& type, const res::CRes* params,
                         const IQueryExec::TResultDelegate& callback) override;
    // Registers "MsgQueryLeaderboard" on the system's connection.
    void NotifySystemIsConnected() override;
    void NotifySystemIsDisconnected() override { mContext.Disconnect(); }
    bool IsBusy() const override { return mRequests.IsBusy(); }

    void QueryResults(const comQuery& query);
    const CQueryExecContext_wyndell& Context() const { return mContext; }
    comQueryMgr& Manager() { return mRequests.Manager(); }

private:
    void AddFixedSelectors();

    CServiceRequests mRequests;
    CQueryExecContext_wyndell mContext;
    CSystem_wyndell* mSystem = nullptr; // not owned
    dtl::vector<comLeaderboardCategory> mCategories;
    dtl::vector<comLeaderboardRange> mRanges;
    dtl::vector<comLeaderboardTimeScope> mTimeScopes;
    dtl::vector<comLeaderboardPlayerScope> mPlayerScopes;
};

} // namespace qor::com
