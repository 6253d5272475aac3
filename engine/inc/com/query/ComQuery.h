#pragma once
// A community request: its type, the caller's parameters (a copy, or the
// data itself when the caller hands them over), the result an executor sets
// with the wall-clock date it was set, and whether it finished. Made only by
// a query manager (com/query/QueryMgr.h); callers hold it through
// `qor::comQuery`.
//
//   qor::comQuery q = manager.CreateQuery(gid_Login, &params, onResult);
//   if (!q.IsOk()) ...            // no executor serves the type; no delegate call follows
//   // later, in onResult(q): q.IsFinished(), q.Result(), q.DateTime()

#include <utility>

#include "dtl/refcount.h"
#include "res/CUnmanagedRes.h"
#include "vyn/strings/HashString.h"
#include "vyn/time/TDateTime.h"

namespace qor::res {
class EditRes;
} // namespace qor::res

namespace qor::com {

class CQueryMgr;

class CComQuery : public dtl::CRefCount {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    CComQuery() = default;
    ~CComQuery() override;

    // Ends first, then sets type, a copy of params (none when null), id and
    // the manager that runs it. The manager is a plain link: the manager
    // clears it when the request finishes or when the manager goes, so a
    // request never keeps its manager alive.
    bool Init(int id, const HStr& type, const res::CRes* params, CQueryMgr* manager);
    // The parameters become `params`' data, taken instead of copied: for a
    // request made with none by a creator that is done with its own.
    void TakeParams(res::CUnmanagedRes&& params) { mParams = std::move(params); }
    virtual void End();
    // Resets type, finished and offline.
    void Clear();

    // Copies the answer and dates it with the wall clock.
    void SetResult(const res::CRes& result);
    // The same, taking the answer's data instead of copying it.
    void SetResult(res::CUnmanagedRes&& result);
    // Binarizes the answer and stores it as above; nothing changes when the
    // tree cannot be binarized.
    void SetResult(const res::EditRes& result);
    // For a result served from a cache: the date it was stored with, and
    // the offline flag.
    void SetDateTime(vyn::TDateTime date) { mDate = date; }
    void SetOffLine(bool offline) { mOffline = offline; }

    const HStr& Type() const { return mType; }
    const res::CUnmanagedRes& Param() const { return mParams; }
    const res::CUnmanagedRes& Result() const { return mResult; }
    // Hands the result over, leaving this request without one: for the
    // last reader of a finished request, which would otherwise copy it.
    res::CUnmanagedRes TakeResult() { return std::move(mResult); }
    vyn::TDateTime DateTime() const { return mDate; }
    bool IsFinished() const { return mFinished; }
    bool IsOffLine() const { return mOffline; }
    int Id() const { return mId; }
    CQueryMgr* Manager() const { return mManager; }

    // Used by the manager: marks the request finished and unlinks it.
    void Finish();
    void Unlink() { mManager = nullptr; }

private:
    HStr mType;
    res::CUnmanagedRes mParams;
    res::CUnmanagedRes mResult;
    vyn::TDateTime mDate = vyn::TDateTime::MIN_DATE;
    bool mFinished = false;
    int mId = 0;
    bool mOffline = false;
    CQueryMgr* mManager = nullptr;
    bool mInit = false;
};

} // namespace qor::com

namespace qor {

// Handle on a request. Every read through an unbound handle gives the
// neutral value (null, false, the empty name, MIN_DATE) and calls nothing.
class comQuery {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    comQuery() = default;
    explicit comQuery(com::CComQuery* query) : mQuery(query) {}

    bool IsOk() const { return bool(mQuery); }
    bool operator==(const comQuery& other) const { return mQuery.get() == other.mQuery.get(); }
    bool operator!=(const comQuery& other) const { return !(*this == other); }

    // The parameters and the result; null when unbound.
    const res::CRes* Param() const { return mQuery ? &mQuery->Param() : nullptr; }
    const res::CRes* Result() const { return mQuery ? &mQuery->Result() : nullptr; }
    bool IsFinished() const { return mQuery && mQuery->IsFinished(); }
    vyn::TDateTime DateTime() const { return mQuery ? mQuery->DateTime() : vyn::TDateTime::MIN_DATE; }
    bool ResultIsOffLine() const { return mQuery && mQuery->IsOffLine(); }
    HStr Type() const { return mQuery ? mQuery->Type() : HStr(); }
    int Id() const { return mQuery ? mQuery->Id() : -1; }
    // Asks the manager that still runs the request to cancel it with the
    // reason; nothing for a finished or unbound request.
    void Cancel(const HStr& reason) const;
    // The manager that still runs the request calls no delegate for it.
    void ForgetDelegate() const;
    // Asks the manager that still runs the request to update it once now,
    // and to hand it on if that finishes it, instead of waiting for its next
    // pass: for a caller ready for its delegate to run inside this call.
    void StartNow() const;
    void End() { mQuery.reset(); }

    com::CComQuery* Get() const { return mQuery.get(); }

private:
    dtl::CRefPtr<com::CComQuery> mQuery;
};

} // namespace qor
