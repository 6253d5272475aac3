// Executors and the two fixed ones (com/query/QueryExec.h).
#include "com/query/QueryExec.h"

#include <utility>

#include "com/ComParams.h"
#include "com/query/QueryMgr.h"

namespace qor::com {

// Executors do the work behind a request: the manager attaches a query and a delegate, calls
// Update until the executor is finished, then runs the delegate and deletes the executor. The two
// fixed executors answer on their first Update and not while being made, so the caller already has
// its handle when the delegate runs. Results are written into the shared query, from which the
// delegate reads them.
IQueryExecContext::~IQueryExecContext() = default;

IQueryExec::~IQueryExec() = default;

void IQueryExec::End()
{
    if (!mInit) return;
    mInit = false;
    mDelegate = TResultDelegate();
    mQuery.End();
}

bool IQueryExec::Init(const IQueryExecContext* context)
{
    // End returns early on an executor that was not initialised, so the members are reset here as
    // well.
    End();
    mContext = nullptr;
    mQuery.End();
    mContext = context;
    mDelegate = TResultDelegate();
    mInit = true;
    return true;
}

void IQueryExec::ExecuteDelegate()
{
    if (!mDelegate.empty()) mDelegate(mQuery);
}

namespace {

void SetGenericResult(const comQuery& query, bool ok, const vyn::HashString<vyn::CHStrMgrNS>& code,
                      const vyn::HashString<vyn::CHStrMgrNS>& developerText)
{
    if (!query.IsOk()) return;
    res::CUnmanagedRes answer;
    CreateGenericResponse(&answer, ok, code, developerText);
    query.Get()->SetResult(std::move(answer));
}

} // namespace

void IQueryExec::SetGenericResultOk() { SetGenericResult(mQuery, true, HStr(), HStr()); }

void IQueryExec::SetGenericResultError(const HStr& code, const HStr& developerText)
{
    SetGenericResult(mQuery, false, code, developerText);
}

// The reason serves as the error code and also appears in the developer text.
void IQueryExec::SetCanceledResult(const HStr& reason)
{
    SetGenericResultError(reason, CreateStrId("Process canceled %s", reason.c_str()));
}

void IQueryExec::HandOn()
{
    CComQuery* query = mQuery.Get();
    CQueryMgr* manager = query ? query->Manager() : nullptr;
    if (!manager) return;
    // The hand-on may destroy this executor: the manager is held here.
    const dtl::CRefPtr<CQueryMgr> keep(manager);
    // Inside a running pass this returns at once, and that pass makes the delivery. Otherwise the
    // executor may be deleted here, so no member may be touched afterwards.
    manager->DeliverFinished();
}

void IQueryExec::Clear()
{
    mContext = nullptr;
    mQuery.End();
    mDelegate = TResultDelegate();
}

// Must follow Init, which drops both query and delegate. The manager also uses it with an empty
// delegate to silence a request.
void IQueryExec::Attach(const comQuery& query, const TResultDelegate& onResult)
{
    mQuery = query;
    mDelegate = onResult;
}

CQueryExec_ReturnOkAlways::~CQueryExec_ReturnOkAlways() { End(); }

bool CQueryExec_ReturnOkAlways::Init(const IQueryExecContext* context)
{
    End();
    mFinished = false;
    if (IQueryExec::Init(context)) return true;
    End();
    return false;
}

void CQueryExec_ReturnOkAlways::End() { IQueryExec::End(); }

void CQueryExec_ReturnOkAlways::Update()
{
    mFinished = true;
    SetGenericResultOk();
}

CQueryExec_ReturnErrorAlways::~CQueryExec_ReturnErrorAlways() { End(); }

bool CQueryExec_ReturnErrorAlways::Init(const HStr& code, const HStr& developerText)
{
    End();
    mFinished = false;
    mCode = code;
    mDeveloperText = developerText;
    if (IQueryExec::Init(nullptr)) return true;
    End();
    return false;
}

void CQueryExec_ReturnErrorAlways::End() { IQueryExec::End(); }

void CQueryExec_ReturnErrorAlways::Update()
{
    mFinished = true;
    SetGenericResultError(mCode, mDeveloperText);
}

} // namespace qor::com
