#pragma once
// The query manager: finds the executor factory registered for a request
// type, makes an executor per request and advances the running executors
// from a task of a task-queue manager, one pass per run of its queue. When
// an executor finishes, the pass marks its request finished, calls the
// caller's delegate once and destroys the executor.
//
// A pass visits the executors running at its start exactly once, in the
// order they were made; requests made inside a delegate are first updated
// in the next pass, so a request never finishes inside CreateQuery. The pass
// holds a reference on the manager, so a delegate may drop the last handle.
// Destroying the manager frees the executors still running without calling
// their delegates.
//
// Main thread only.
//
//   qor::comQueryMgr mgr(qor::dtl::NewRefCounted<qor::com::CQueryMgr>());
//   mgr.Get()->Init();
//   mgr.RegistryExec(factory, gid_Login, &context);
//   qor::comQuery q = mgr.CreateQuery(gid_Login, &params, onResult);

#include <utility>

#include "com/query/ComQuery.h"
#include "com/query/QueryExec.h"
#include "dtl/vector.h"
#include "vyn/time/CQueueManager.h"

namespace qor::com {

class CQueryMgr : public dtl::CRefCount {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    using TFactory = dtl::delegate<IQueryExec*(IQueryExecContext*)>;
    using TResultDelegate = IQueryExec::TResultDelegate;

    struct TRegistryExec {
        TFactory mFactory;
        HStr mType;
        IQueryExecContext* mContext = nullptr;
    };

    CQueryMgr() = default;
    ~CQueryMgr() override;
    CQueryMgr(const CQueryMgr&) = delete;
    CQueryMgr& operator=(const CQueryMgr&) = delete;

    // Ends, restarts the ids at 0, and adds a queue "CQueryMgr" (asynchronous,
    // normal priority) with a task "CQueryMgr" that runs Update to `queues`
    // (the default task-queue manager unless given). Without a task-queue
    // manager no task is added and the owner calls Update itself. True.
    bool Init();
    bool Init(vynQueueManager& queues);
    // Takes the task and its queue out of the task-queue manager. Neither
    // the registry nor the running executors change.
    virtual void End();

    // Appends a registration; only the first one of a type is ever used.
    bool RegistryExec(const TFactory& factory, const HStr& type, IQueryExecContext* context);

    // A new request run by the executor of the first registration of `type`
    // (an unbound request, and no delegate call ever, when there is none or
    // the factory gives no executor). `params` is copied when not null.
    comQuery CreateQuery(const HStr& type, const res::CRes* params, const TResultDelegate& onResult);
    // The same with parameters the caller is done with: the request takes
    // their data instead of a copy.
    comQuery CreateQuery(const HStr& type, res::CUnmanagedRes&& params, const TResultDelegate& onResult);
    // A request that finishes on its first update with the generic success,
    // or with the generic failure of that code and text.
    comQuery CreateQueryGenericReturnOk(const HStr& type, const res::CRes* params, const TResultDelegate& onResult);
    comQuery CreateQueryGenericReturnError(const HStr& type, const res::CRes* params, const HStr& code,
                                           const HStr& developerText, const TResultDelegate& onResult);
    // Cancels every running executor of `query` with the reason; nothing for
    // an unbound or finished request.
    void CancelQuery(const comQuery& query, const HStr& reason);
    // The running executor of `query` will call no delegate: for a caller
    // that goes away before its request ends.
    void ForgetDelegate(const comQuery& query);

    // One pass over the running executors.
    void Update();
    // Hands on the requests whose executors have finished, as a pass does
    // (in the order they were made), without advancing the others. Nothing
    // while a pass or a hand-on of this manager runs: it hands them on
    // itself, or the next pass does.
    void DeliverFinished();
    // Updates the executor of `query` once and hands the request on when
    // that finishes it, outside any pass: a request started from a caller
    // that is ready for its answer goes out in the frame it was made.
    // Nothing while a pass or a hand-on of this manager runs.
    void StartNow(comQuery query);
    // Updates the executor of `query` once, outside any pass, and leaves a
    // request that this finishes to be handed on by the next pass: a request
    // made where its delegate must not run yet still goes out at once.
    // Nothing while a pass or a hand-on of this manager runs.
    void AdvanceNow(comQuery query);

    unsigned RunningCount() const { return mRunning.size(); }
    bool IsInitialised() const { return mInit; }

private:
    // One pass; executors not finished are advanced when `advance`.
    void Pass(bool advance);
    // The executor of `query` updated once outside a pass; handed on when
    // that finishes it and `handOn`.
    void UpdateOne(comQuery query, bool handOn);
    comQuery Start(IQueryExec* exec, const HStr& type, const res::CRes* params, const TResultDelegate& onResult);
    vynTask::EState TaskStep(int, vynTask, dtl::any_ptr&);

    bool mInit = false;
    int mNextId = 0;
    dtl::vector<TRegistryExec> mRegistry;
    dtl::vector<IQueryExec*> mRunning;
    vynQueueManager mQueues;
    vynTaskQueue mQueue;
    vynTask mTask;
    bool mInPass = false;
};

} // namespace qor::com

namespace qor {

// Handle on a query manager; on an unbound handle the creators give an
// unbound request and the rest does nothing.
class comQueryMgr {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    comQueryMgr() = default;
    explicit comQueryMgr(com::CQueryMgr* manager) : mManager(manager) {}

    bool IsOk() const { return bool(mManager); }
    bool operator==(const comQueryMgr& other) const { return mManager.get() == other.mManager.get(); }

    bool RegistryExec(const com::CQueryMgr::TFactory& factory, const HStr& type, com::IQueryExecContext* context)
    {
        return mManager && mManager->RegistryExec(factory, type, context);
    }
    comQuery CreateQuery(const HStr& type, const res::CRes* params, const com::CQueryMgr::TResultDelegate& onResult)
    {
        return mManager ? mManager->CreateQuery(type, params, onResult) : comQuery();
    }
    comQuery CreateQuery(const HStr& type, res::CUnmanagedRes&& params, const com::CQueryMgr::TResultDelegate& onResult)
    {
        return mManager ? mManager->CreateQuery(type, std::move(params), onResult) : comQuery();
    }
    comQuery CreateQueryGenericReturnOk(const HStr& type, const res::CRes* params,
                                        const com::CQueryMgr::TResultDelegate& onResult)
    {
        return mManager ? mManager->CreateQueryGenericReturnOk(type, params, onResult) : comQuery();
    }
    comQuery CreateQueryGenericReturnError(const HStr& type, const res::CRes* params, const HStr& code,
                                           const HStr& developerText, const com::CQueryMgr::TResultDelegate& onResult)
    {
        return mManager ? mManager->CreateQueryGenericReturnError(type, params, code, developerText, onResult)
                        : comQuery();
    }
    void CancelQuery(const comQuery& query, const HStr& reason)
    {
        if (mManager) mManager->CancelQuery(query, reason);
    }
    void End() { mManager.reset(); }

    com::CQueryMgr* Get() const { return mManager.get(); }

private:
    dtl::CRefPtr<com::CQueryMgr> mManager;
};

} // namespace qor
