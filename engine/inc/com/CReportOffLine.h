#pragma once
// Reports kept while a community could not take them: a score or
// achievement-progress report that failed while a player was known is stored
// in the community's report file ("ROffLineV1_<type>_<index>.cfg" in the
// folder the store is given), and after a later login a "ReportOffLine"
// request resends the stored reports of the logged-in player, in order,
// through the community system, removing each one the community accepts
// and rewriting the file. Reports of other players, and reports the
// community refuses, stay stored.
//
// The file is one binary document {"ReportPendings": [ {"PlayerId", "Type",
// "Params"}, ... ]}; it is replaced only by a complete new file, and a write
// that fails is reported.
//
// Main thread only. The store's requests run on its own query manager.

#include "com/ComSystem.h"
#include "com/OffLineFile.h"
#include "com/query/QueryMgr.h"

namespace qor::com {

class CReportOffLine;

// What the resend executor is handed: the store it works for.
class CQueryExecContext_ReportOffLine : public IQueryExecContext {
public:
    CReportOffLine* mStore = nullptr;
};

class CReportOffLine {
public:
    using TResultDelegate = IQueryExec::TResultDelegate;

    CReportOffLine() = default;
    virtual ~CReportOffLine();
    CReportOffLine(const CReportOffLine&) = delete;
    CReportOffLine& operator=(const CReportOffLine&) = delete;

    // Ends, keeps the community's type name and position, places the file in
    // `folder` (the application's writable folder), and registers the
    // resend executor on a new query manager run by `queues` (the default
    // task-queue manager unless given). False when the file name cannot be
    // made (a type name holding a folder separator or "..", a folder too
    // long) or without memory.
    bool Init(const HStr& name, int index, const char* folder);
    bool Init(const HStr& name, int index, const char* folder, vynQueueManager& queues);
    // When initialised: drops the system, the pending list and the flag.
    virtual void End();
    // Forgets the player; Save fails until the next resend request.
    void Logout() { mUser.End(); }
    void Clear() {}

    // The community system reports are resent through.
    void SetSystem(const comSystem& system) { mSystem = system; }
    const comSystem& GetSystem() const { return mSystem; }
    const comUser& GetUser() const { return mUser; }

    // Starts a resend for the player logged in to the system ("ReportOffLine"
    // only; unbound for another type or while a resend runs).
    comQuery CreateQuery(const HStr& type, const res::CRes* params, const TResultDelegate& onResult);
    // Stores a report of `type` with a copy of its parameters for the
    // current player. False when no player is known (nothing written) or
    // when the file could not be written (it keeps what it held).
    [[nodiscard]] bool Save(const HStr& type, const res::CRes* params);

    // Reads the file into the pending list; true when a report is pending.
    bool LoadReportsFromDisk();
    // Writes the whole pending list to the file; false when not stored.
    [[nodiscard]] bool WriteReportToDisk();

    // Used by the resend executor.
    unsigned PendingCount() const { return mPending.size(); }
    unsigned Cursor() const { return mCursor; }
    const res::CResLock& PendingAt(unsigned i) const { return mPending[i]; }
    void SkipReport() { ++mCursor; }
    // Drops the report at the cursor; the cursor then names the next one.
    void RemoveReportAtCursor();

    const char* GetFilePath() const { return mFile.GetPath(); }
    comQueryMgr& QueryMgr() { return mQueryMgr; }
    bool IsInitialised() const { return mInit; }

private:
    IQueryExec* CreateQueryExec_ReportOffLine(IQueryExecContext* context);
    void QueryResults(const comQuery& query);
    void ReleasePending();

    HStr mName;
    int mIndex = 0;
    comSystem mSystem;
    comUser mUser;
    bool mInit = false;
    // One resend at a time: the one slot of requests made to the store.
    bool mSlotBusy = false;
    comQuery mSlotQuery;
    TResultDelegate mSlotDelegate;
    comQueryMgr mQueryMgr;
    CQueryExecContext_ReportOffLine mContext;
    TOffLineFile mFile;
    res::CUnmanagedRes mLoaded;
    dtl::vector<res::CResLock> mPending;
    unsigned mCursor = 0;
};

// Resends the stored reports of the store's player one after the other.
// States: 0 just made, 1 choose the next report, 2 wait for the community's
// answer, 3 finish. Its result is the generic success unless it is cancelled
// before its first request to the community.
class CQueryExec_ReportOffLine : public IQueryExec {
public:
    ~CQueryExec_ReportOffLine() override;
    bool Init(const IQueryExecContext* context);
    void End() override;
    // Takes the steps that need no answer one after the other (the reports
    // of other players passed over, the end reached) up to the next report
    // that waits for the community.
    void Update() override;
    bool IsFinished() const override { return mFinished; }
    void Cancel(const HStr& reason) override;
    void Clear();

private:
    CReportOffLine* Store() const;
    void Step();
    void QueryResults_System(const comQuery& query);

    int mState = 0;
    bool mFinished = false;
    bool mCancelled = false;
    comQuery mInFlight;
};

} // namespace qor::com
