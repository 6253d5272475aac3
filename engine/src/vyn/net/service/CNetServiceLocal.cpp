// The local service: published through service discovery, its result
// reported at the next run of its task.
#include "vyn/net/service/CNetService.h"

#include "vyn/time/CQueueManager.h"

namespace qor {

namespace vyn {

CNetServiceLocal::~CNetServiceLocal() { CNetServiceLocal::End(); }

bool CNetServiceLocal::Init(std::uint16_t port, const char* domain, const char* type, const char* name,
                            const TDelegate& result)
{
    End();
    mPendingReport = false;
    mPort = 0;
    mPublished = false;
    if (!CNetService::Init(result)) return false;
    mPort = port;
    mDomain = HashString<CHStrMgrNS>(domain ? domain : "");
    mType = HashString<CHStrMgrNS>(type ? type : "");
    mName = HashString<CHStrMgrNS>(name ? name : "");
    mTask = vynQueueManager::DefaultAsyncQueueAddTask(vynQueueManager::eIdle,
                                                      vynTask::TDelegate(this, &CNetServiceLocal::UpdateTask),
                                                      dtl::any_ptr(), HashString<CHStrMgrNS>("CNetServiceLocal"));
    mTask.SetPolling(true);
    // Without its task no result would ever be reported.
    if (!mTask.IsOk() || !mUserData.MakeImp()) {
        // End works here because the base Init has already set mInitialised; without that it would
        // return at once and leave the task behind.
        End();
        return false;
    }
    (void)mUserData.AddUnique(TPropName("type"), HashString<CHStrMgrNS>("CNetServiceLocal"), true);
    return true;
}

void CNetServiceLocal::End()
{
    if (!mInitialised) return;
    mPublished = false;
    mZeroConf.Reset();
    // The task calls UpdateTask on this object, so it must be gone before the object is.
    if (mTask.IsOk()) (void)vynQueueManager::DefaultAsyncQueueRemoveTask(mTask);
    mTask = vynTask();
    // The base End goes last: it clears mInitialised, the flag that lets this method run.
    CNetService::End();
}

bool CNetServiceLocal::BeginPublish()
{
    if (!mInitialised) return false;
    mPublished =
        mZeroConf.BeginPublish(this, mPort, mDomain.c_str(), mType.c_str(), mName.c_str(), nullptr, &mUserData);
    // The result is just noted here and UpdateTask reports it, so the delegates are not called
    // from within this call. A refused publish returns false and still leads to ePublishFailed.
    mPendingReport = true;
    return mPublished;
}

void CNetServiceLocal::FinishPublish()
{
    mPublished = false;
    mZeroConf.FinishPublish();
}

void CNetServiceLocal::NotityPublishError()
{
    mPublished = false;
    // Reported at once, unlike the outcome of BeginPublish, which waits for UpdateTask.
    NotifyResult(vynNetService::ePublishFailed);
}

vynTask::EState CNetServiceLocal::UpdateTask(int, vynTask, dtl::any_ptr&)
{
    if (mPendingReport) {
        // Cleared first, so a delegate that calls BeginPublish again gets a report of its own at
        // the next run.
        mPendingReport = false;
        NotifyResult(mPublished ? vynNetService::ePublished : vynNetService::ePublishFailed);
    }
    return vynTask::eRunning;
}

} // namespace vyn

bool vynNetService_CreateLocal(vynNetService* out, std::uint16_t port, const char* domain, const char* type,
                               const char* name, const vynNetService::TDelegate& result)
{
    if (!out) return false;
    out->Reset();
    auto* service = dtl::NewRefCounted<vyn::CNetServiceLocal>();
    // The local handle holds the service while Init runs and lets go of it on failure, so the
    // caller's handle stays empty unless Init succeeds.
    vynNetService made(service);
    if (!service || !service->Init(port, domain, type, name, result)) return false;
    *out = made;
    return true;
}

} // namespace qor
