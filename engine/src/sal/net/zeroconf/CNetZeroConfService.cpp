// Publications and searches over the installed discovery back end, their
// references watched by the run loop.
#include "sal/net/zeroconf/CNetZeroConfService.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "res/CResLock.h"
#include "sal/net/posix/CNetiPhoneBase.h"
#include "sal/net/posix/CRunLoop.h"
#include "sal/net/salNet.h"
#include "sal/net/zeroconf/ZeroConfTxt.h"
#include "vyn/net/msg/NetData.h"
#include "vyn/time/CQueueManager.h"

namespace qor {

namespace sal {

namespace {

// Publishes services and searches for them through one installed back end, whose replies arrive by
// way of descriptors on the run loop. Each back-end reference in use has a CZeroConfWatch; when
// its descriptor is readable, the watch calls its owner, which runs ProcessResult and so triggers
// the reply callbacks. A browse reply makes a TRecord that resolves the service, and the browser's
// polling task then puts resolved records in mFound. The publication's task instead looks for
// changed user data to send again. Where both are torn down, the watch goes before its reference.
INetZeroConfBackEnd* sBackEnd = nullptr;

void CopyText(char* out, std::size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

// Appends `label` to `out` (at `used`), escaping dots and backslashes;
// false when it does not fit.
bool AppendEscaped(char* out, std::uint32_t& used, const char* label, bool escape)
{
    for (const char* c = label; *c; ++c) {
        if (escape && (*c == '.' || *c == '\\')) {
            if (used + 1 >= kZeroConfMaxDomainName) return false;
            out[used++] = '\\';
        }
        // One byte is kept for the terminator, which is written only on success; after false the
        // text may lack one.
        if (used + 1 >= kZeroConfMaxDomainName) return false;
        out[used++] = *c;
    }
    out[used] = 0;
    return true;
}

// Adds a separator unless the text already ends in a dot, so a type given as _http._tcp. does not
// get two.
bool AppendDot(char* out, std::uint32_t& used)
{
    if (used > 0 && out[used - 1] == '.') return true;
    return AppendEscaped(out, used, ".", false);
}

} // namespace

// The buffer must hold kZeroConfMaxDomainName bytes. Only the name is escaped, since the dots in
// type and domain are real separators: My.Game, _http._tcp and local give
// My\.Game._http._tcp.local. with a final dot.
bool ZeroConfConstructFullName(char* fullName, const char* name, const char* type, const char* domain)
{
    if (!fullName) return false;
    std::uint32_t used = 0;
    fullName[0] = 0;
    return AppendEscaped(fullName, used, name ? name : "", true) && AppendDot(fullName, used) &&
           AppendEscaped(fullName, used, type ? type : "", false) && AppendDot(fullName, used) &&
           AppendEscaped(fullName, used, domain ? domain : "", false) && AppendDot(fullName, used);
}

// Hands back the earlier back end so that a caller can restore it. The pointer is merely stored,
// and must stay valid until it is replaced.
INetZeroConfBackEnd* CNetZeroConf::SetBackEnd(INetZeroConfBackEnd* backEnd)
{
    INetZeroConfBackEnd* previous = sBackEnd;
    sBackEnd = backEnd;
    return previous;
}

INetZeroConfBackEnd* CNetZeroConf::GetBackEnd() { return sBackEnd; }

bool CNetZeroConf::ReadSetting(const res::CResLock& netSection, EBackEnd* backEnd)
{
    *backEnd = eLocal;
    const res::CResLock entry = netSection(res::CResLock::HStrNS(kNetDiscoverySetting));
    // A missing setting is accepted as eLocal; a value that is neither name returns false with
    // eLocal still stored.
    if (entry.IsEmpty()) return true;
    const char* name = entry.AsChar(nullptr);
    if (name && strcasecmp(name, "local") == 0) return true;
    if (!name || strcasecmp(name, "avahi") != 0) return false;
    *backEnd = eAvahi;
    return true;
}

// A back-end reference's descriptor on the run loop; readable descriptors
// go to the publication, browse or resolve record that owns it.
class CZeroConfWatch final : public IRunLoopSource {
public:
    enum EKind { ePublication, eBrowse, eResolve };
    CZeroConfWatch(EKind kind, void* owner) : mKind(kind), mOwner(owner) {}
    ~CZeroConfWatch() override
    {
        // mFd is set only once Add has succeeded, so a watch that failed to start removes nothing.
        // GetCurrent must yield the loop the descriptor was added to.
        if (mFd >= 0) CRunLoop::GetCurrent().Remove(mFd);
    }
    // False when the descriptor cannot be made non-blocking or watched.
    bool Start(int fd)
    {
        if (fd < 0 || !CNetiPhoneBase::SetSocketAsynchronous(fd, true) || !CRunLoop::GetCurrent().Add(fd, this, false))
            return false;
        mFd = fd;
        return true;
    }
    // The owner may destroy this watch; nothing here runs after the call.
    void OnReadable() override;
    void OnWritable() override {}

private:
    EKind mKind;
    // Untyped, so it must match mKind: OnReadable casts it back to the class that mKind stands
    // for.
    void* mOwner;
    int mFd = -1;
};

namespace {

// A watch on the reference's descriptor; null, nothing made, when the
// descriptor cannot be watched (replies could never arrive).
CZeroConfWatch* Watch(CZeroConfWatch::EKind kind, void* owner, INetZeroConfRef* ref)
{
    // The reference stays the caller's, who must deallocate it when this returns null.
    auto* watch = vyn::mem::New<CZeroConfWatch>(kind, owner);
    if (watch && watch->Start(ref->SockFD())) return watch;
    vyn::mem::Delete(watch);
    return nullptr;
}

} // namespace

// ---- publication ------------------------------------------------------------

CNetZeroConfService::CNetZeroConfService()
{
    mUpdateTimeOut.Set(kUpdatePeriodMs, kUpdateChecks);
    // The task calls back into this object, so the destructor has to remove it from the queue.
    mTask = vynQueueManager::DefaultAsyncQueueAddTask(
        vynQueueManager::eNormal, vynTask::TDelegate(this, &CNetZeroConfService::UpdateTask), dtl::any_ptr(),
        vyn::HashString<vyn::CHStrMgrNS>("NetZeroConfService"));
    mTask.SetPolling(true);
}

CNetZeroConfService::~CNetZeroConfService()
{
    FinishPublish();
    if (mTask.IsOk()) (void)vynQueueManager::DefaultAsyncQueueRemoveTask(mTask);
}

void CNetZeroConfService::Withdraw()
{
    // The watch goes first because its destructor takes the descriptor off the loop, which has to
    // happen before the reference that supplied it is let go.
    vyn::mem::Delete(mWatch);
    mWatch = nullptr;
    mPublishing = false;
    if (mRef) mRef->Deallocate();
    mRef = nullptr;
}

void CNetZeroConfService::FinishPublish()
{
    if (mPublishing) Withdraw();
}

bool CNetZeroConfService::BeginPublish(INetZeroConfPublisher* publisher, std::uint16_t port, const char* domain,
                                       const char* type, const char* name, const char* host, CPropTable* userData)
{
    mPublisher = publisher;
    // An earlier publication ends even when this call then fails.
    FinishPublish();
    char addresses[513];
    // Without a host the machine's own address list is published; the buffer is local, so host
    // points to it only during this call.
    if (!host || !*host) {
        if (!salNetGetMyAddressNameList(addresses, sizeof addresses)) return false;
        host = addresses;
    }
    CTxtRecord txt;
    mUserData = userData;
    mDirty = false;
    if (userData) {
        // Counter and size are the baseline for CheckUpdate, which reads the table again and so
        // needs it alive while publishing.
        mValueCounter = userData->GetImp() ? userData->GetImp()->mValueCounter : 0;
        mEntryCount = userData->GetSize();
        // Data a reader could not take whole fail the publication.
        if (!ZeroConfWriteUserData(txt, userData)) return false;
    }
    INetZeroConfBackEnd* backEnd = CNetZeroConf::GetBackEnd();
    INetZeroConfRef* ref = nullptr;
    if (!backEnd ||
        backEnd->Register(&ref, name, type, domain, host, htons(port), txt.GetLength(), txt.GetBytesPtr()) !=
            kZeroConfNoError ||
        !ref)
        return false;
    CZeroConfWatch* watch = Watch(CZeroConfWatch::ePublication, this, ref);
    if (!watch) {
        // Unseen replies would leave the publication waiting: it fails.
        ref->Deallocate();
        return false;
    }
    // Stored only now that nothing more can fail, so a failed call leaves no half-made publication
    // behind.
    mRef = ref;
    mWatch = watch;
    mPublishing = true;
    mUpdateTimeOut.Reset();
    return true;
}

void CNetZeroConfService::OnReadable(CZeroConfWatch*)
{
    if (!mRef || mRef->ProcessResult() == kZeroConfNoError) return;
    // The publisher may drop the last handle on this publication.
    const dtl::CRefPtr<CNetZeroConfService> keep(this);
    // Withdrawn before the publisher hears of it, which lets it call BeginPublish again from the
    // callback.
    FinishPublish();
    if (mPublisher) mPublisher->NotityPublishError();
}

// Sends changed user data to the back end, looking at most once per update period. Modified flags,
// the value counter and the number of entries are each compared, and one difference is enough. The
// record is then rebuilt whole, not patched.
void CNetZeroConfService::CheckUpdate()
{
    if (!mPublishing || !mUpdateTimeOut.IsReached()) return;
    mUpdateTimeOut.Reset();
    if (mUserData) {
        const std::uint32_t counter = mUserData->GetImp() ? mUserData->GetImp()->mValueCounter : 0;
        if (mUserData->IsAnyModified() || counter != mValueCounter || mUserData->GetSize() != mEntryCount)
            mDirty = true;
    }
    if (!mDirty) return;
    CTxtRecord txt;
    INetZeroConfBackEnd* backEnd = CNetZeroConf::GetBackEnd();
    // Writing clears the entries' flags; mDirty keeps the change until the
    // back end took it, so a failure is retried at the next check.
    if (!mUserData || !ZeroConfWriteUserData(txt, mUserData) || !backEnd ||
        backEnd->UpdateRecord(mRef, txt.GetLength(), txt.GetBytesPtr()) != kZeroConfNoError)
        return;
    // The new baseline is taken only after the back end accepted the record; the early return
    // above keeps the old one.
    mValueCounter = mUserData->GetImp() ? mUserData->GetImp()->mValueCounter : 0;
    mEntryCount = mUserData->GetSize();
    mUserData->ClearAllModified();
    mDirty = false;
}

vynTask::EState CNetZeroConfService::UpdateTask(int, vynTask, dtl::any_ptr&)
{
    CheckUpdate();
    return vynTask::eRunning;
}

// ---- browsing ---------------------------------------------------------------

struct CNetZeroConfServiceBrowser::TRecord final : INetZeroConfReplies {
    CNetZeroConfServiceBrowser* mBrowser = nullptr;
    char mServiceName[kZeroConfMaxDomainName] = {};
    char mFullName[kZeroConfMaxDomainName] = {};
    std::int32_t mState = eResolving;
    // Set when a reply has filled mInfo and CollectResolved has not yet picked it up.
    bool mResolved = false;
    bool mReleasePending = false;
    INetZeroConfRef* mRef = nullptr;
    CZeroConfWatch* mWatch = nullptr;
    // mFound holds pointers to this member, so a record must not go while it is listed.
    TServiceInfo mInfo;

    void ReleaseResolve()
    {
        vyn::mem::Delete(mWatch);
        mWatch = nullptr;
        if (mRef) mRef->Deallocate();
        mRef = nullptr;
        // A failure is kept as it is, so that ResolveState can still report it.
        if (mState != eFailed) mState = eStopped;
    }

    void OnResolveReply(std::int32_t error, const char* fullName, const char* hostTarget, std::uint16_t portNetOrder,
                        std::uint16_t txtLength, const std::uint8_t* txt) override
    {
        if (error != kZeroConfNoError) {
            // The reference is inside this call: it goes once the call ends.
            mReleasePending = true;
            return;
        }
        CopyText(mInfo.mAddress, sizeof mInfo.mAddress, hostTarget);
        // A host target may come as a full name with a final dot: host.local. is stored as
        // host.local here.
        const std::size_t length = std::strlen(mInfo.mAddress);
        if (length && mInfo.mAddress[length - 1] == '.') mInfo.mAddress[length - 1] = 0;
        mInfo.mPort = ntohs(portNetOrder);
        mInfo.mFullName = vyn::HashString<vyn::CHStrMgrNS>(fullName ? fullName : mFullName);
        if (mInfo.mUserData.MakeImp()) (void)ZeroConfReadUserData(txtLength, txt, &mInfo.mUserData);
        mResolved = true;
    }

    void OnReadable()
    {
        if (!mRef) return;
        // The reply callback runs inside this call and only sets fields, so the reference is
        // released here, after the call has returned.
        if (mRef->ProcessResult() != kZeroConfNoError) {
            mState = eFailed;
            ReleaseResolve();
        } else if (mReleasePending) {
            mReleasePending = false;
            ReleaseResolve();
        }
    }
};

// Defined after TRecord, because calling into the record needs its complete type.
void CZeroConfWatch::OnReadable()
{
    switch (mKind) {
    case ePublication: static_cast<CNetZeroConfService*>(mOwner)->OnReadable(this); break;
    case eBrowse: static_cast<CNetZeroConfServiceBrowser*>(mOwner)->OnReadable(this); break;
    case eResolve: static_cast<CNetZeroConfServiceBrowser::TRecord*>(mOwner)->OnReadable(); break;
    }
}

CNetZeroConfServiceBrowser::CNetZeroConfServiceBrowser()
{
    mReplies.mBrowser = this;
    mTask = vynQueueManager::DefaultAsyncQueueAddTask(
        vynQueueManager::eNormal, vynTask::TDelegate(this, &CNetZeroConfServiceBrowser::UpdateTask), dtl::any_ptr(),
        vyn::HashString<vyn::CHStrMgrNS>("NetZeroConfServiceBrowser"));
    mTask.SetPolling(true);
}

CNetZeroConfServiceBrowser::~CNetZeroConfServiceBrowser()
{
    FinishSearch();
    if (mTask.IsOk()) (void)vynQueueManager::DefaultAsyncQueueRemoveTask(mTask);
}

void CNetZeroConfServiceBrowser::DestroyRecord(TRecord* record)
{
    // TRecord has no destructor that stops its resolve, so it is stopped here first.
    record->ReleaseResolve();
    vyn::mem::Delete(record);
}

void CNetZeroConfServiceBrowser::FinishSearch()
{
    if (!mSearching) return;
    // mFound points into the records and is emptied before they are deleted.
    mFound.clear();
    for (TRecord* record : mRecords) DestroyRecord(record);
    mRecords.clear();
    vyn::mem::Delete(mWatch);
    mWatch = nullptr;
    if (mRef) mRef->Deallocate();
    mRef = nullptr;
    mSearching = false;
}

bool CNetZeroConfServiceBrowser::BeginSearch(INetZeroConfSearcher* owner, const char* domain, const char* type)
{
    FinishSearch();
    mOwner = owner;
    INetZeroConfBackEnd* backEnd = CNetZeroConf::GetBackEnd();
    INetZeroConfRef* ref = nullptr;
    if (!backEnd || backEnd->Browse(&ref, type, domain, &mReplies) != kZeroConfNoError || !ref) return false;
    CZeroConfWatch* watch = Watch(CZeroConfWatch::eBrowse, this, ref);
    if (!watch) {
        ref->Deallocate();
        return false;
    }
    mRef = ref;
    mWatch = watch;
    mSearching = true;
    return true;
}

void CNetZeroConfServiceBrowser::OnReadable(CZeroConfWatch*)
{
    if (!mRef || mRef->ProcessResult() == kZeroConfNoError) return;
    // Holds this browser while the owner is told, in case the owner drops its handle in the
    // callback.
    const dtl::CRefPtr<CNetZeroConfServiceBrowser> keep(this);
    FinishSearch();
    if (mOwner) mOwner->NotifySearchFailed();
}

void CNetZeroConfServiceBrowser::TBrowseReplies::OnBrowseReply(std::uint32_t flags, std::int32_t error,
                                                               const char* name, const char* type, const char* domain)
{
    // Error replies are skipped one by one; a failure of the whole search shows in the result of
    // ProcessResult instead.
    if (error != kZeroConfNoError || !mBrowser) return;
    if (flags & kZeroConfFlagsAdd)
        mBrowser->Added(name, type, domain);
    else
        mBrowser->Removed(name, type, domain);
}

CNetZeroConfServiceBrowser::TRecord* CNetZeroConfServiceBrowser::FindRecord(const char* fullName) const
{
    for (TRecord* record : mRecords)
        if (std::strcmp(record->mFullName, fullName) == 0) return record;
    return nullptr;
}

// Returns -1 for a name without a record, which sets it apart from a resolve that failed or
// stopped.
std::int32_t CNetZeroConfServiceBrowser::ResolveState(const char* fullName) const
{
    const TRecord* record = FindRecord(fullName);
    return record ? record->mState : -1;
}

void CNetZeroConfServiceBrowser::Added(const char* name, const char* type, const char* domain)
{
    char fullName[kZeroConfMaxDomainName];
    // One record per full name: a second announcement of a listed service, such as from another
    // network interface, is ignored.
    if (!ZeroConfConstructFullName(fullName, name, type, domain) || FindRecord(fullName)) return;
    auto* record = vyn::mem::New<TRecord>();
    if (!record || !mRecords.push_back(record)) {
        vyn::mem::Delete(record);
        return;
    }
    record->mBrowser = this;
    CopyText(record->mServiceName, sizeof record->mServiceName, name);
    CopyText(record->mFullName, sizeof record->mFullName, fullName);
    INetZeroConfBackEnd* backEnd = CNetZeroConf::GetBackEnd();
    INetZeroConfRef* ref = nullptr;
    if (!backEnd || backEnd->Resolve(&ref, name, type, domain, record) != kZeroConfNoError || !ref) {
        // The failed record stays listed: ResolveState reports it, and further announcements of
        // the name start no new resolve until Removed drops it.
        record->mState = eFailed;
        return;
    }
    record->mInfo.mServiceName = vyn::HashString<vyn::CHStrMgrNS>(name);
    record->mRef = ref;
    record->mWatch = Watch(CZeroConfWatch::eResolve, record, ref);
    if (!record->mWatch) {
        // Set before ReleaseResolve, which would otherwise record eStopped.
        record->mState = eFailed;
        record->ReleaseResolve();
    }
}

void CNetZeroConfServiceBrowser::Removed(const char* name, const char* type, const char* domain)
{
    char fullName[kZeroConfMaxDomainName];
    if (!ZeroConfConstructFullName(fullName, name, type, domain)) return;
    for (std::uint32_t i = mFound.size(); i-- > 0;)
        if (std::strcmp(mFound[i]->mFullName.c_str(), fullName) == 0) (void)mFound.erase(&mFound[i]);
    for (std::uint32_t i = 0; i < mRecords.size(); ++i)
        if (std::strcmp(mRecords[i]->mFullName, fullName) == 0) {
            // The pointer is saved first, since erase moves the next record into this slot.
            TRecord* record = mRecords[i];
            (void)mRecords.erase(&mRecords[i]);
            DestroyRecord(record);
            return;
        }
}

// Brings fresh results into mFound. The first reply adds a pointer to the record's own info; a
// later reply for a listed name adds nothing and raises mCount by one, while the data behind the
// pointer have already been overwritten by OnResolveReply.
void CNetZeroConfServiceBrowser::CollectResolved()
{
    for (TRecord* record : mRecords) {
        // A record whose resolve stopped or failed is passed over, even with a result waiting.
        if (record->mState != eResolving || !record->mResolved) continue;
        bool listed = false;
        for (TServiceInfo* info : mFound)
            if (info->mFullName == record->mInfo.mFullName) {
                ++info->mCount;
                listed = true;
                break;
            }
        if (!listed) (void)mFound.push_back(&record->mInfo);
        record->mResolved = false;
    }
}

vynTask::EState CNetZeroConfServiceBrowser::UpdateTask(int, vynTask, dtl::any_ptr&)
{
    if (mSearching) CollectResolved();
    return vynTask::eRunning;
}

} // namespace sal

// ---- handles ------------------------------------------------------------------

salNetZeroConfServiceBrowser::TServiceInfo&
salNetZeroConfServiceBrowser::TServiceInfo::operator=(const TServiceInfo& other)
{
    if (&other == this) return *this;
    std::memcpy(mAddress, other.mAddress, sizeof mAddress);
    mPort = other.mPort;
    mServiceName = other.mServiceName;
    mFullName = other.mFullName;
    if (!other.mUserData.IsEmpty() && mUserData.MakeImp())
        (void)vyn::CNetData::MergePropTables(&mUserData, other.mUserData);
    return *this;
}

// Equal address and port make two entries equal whatever their service names; letter case in the
// address is ignored, as in host names.
bool salNetZeroConfServiceBrowser::TServiceInfo::operator==(const TServiceInfo& other) const
{
    return mPort == other.mPort && strncasecmp(mAddress, other.mAddress, sizeof mAddress) == 0;
}

bool salNetZeroConfService::BeginPublish(sal::INetZeroConfPublisher* publisher, std::uint16_t port, const char* domain,
                                         const char* type, const char* name, const char* host, CPropTable* userData)
{
    // Made on first use and kept, so later calls reuse one service object and its task.
    if (!mService) mService = dtl::NewRefCounted<sal::CNetZeroConfService>();
    return mService && mService->BeginPublish(publisher, port, domain, type, name, host, userData);
}

void salNetZeroConfService::FinishPublish()
{
    if (mService) mService->FinishPublish();
}

bool salNetZeroConfServiceBrowser::BeginSearch(sal::INetZeroConfSearcher* owner, const char* domain, const char* type)
{
    if (!mBrowser) mBrowser = dtl::NewRefCounted<sal::CNetZeroConfServiceBrowser>();
    return mBrowser && mBrowser->BeginSearch(owner, domain, type);
}

void salNetZeroConfServiceBrowser::FinishSearch()
{
    if (mBrowser) mBrowser->FinishSearch();
}

// The pointers lead into the browser's records. They end when a service is removed, or when the
// search finishes or begins again, so they must not be kept across those.
const dtl::vector<salNetZeroConfServiceBrowser::TServiceInfo*>& salNetZeroConfServiceBrowser::ServicesFound() const
{
    static const dtl::vector<TServiceInfo*> sNone;
    return mBrowser ? mBrowser->ServicesFound() : sNone;
}

} // namespace qor
