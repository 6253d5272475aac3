#pragma once
// The reference-counted services behind vynNetService: the base with the
// result delegates and the user data, and the local service published
// through service discovery.

#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "sal/net/zeroconf/CNetZeroConfService.h"
#include "vyn/net/service/vynNetService.h"
#include "vyn/time/CTask.h"

namespace qor::vyn {

class CNetService : public dtl::CRefCount, public sal::INetZeroConfPublisher {
public:
    using TDelegate = vynNetService::TDelegate;

    CNetService() = default;
    ~CNetService() override;

    virtual void End();
    virtual bool BeginPublish() { return false; }
    virtual void FinishPublish() {}
    void NotityPublishError() override {}
    virtual vynNetConnection GetPublishConn() const { return vynNetConnection(); }

    bool Init(const TDelegate& result);
    // Calls every result delegate in order; the service outlives the calls
    // even when a delegate drops the last outside handle.
    void NotifyResult(vynNetService::EResult result);
    void AddResultDelegate(const TDelegate& delegate);
    void RemoveResultDelegate(const TDelegate& delegate);
    void Clear() { mServiceId = vynNetServiceIdInvalid; }

    CPropTable* GetUserData() { return &mUserData; }
    vynNetInt64 ServiceId() const { return mServiceId; }
    bool IsInitialised() const { return mInitialised; }

protected:
    CPropTable mUserData;
    bool mInitialised = false;
    vynNetInt64 mServiceId = vynNetServiceIdInvalid;
    TDelegate mDelegate;
    dtl::vector<TDelegate> mResultDelegates;
};

class CNetServiceLocal final : public CNetService {
public:
    CNetServiceLocal() = default;
    ~CNetServiceLocal() override;

    bool Init(std::uint16_t port, const char* domain, const char* type, const char* name, const TDelegate& result);
    void End() override;
    bool BeginPublish() override;
    void FinishPublish() override;
    void NotityPublishError() override;
    bool IsPublished() const { return mPublished; }

private:
    vynTask::EState UpdateTask(int, vynTask, dtl::any_ptr&);

    bool mPendingReport = false;
    vynTask mTask;
    std::uint16_t mPort = 0;
    HashString<CHStrMgrNS> mDomain;
    HashString<CHStrMgrNS> mType;
    HashString<CHStrMgrNS> mName;
    bool mPublished = false;
    salNetZeroConfService mZeroConf;
};

} // namespace qor::vyn
