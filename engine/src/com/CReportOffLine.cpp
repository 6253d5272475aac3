// Offline reports and their resend (com/CReportOffLine.h).
#include "com/CReportOffLine.h"

#include <utility>

#include "com/ComParams.h"
#include "vyn/mem/memory.h"

namespace qor::com {

namespace {

vyn::StaticHashString<vyn::CHStrMgrNS> sReportOffLine("ReportOffLine");
vyn::StaticHashString<vyn::CHStrMgrNS> sReportPendings("ReportPendings");
// The reason Step passes to Cancel when the connection is lost while a request is pending.
vyn::StaticHashString<vyn::CHStrMgrNS> sCantConnect("CANT_NOT_CONNECT_COMM");

} // namespace

// ---------------------------------------------------------------- the store

CReportOffLine::~CReportOffLine()
{
    CReportOffLine::End();
    // Its executor goes with the manager, without a delegate call.
    mQueryMgr.End();
}

bool CReportOffLine::Init(const HStr& name, int index, const char* folder)
{
    return Init(name, index, folder, vynQueueManager::GetDefault());
}

bool CReportOffLine::Init(const HStr& name, int index, const char* folder, vynQueueManager& queues)
{
    // Allows a repeated Init. If the path cannot be set afterwards, the store is left
    // uninitialized.
    End();
    if (!mFile.SetPath(folder, "ROffLineV1_%s_%d.cfg", name, index)) return false;
    mInit = true;
    mName = name;
    mIndex = index;
    // The executor finds its store through this raw pointer, and the delegates bind the same
    // address, so the store must stay in place while they are in use.
    mContext.mStore = this;
    mQueryMgr = comQueryMgr(dtl::NewRefCounted<CQueryMgr>());
    if (!mQueryMgr.IsOk()) {
        End();
        return false;
    }
    (void)mQueryMgr.Get()->Init(queues);
    return mQueryMgr.RegistryExec(dtl::bind_method<&CReportOffLine::CreateQueryExec_ReportOffLine>(this),
                                  sReportOffLine, &mContext);
}

void CReportOffLine::End()
{
    if (!mInit) return;
    mSystem.End();
    ReleasePending();
    mInit = false;
}

// Empties the list of nodes and rewinds the cursor. The nodes refer into a document held
// elsewhere, so this has to run before that document is replaced or destroyed.
void CReportOffLine::ReleasePending()
{
    mPending.clear();
    mCursor = 0;
}

IQueryExec* CReportOffLine::CreateQueryExec_ReportOffLine(IQueryExecContext* context)
{
    auto* exec = vyn::mem::New<CQueryExec_ReportOffLine>();
    if (exec) (void)exec->Init(context);
    return exec;
}

comQuery CReportOffLine::CreateQuery(const HStr& type, const res::CRes* params, const TResultDelegate& onResult)
{
    // There is a single slot: while one resend is running, a second request gets an unbound query,
    // as does any other query type.
    if (!mInit || type != sReportOffLine || mSlotBusy) return comQuery();
    // The query reports to the store's own QueryResults, which frees the slot before passing the
    // result to the caller's delegate.
    const comQuery query = mQueryMgr.CreateQuery(type, params, dtl::bind_method<&CReportOffLine::QueryResults>(this));
    // A request that could not be made leaves the slot free for the next one.
    if (!query.IsOk()) return query;
    mSlotBusy = true;
    mSlotQuery = query;
    mSlotDelegate = onResult;
    mUser = mSystem.Session().GetMyUser();
    // The executor starts on a later pass and sees the reports read here.
    (void)LoadReportsFromDisk();
    return query;
}

void CReportOffLine::QueryResults(const comQuery& query)
{
    if (query.Type() != sReportOffLine || !mSlotBusy) return;
    // The slot is freed and its contents copied out before the delegate runs, so the delegate can
    // start another resend without its new slot being overwritten.
    mSlotBusy = false;
    const comQuery finished = mSlotQuery;
    const TResultDelegate onResult = mSlotDelegate;
    mSlotQuery.End();
    mSlotDelegate = TResultDelegate();
    if (!onResult.empty()) onResult(finished);
}

bool CReportOffLine::LoadReportsFromDisk()
{
    ReleasePending();
    res::CUnmanagedRes document;
    if (mFile.Load(document)) {
        // The pending nodes point into this document, so it is kept as a member instead of ending
        // with the local.
        mLoaded = std::move(document);
        const res::CResLock list = res::CResLock(&mLoaded).DictFind(sReportPendings);
        const unsigned count = ListCount(list);
        if (count) (void)mPending.reserve(count);
        for (unsigned i = 0; i < count; ++i)
            if (!mPending.push_back(list.ArrayVal(i))) break;
    }
    mCursor = 0;
    // With no nodes left pointing into it, the document can be dropped.
    if (mPending.empty()) mLoaded = res::CUnmanagedRes();
    return !mPending.empty();
}

// Rebuilds the whole file from mPending, so the list must hold every report worth keeping. A
// failure while building returns before the file is saved.
bool CReportOffLine::WriteReportToDisk()
{
    res::EditRes document;
    res::EditResRef root = document.GetRoot();
    res::EditResRef list = document.Create(res::eArray);
    if (root.IsEmpty() || list.IsEmpty()) return false;
    for (unsigned i = 0; i < mPending.size(); ++i)
        if (!list.Add(mPending[i])) return false;
    if (!root.AddPair(static_cast<const HStr&>(sReportPendings), list)) return false;
    return mFile.Save(document, TOffLineFile::EWrite::eDurable);
}

bool CReportOffLine::Save(const HStr& type, const res::CRes* params)
{
    if (!mInit || !mUser.IsOk()) return false;
    (void)LoadReportsFromDisk();
    // The stored reports were reloaded first because the write replaces the file; the new one is
    // appended after them.
    res::CUnmanagedRes entry;
    CreateReportOffLineParams(&entry, mUser.PlayerID(), type, params ? res::CResLock(params) : res::CResLock());
    const bool saved = entry.HasData() && mPending.push_back(res::CResLock(&entry)) && WriteReportToDisk();
    // The last node points into the local entry, so the list must be emptied before this method
    // returns, whether or not the write succeeded.
    ReleasePending();
    return saved;
}

// Changes the list in memory only; the removal reaches the file with the next WriteReportToDisk.
void CReportOffLine::RemoveReportAtCursor()
{
    // A Save during a resend empties the list; nothing is left to drop then.
    if (mCursor < mPending.size()) mPending.erase(mPending.begin() + mCursor);
}

// ---------------------------------------------------------------- the resend executor

CQueryExec_ReportOffLine::~CQueryExec_ReportOffLine()
{
    // The community may still answer the request in flight after this
    // executor is gone.
    mInFlight.ForgetDelegate();
    End();
}

bool CQueryExec_ReportOffLine::Init(const IQueryExecContext* context)
{
    End();
    Clear();
    if (IQueryExec::Init(context)) return true;
    End();
    return false;
}

void CQueryExec_ReportOffLine::End() { IQueryExec::End(); }

void CQueryExec_ReportOffLine::Clear()
{
    mState = 0;
    mFinished = false;
    mCancelled = false;
}

CReportOffLine* CQueryExec_ReportOffLine::Store() const
{
    const auto* context = static_cast<const CQueryExecContext_ReportOffLine*>(mContext);
    return context ? context->mStore : nullptr;
}

void CQueryExec_ReportOffLine::Update()
{
    // Bounded by the stored reports, each passed over at most once, and
    // the steps around them.
    const unsigned bound = (Store() ? Store()->PendingCount() : 0u) + 4u;
    // With 3 stored reports the bound is 7 steps, so one call cannot loop without end.
    for (unsigned step = 0; step < bound && !mFinished; ++step) {
        const int before = mState;
        const unsigned cursor = Store() ? Store()->Cursor() : 0u;
        Step();
        // Stops while an answer is awaited or when neither the state nor the cursor moved.
        // Skipping another player's report keeps the state but moves the cursor, so the loop goes
        // on to the next report.
        if (mState == 2 || (mState == before && (!Store() || Store()->Cursor() == cursor))) return;
    }
}

// State 0 starts, 1 picks and sends the report at the cursor, 2 waits for its answer, and any
// other state finishes. QueryResults_System leads from 2 back to 1 for the next report, or to 3 to
// stop.
void CQueryExec_ReportOffLine::Step()
{
    CReportOffLine* store = Store();
    switch (mState) {
    case 0: mState = 1; break;
    case 1: {
        if (!store || !store->GetUser().IsOk() || store->Cursor() >= store->PendingCount()) {
            mState = 3;
            break;
        }
        HStr player, type;
        res::CResLock params;
        LoadReportOffLineParams(store->PendingAt(store->Cursor()), &player, &type, &params);
        if (player != store->GetUser().PlayerID()) {
            store->SkipReport(); // another player's report stays stored
            break;
        }
        // CreateQuery takes a whole document, while the report only holds a node of one, so the
        // parameters are copied into their own.
        const res::CUnmanagedRes copy(params);
        comSystem system = store->GetSystem();
        mInFlight = system.CreateQuery(type, params.IsEmpty() ? nullptr : &copy,
                                       dtl::bind_method<&CQueryExec_ReportOffLine::QueryResults_System>(this));
        // If the request cannot be made the resend ends here, and this report stays stored.
        mState = mInFlight.IsOk() ? 2 : 3;
        break;
    }
    case 2:
        if (store && store->GetSystem().IsConnected()) break;
        // Asked on each pass while disconnected, so the flag keeps the request from being
        // cancelled again.
        if (!mCancelled) Cancel(sCantConnect);
        break;
    default:
        mFinished = true;
        // Also reached after a stopped resend, so this result means the pass is over, not that
        // every report was accepted.
        SetGenericResultOk();
        break;
    }
}

void CQueryExec_ReportOffLine::QueryResults_System(const comQuery& query)
{
    // Ignores answers that arrive outside the waiting state or belong to another request.
    if (mState != 2 || query != mInFlight) return;
    bool accepted = false;
    LoadGenericResponse(res::CResLock(query.Result()), &accepted, nullptr, nullptr);
    CReportOffLine* store = Store();
    if (accepted && store) {
        // The cursor stays put because the next report moves into its place: with A, B, C and the
        // cursor at 0, removing A leaves it on B.
        store->RemoveReportAtCursor();
        // A report removed here but not from the file is sent again next time.
        const bool written = store->WriteReportToDisk();
        mState = written && !mCancelled ? 1 : 3;
    } else if (mCancelled) {
        mState = 3;
    } else {
        if (store) store->SkipReport(); // refused: kept for the next resend
        mState = 1;
    }
}

// With a request in flight, only that request is cancelled; the executor finishes later, once the
// answer has moved it to state 3. Without one, the cancelled result is set and it finishes at
// once.
void CQueryExec_ReportOffLine::Cancel(const HStr& reason)
{
    if (mFinished) return;
    if (mInFlight.IsOk()) {
        mInFlight.Cancel(reason);
        mCancelled = true;
        return;
    }
    SetCanceledResult(reason);
    mFinished = true;
}

} // namespace qor::com
