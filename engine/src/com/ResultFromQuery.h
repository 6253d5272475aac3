#pragma once
// Fills a result object (leaderboard, achievement progress) from a finished
// request: its parameters, its answer, whether the answer came from the
// offline cache, and the answer's date.

#include "com/query/ComQuery.h"
#include "res/CResLock.h"

namespace qor::com {

template <class R, class S> bool InitFromQuery(R& result, const comQuery& query, S& system)
{
    result.End();
    result.Clear();
    const res::CResLock params(query.Param());
    const res::CResLock answer(query.Result());
    const bool filled = result.Init(params, answer, query.ResultIsOffLine(), query.DateTime(), system);
    if (!filled) result.End();
    return filled;
}

} // namespace qor::com
