// The query manager (com/query/QueryMgr.h).
#include "com/query/QueryMgr.h"

#include <utility>

#include "vyn/mem/memory.h"

namespace qor::com {

namespace {

// The name of each manager's queue and task.
vyn::StaticHashString<vyn::CHStrMgrNS> sQueueName("CQueryMgr");

} // namespace

CQueryMgr::~CQueryMgr()
{
    End();
    // Requests still running are left unfinished and unlinked: their
    // executors go without a delegate call.
    for (unsigned i = 0; i < mRunning.size(); ++i) {
        IQueryExec* exec = mRunning[i];
        if (exec->Query().IsOk()) exec->Query().Get()->Unlink();
        vyn::mem::Delete(exec);
    }
    mRunning.clear();
    mRegistry.clear();
}

bool CQueryMgr::Init() { return Init(vynQueueManager::GetDefault()); }

bool CQueryMgr::Init(vynQueueManager& queues)
{
    End();
    mNextId = 0;
    mInit = true;
    if (!queues.IsOk()) return true;
    mQueues = queues;
    mQueue = mQueues.AddQueue(sQueueName, vynTaskQueue::eAsynchronous, vynQueueManager::eNormal);
    mTask = mQueue.AddTask(dtl::bind_method<&CQueryMgr::TaskStep>(this), dtl::any_ptr(), sQueueName);
    mTask.SetPolling(true);
    return true;
}

void CQueryMgr::End()
{
    if (!mInit) return;
    if (mTask.IsOk()) (void)mQueue.RemoveTask(mTask);
    // The queue served this manager alone; leaving it would pile up empty
    // queues as managers come and go.
    if (mQueue.IsOk()) (void)mQueues.RemoveQueue(mQueue);
    mTask = vynTask();
    mQueue = vynTaskQueue();
    mQueues = vynQueueManager();
    mInit = false;
}

bool CQueryMgr::RegistryExec(const TFactory& factory, const HStr& type, IQueryExecContext* context)
{
    TRegistryExec record;
    record.mFactory = factory;
    record.mType = type;
    record.mContext = context;
    return mRegistry.push_back(record) != nullptr;
}

comQuery CQueryMgr::Start(IQueryExec* exec, const HStr& type, const res::CRes* params, const TResultDelegate& onResult)
{
    if (!exec) return comQuery();
    comQuery query(dtl::NewRefCounted<CComQuery>());
    if (!query.IsOk() || !mRunning.push_back(exec)) {
        vyn::mem::Delete(exec);
        return comQuery();
    }
    (void)query.Get()->Init(mNextId++, type, params, this);
    exec->Attach(query, onResult);
    return query;
}

comQuery CQueryMgr::CreateQuery(const HStr& type, const res::CRes* params, const TResultDelegate& onResult)
{
    for (unsigned i = 0; i < mRegistry.size(); ++i) {
        const TRegistryExec& record = mRegistry[i];
        if (record.mType != type) continue;
        if (record.mFactory.empty()) return comQuery();
        // Copied: the factory may register more types and move the registry.
        const TFactory factory = record.mFactory;
        return Start(factory(record.mContext), type, params, onResult);
    }
    return comQuery();
}

comQuery CQueryMgr::CreateQuery(const HStr& type, res::CUnmanagedRes&& params, const TResultDelegate& onResult)
{
    // Made without parameters, then given these: nothing reads them before
    // the request's first update.
    const comQuery query = CreateQuery(type, nullptr, onResult);
    if (query.IsOk()) query.Get()->TakeParams(std::move(params));
    return query;
}

comQuery CQueryMgr::CreateQueryGenericReturnOk(const HStr& type, const res::CRes* params,
                                               const TResultDelegate& onResult)
{
    auto* exec = vyn::mem::New<CQueryExec_ReturnOkAlways>();
    if (exec) (void)exec->Init(nullptr);
    return Start(exec, type, params, onResult);
}

comQuery CQueryMgr::CreateQueryGenericReturnError(const HStr& type, const res::CRes* params, const HStr& code,
                                                  const HStr& developerText, const TResultDelegate& onResult)
{
    auto* exec = vyn::mem::New<CQueryExec_ReturnErrorAlways>();
    if (exec) (void)exec->Init(code, developerText);
    return Start(exec, type, params, onResult);
}

void CQueryMgr::CancelQuery(const comQuery& query, const HStr& reason)
{
    if (!query.IsOk()) return;
    // A cancel may end in a new request on this manager: index, not pointer.
    for (unsigned i = 0; i < mRunning.size(); ++i)
        if (mRunning[i]->Query() == query) mRunning[i]->Cancel(reason);
}

void CQueryMgr::ForgetDelegate(const comQuery& query)
{
    if (!query.IsOk()) return;
    for (unsigned i = 0; i < mRunning.size(); ++i)
        if (mRunning[i]->Query() == query) mRunning[i]->Attach(query, TResultDelegate());
}

void CQueryMgr::Update() { Pass(true); }

void CQueryMgr::DeliverFinished() { Pass(false); }

void CQueryMgr::StartNow(comQuery query) { UpdateOne(std::move(query), true); }

void CQueryMgr::AdvanceNow(comQuery query) { UpdateOne(std::move(query), false); }

void CQueryMgr::UpdateOne(comQuery query, bool handOn)
{
    // `query` is a copy: the delegate may drop the caller's handle.
    if (mInPass || !query.IsOk()) return;
    mInPass = true;
    const dtl::CRefPtr<CQueryMgr> keep(this);
    for (unsigned i = 0; i < mRunning.size(); ++i) {
        IQueryExec* exec = mRunning[i];
        if (!(exec->Query() == query)) continue;
        if (!exec->IsFinished()) exec->Update();
        if (handOn && exec->IsFinished()) {
            query.Get()->Finish();
            exec->ExecuteDelegate();
            // Executors the delegate made are behind this one, still at i.
            mRunning.erase(mRunning.begin() + i);
            vyn::mem::Delete(exec);
        }
        break;
    }
    mInPass = false;
}

void CQueryMgr::Pass(bool advance)
{
    // A delegate that drives the task queues again does not start a second
    // pass inside this one; with nothing in flight (most frames of most
    // managers) there is nothing to pass.
    if (mInPass || mRunning.empty()) return;
    mInPass = true;
    const dtl::CRefPtr<CQueryMgr> keep(this);
    unsigned left = mRunning.size();
    unsigned i = 0;
    while (left-- > 0 && i < mRunning.size()) {
        IQueryExec* exec = mRunning[i];
        if (advance && !exec->IsFinished()) exec->Update();
        if (!exec->IsFinished()) {
            ++i;
            continue;
        }
        if (exec->Query().IsOk()) exec->Query().Get()->Finish();
        exec->ExecuteDelegate();
        // The delegate may have added executors behind this one; this one
        // is still at i.
        mRunning.erase(mRunning.begin() + i);
        vyn::mem::Delete(exec);
    }
    mInPass = false;
}

vynTask::EState CQueryMgr::TaskStep(int, vynTask, dtl::any_ptr&)
{
    Update();
    return vynTask::eRunning;
}

} // namespace qor::com
