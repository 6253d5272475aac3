#pragma once
// What every executor of the game-service back end shares: it owns one
// platform-side object per request, linked back to it by a plain pointer
// that is cleared (UnLink) before the object is let go, so a completion the
// service delivers after Cancel or End finds no executor and does nothing;
// the completion's own reference keeps the object alive until it ran.
// Also the task queue and task ("App Local") every manager keeps.

#include "com/query/QueryExec.h"
#include "dtl/refcount.h"
#include "res/EditRes.h"
#include "vyn/time/CQueueManager.h"

namespace qor::com {

template <class TExec, class TManager> class TPlatformExec_GCenter : public IQueryExec {
public:
    // Ends, clears and starts the base with the context.
    bool Init(const IQueryExecContext* context)
    {
        End();
        Clear();
        const bool ok = IQueryExec::Init(context);
        if (!ok) End();
        return ok;
    }
    // Not started, not finished, no platform object (none is released).
    void Clear()
    {
        mState = 0;
        mFinished = false;
        mManager.reset();
    }
    bool IsFinished() const override { return mFinished; }
    // Unlinks the platform object, then the cancel convention; nothing once
    // finished.
    void Cancel(const HStr& reason) override
    {
        if (mFinished) return;
        DropManager();
        SetCanceledResult(reason);
        mFinished = true;
    }
    void SetResultErrorAndFinish(const HStr& code, const HStr& text)
    {
        SetGenericResultError(code, text);
        mFinished = true;
    }

protected:
    // A new platform object linked to this executor (the old one unlinked);
    // false when none could be had.
    bool MakeManager()
    {
        DropManager();
        mManager = dtl::CRefPtr<TManager>(dtl::NewRefCounted<TManager>());
        if (mManager) mManager->Link(static_cast<TExec*>(this));
        return bool(mManager);
    }
    void DropManager()
    {
        if (!mManager) return;
        mManager->UnLink();
        mManager.reset();
    }
    // The built answer becomes the request's result.
    void StoreAndFinish(const res::EditRes& result)
    {
        if (mQuery.Get()) mQuery.Get()->SetResult(result);
        mFinished = true;
    }

    int mState = 0;
    dtl::CRefPtr<TManager> mManager;
    bool mFinished = false;
};

// A manager's queue (named `name`) on the default task-queue manager, with
// its task "App Local" running `step`.
inline void AddManagerTask(const char* name, const vynTask::TDelegate& step, vynTaskQueue* queue, vynTask* task)
{
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    *queue = vynQueueManager::GetDefault().AddQueue(HStr(name), vynTaskQueue::eAsynchronous, vynQueueManager::eNormal);
    if (queue->IsOk()) *task = queue->AddTask(step, dtl::any_ptr(), HStr("App Local"));
}

// Takes the task out and the queue with it, so a manager started again
// leaves none behind.
inline void RemoveManagerTask(vynTaskQueue* queue, vynTask* task)
{
    if (queue->IsOk()) {
        if (task->IsOk()) (void)queue->RemoveTask(*task);
        (void)vynQueueManager::GetDefault().RemoveQueue(*queue);
    }
    *task = vynTask();
    *queue = vynTaskQueue();
}

} // namespace qor::com
