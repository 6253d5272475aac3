#pragma once
// The one-request-at-a-time slot stack of the game-service system and its
// managers: ten slots of which only the current one (index 0) is ever used;
// a slot is busy while its process code is not -1.

#include "com/query/QueryMgr.h"

namespace qor::com {

struct CUniqueProcess {
    using HStr = IQueryExec::HStr;
    using TDelegate = IQueryExec::TResultDelegate;

    struct TProcess {
        int mLastProcessExecuted = -1;
        int mActualProcess = -1;
        int mActualSubProcess = -1;
        comQuery mcomQuery;
        TDelegate mResultDelegate;
    };
    static constexpr int kSlots = 10;

    TProcess mListProcess[kSlots];
    int mActualProcess = 0;
    comQueryMgr mQueryMgr;

    bool IsBusy() const { return mActualProcess >= 0 && mListProcess[mActualProcess].mActualProcess != -1; }
    TProcess& Current() { return mListProcess[mActualProcess]; }
    // Marks the current slot with the process and creates the request
    // through the stack's query manager. An unbound result frees the slot
    // again: nothing will ever answer it.
    comQuery Start(int process, const HStr& type, const res::CRes* params, const TDelegate& completion,
                   const TDelegate& onResult)
    {
        return Take(process, mQueryMgr.CreateQuery(type, params, completion), onResult);
    }
    // The same for a refusal that takes the slot: a generic error (empty
    // code, `text`) answered through `completion` like any request.
    comQuery StartError(int process, const HStr& type, const res::CRes* params, const HStr& text,
                        const TDelegate& completion, const TDelegate& onResult)
    {
        return Take(process, mQueryMgr.CreateQueryGenericReturnError(type, params, HStr(), text, completion), onResult);
    }
    comQuery Take(int process, const comQuery& query, const TDelegate& onResult)
    {
        TProcess& slot = Current();
        slot.mActualProcess = process;
        slot.mActualSubProcess = 0;
        slot.mcomQuery = query;
        slot.mResultDelegate = onResult;
        if (!slot.mcomQuery.IsOk()) {
            slot.mActualProcess = -1;
            slot.mResultDelegate = TDelegate();
        }
        return slot.mcomQuery;
    }
    // When the current slot runs `process`: frees it and calls the stored
    // delegate with the stored request. The delegate is taken out of the
    // slot before it runs, so a request it starts keeps its own delegate.
    bool Finish(int process)
    {
        if (mActualProcess < 0) return false;
        TProcess& slot = Current();
        if (slot.mActualProcess != process) return false;
        slot.mLastProcessExecuted = process;
        slot.mActualProcess = -1;
        TDelegate run = slot.mResultDelegate;
        slot.mResultDelegate = TDelegate();
        const comQuery query = slot.mcomQuery;
        if (!run.empty()) run(query);
        return true;
    }
};

} // namespace qor::com
