#pragma once
// Publishing a service on the local network with its user data in the TXT
// record (republished when the data change), and browsing for the services
// of a type, each found instance resolved to its host, port and user data.
// Both run over the installed discovery back end; each of their back-end
// references is watched by the run loop, and a reference whose descriptor
// cannot be watched fails its publication, search or resolve.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "sal/net/zeroconf/INetZeroConfBackEnd.h"
#include "vyn/net/msg/vynNetTimeOut.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/strings/HashString.h"
#include "vyn/time/CTask.h"

namespace qor {

namespace res {
class CResLock;
}

namespace sal {

inline constexpr const char* kNetDiscoverySetting = "Discovery";

// Told when a publication fails after it began (its connection failed).
class INetZeroConfPublisher {
public:
    virtual ~INetZeroConfPublisher() = default;
    virtual void NotityPublishError() = 0;
};

// Told when a search fails after it began.
class INetZeroConfSearcher {
public:
    virtual ~INetZeroConfSearcher() = default;
    virtual void NotifySearchFailed() = 0;
};

// The back end publications and searches use; null: none (they fail).
class CNetZeroConf {
public:
    // The back ends the configuration's Net Discovery names.
    enum EBackEnd : std::int32_t { eLocal = 0, eAvahi = 1 };
    // Reads Discovery from the configuration's Net section: absent is
    // "local" (in process, nothing on the network), "avahi" the system's
    // daemon. False, *backEnd eLocal, for any other value.
    static bool ReadSetting(const res::CResLock& netSection, EBackEnd* backEnd);

    static INetZeroConfBackEnd* SetBackEnd(INetZeroConfBackEnd* backEnd);
    static INetZeroConfBackEnd* GetBackEnd();
};

class CZeroConfWatch;

class CNetZeroConfService : public dtl::CRefCount {
public:
    static constexpr std::int32_t kUpdatePeriodMs = 1000;
    static constexpr std::int32_t kUpdateChecks = 10;

    CNetZeroConfService();
    ~CNetZeroConfService() override;

    bool BeginPublish(INetZeroConfPublisher* publisher, std::uint16_t port, const char* domain, const char* type,
                      const char* name, const char* host, CPropTable* userData);
    void FinishPublish();
    bool IsPublishing() const { return mPublishing; }

    // The task's step: republishes changed user data once the time-out is
    // reached. Public for the handle's tests.
    void CheckUpdate();

private:
    friend class CZeroConfWatch;
    void OnReadable(CZeroConfWatch* watch);
    void Withdraw();
    vynTask::EState UpdateTask(int, vynTask, dtl::any_ptr&);

    vynNetTimeOut mUpdateTimeOut;
    INetZeroConfPublisher* mPublisher = nullptr;
    bool mPublishing = false;
    INetZeroConfRef* mRef = nullptr;
    CZeroConfWatch* mWatch = nullptr;
    vynTask mTask;
    CPropTable* mUserData = nullptr;
    std::uint32_t mValueCounter = 0;
    std::uint32_t mEntryCount = 0;
    // Changed data not yet republished (writing a table clears its flags).
    bool mDirty = false;
};

} // namespace sal

class vynNetService;

class salNetZeroConfService {
public:
    salNetZeroConfService() = default;
    bool IsOk() const { return bool(mService); }
    bool BeginPublish(sal::INetZeroConfPublisher* publisher, std::uint16_t port, const char* domain, const char* type,
                      const char* name, const char* host, CPropTable* userData);
    void FinishPublish();
    void Reset() { mService = dtl::CRefPtr<sal::CNetZeroConfService>(); }
    sal::CNetZeroConfService* Get() const { return mService.get(); }

private:
    dtl::CRefPtr<sal::CNetZeroConfService> mService;
};

namespace sal {
class CNetZeroConfServiceBrowser;
}

class salNetZeroConfServiceBrowser {
public:
    struct TServiceInfo {
        char mAddress[512] = {};
        std::uint16_t mPort = 0;
        vyn::HashString<vyn::CHStrMgrNS> mServiceName;
        vyn::HashString<vyn::CHStrMgrNS> mFullName;
        CPropTable mUserData;
        std::uint32_t mCount = 0;

        TServiceInfo() = default;
        TServiceInfo(const TServiceInfo& other) { *this = other; }
        // Copies address, port and names; merges the other's user data.
        TServiceInfo& operator=(const TServiceInfo& other);
        // Same port and address (ignoring case).
        bool operator==(const TServiceInfo& other) const;
    };

    salNetZeroConfServiceBrowser() = default;
    bool IsOk() const { return bool(mBrowser); }
    bool BeginSearch(sal::INetZeroConfSearcher* owner, const char* domain, const char* type);
    void FinishSearch();
    // The found list (empty for an unbound handle).
    const dtl::vector<TServiceInfo*>& ServicesFound() const;
    sal::CNetZeroConfServiceBrowser* Get() const { return mBrowser.get(); }

private:
    dtl::CRefPtr<sal::CNetZeroConfServiceBrowser> mBrowser;
};

namespace sal {

class CNetZeroConfServiceBrowser : public dtl::CRefCount {
public:
    using TServiceInfo = salNetZeroConfServiceBrowser::TServiceInfo;
    enum EResolveState : std::int32_t { eResolving = 0, eStopped = 1, eFailed = 2 };

    CNetZeroConfServiceBrowser();
    ~CNetZeroConfServiceBrowser() override;

    bool BeginSearch(INetZeroConfSearcher* owner, const char* domain, const char* type);
    void FinishSearch();
    bool IsSearching() const { return mSearching; }
    const dtl::vector<TServiceInfo*>& ServicesFound() const { return mFound; }
    // The task's step: lists the instances resolved since the last step.
    void CollectResolved();

    struct TRecord;
    std::uint32_t RecordCount() const { return mRecords.size(); }
    // The resolve state of the record of that full name; -1 for none.
    std::int32_t ResolveState(const char* fullName) const;

private:
    friend class CZeroConfWatch;
    friend struct TRecord;
    struct TBrowseReplies final : INetZeroConfReplies {
        CNetZeroConfServiceBrowser* mBrowser = nullptr;
        void OnBrowseReply(std::uint32_t flags, std::int32_t error, const char* name, const char* type,
                           const char* domain) override;
    };
    void OnReadable(CZeroConfWatch* watch);
    void Added(const char* name, const char* type, const char* domain);
    void Removed(const char* name, const char* type, const char* domain);
    TRecord* FindRecord(const char* fullName) const;
    static void DestroyRecord(TRecord* record);
    vynTask::EState UpdateTask(int, vynTask, dtl::any_ptr&);

    bool mSearching = false;
    INetZeroConfRef* mRef = nullptr;
    INetZeroConfSearcher* mOwner = nullptr;
    CZeroConfWatch* mWatch = nullptr;
    TBrowseReplies mReplies;
    dtl::vector<TServiceInfo*> mFound;
    dtl::vector<TRecord*> mRecords;
    vynTask mTask;
};

} // namespace sal
} // namespace qor
