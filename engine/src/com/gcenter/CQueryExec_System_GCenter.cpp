// The executors of the game-service system's requests
// (com/gcenter/CQueryExec_System_GCenter.h).
#include "com/gcenter/CQueryExec_System_GCenter.h"

#include "com/gcenter/CSystem_GCenter.h"

namespace qor::com {

// Answers the system's own requests, either on the spot or by passing them to another service.
// Connect succeeds at its first Update. The sending executor makes a second query on its target,
// waits in state 1 and takes over that query's result in QueryResults; login uses the same Forward
// with the system's session as target.
CQueryExec_SystemConnect_GCenter::~CQueryExec_SystemConnect_GCenter() { IQueryExec::End(); }

bool CQueryExec_SystemConnect_GCenter::Init(const IQueryExecContext* context)
{
    // Ends an earlier use first, so the same executor can be initialised again; Clear then puts it
    // back in state 0, the one in which Update answers.
    End();
    Clear();
    const bool ok = IQueryExec::Init(context);
    if (!ok) End();
    return ok;
}

void CQueryExec_SystemConnect_GCenter::Clear()
{
    mFinished = false;
    mState = 0;
}

void CQueryExec_SystemConnect_GCenter::Update()
{
    if (mState == 0) SetResultOkAndFinish();
}

void CQueryExec_SystemConnect_GCenter::SetResultOkAndFinish()
{
    SetGenericResultOk();
    mFinished = true;
}

void CQueryExec_SystemConnect_GCenter::SetResultErrorAndFinish(const HStr& code, const HStr& text)
{
    SetGenericResultError(code, text);
    mFinished = true;
}

CQueryExec_SystemDisconnect_GCenter::~CQueryExec_SystemDisconnect_GCenter() = default;

CQueryExec_SystemSendTo_GCenter::~CQueryExec_SystemSendTo_GCenter()
{
    // The forwarded request is not cancelled, but its answer must no longer
    // call this executor.
    mForwarded.ForgetDelegate();
    IQueryExec::End();
    mForwarded.End();
}

// Passes the parameters on unchanged. A null target and a query that could not be made both finish
// at once with INVALID_PROCESS, so the caller is not left waiting.
void CQueryExec_SystemSendTo_GCenter::Forward(CCommunityService* target, const HStr& type)
{
    if (!target) {
        SetResultErrorAndFinish(HStr("INVALID_PROCESS"), HStr());
        return;
    }
    mForwarded = target->CreateQuery(type, mQuery.Param(),
                                     dtl::bind_method<&CQueryExec_SystemSendTo_GCenter::QueryResults>(this));
    if (mForwarded.IsOk())
        mState = 1;
    else
        SetResultErrorAndFinish(HStr("INVALID_PROCESS"), HStr());
}

void CQueryExec_SystemSendTo_GCenter::Update()
{
    if (mState != 0 || mFinished) return;
    const auto* context = static_cast<const CQueryExecContext_SystemSendTo_GCenter*>(mContext);
    Forward(context ? context->mTarget : nullptr, mQuery.Type());
}

void CQueryExec_SystemSendTo_GCenter::QueryResults(const comQuery& query)
{
    // Accepts only the answer of the query made by Forward, and only once.
    if (mState != 1 || query != mForwarded || mFinished) return;
    if (mQuery.Get() && query.Result()) mQuery.Get()->SetResult(*query.Result());
    // Finished even if the forwarded query brought no result.
    mFinished = true;
}

void CQueryExec_SystemSendTo_GCenter::Cancel(const HStr& reason)
{
    if (mFinished) return;
    if (mForwarded.IsOk()) {
        // Not finished here: the forwarded query is cancelled, and its answer closes this one
        // through QueryResults.
        mForwarded.Cancel(reason);
        return;
    }
    SetCanceledResult(reason);
    mFinished = true;
}

CQueryExec_SystemLogin_GCenter::~CQueryExec_SystemLogin_GCenter() = default;

void CQueryExec_SystemLogin_GCenter::Update()
{
    if (mState != 0 || mFinished) return;
    const auto* context = static_cast<const CQueryExecContext_System_GCenter*>(mContext);
    CSystem_GCenter* system = context ? context->mSystem : nullptr;
    CCommunityService* session = nullptr;
    if (system && system->IsInitialised() && system->SessionImpl()) session = system->SessionImpl();
    // A system that is missing, not initialised or without a session leaves the target null, which
    // Forward answers with an error.
    Forward(session, HStr("login"));
}

} // namespace qor::com
