// A community request (com/query/ComQuery.h).
#include "com/query/ComQuery.h"

#include <utility>

#include "com/query/QueryMgr.h"
#include "res/EditRes.h"
#include "vyn/time/clock.h"

namespace qor::com {

// Holds the state of one request: its type and parameters, the result with its date, and the
// manager that runs it. The manager calls Init with itself, an executor sets the result, and
// Finish marks the end just before the delegate is called. The manager pointer doubles as the sign
// that a request is still under way, and the comQuery handles pass their calls on only while it is
// set.
CComQuery::~CComQuery() { End(); }

bool CComQuery::Init(int id, const HStr& type, const res::CRes* params, CQueryMgr* manager)
{
    End();
    Clear();
    mInit = true;
    mType = type;
    if (params) mParams = *params;
    mId = id;
    mManager = manager;
    return true;
}

void CComQuery::End()
{
    if (!mInit) return;
    mInit = false;
    mManager = nullptr;
}

void CComQuery::Clear()
{
    mType = HStr();
    mFinished = false;
    mOffline = false;
}

namespace {

vyn::TDateTime Now()
{
    vyn::TDateTime now;
    now.SetFromSeconds1900(vyn::time::GetUnivelsalTime());
    return now;
}

} // namespace

void CComQuery::SetResult(const res::CRes& result)
{
    mResult = result;
    mDate = Now();
}

void CComQuery::SetResult(res::CUnmanagedRes&& result)
{
    mResult = std::move(result);
    mDate = Now();
}

// If the resource cannot be turned into binary form, the earlier result and date stay.
void CComQuery::SetResult(const res::EditRes& result)
{
    res::CUnmanagedRes binary;
    if (result.Binarize(binary)) SetResult(binary);
}

void CComQuery::Finish()
{
    mFinished = true;
    mManager = nullptr;
}

} // namespace qor::com

namespace qor {

// Does nothing once the request has finished.
void comQuery::Cancel(const HStr& reason) const
{
    if (mQuery && mQuery->Manager()) mQuery->Manager()->CancelQuery(*this, reason);
}

void comQuery::StartNow() const
{
    if (mQuery && mQuery->Manager()) mQuery->Manager()->StartNow(*this);
}

void comQuery::ForgetDelegate() const
{
    if (mQuery && mQuery->Manager()) mQuery->Manager()->ForgetDelegate(*this);
}

} // namespace qor
