// The service base, its handle and the service description.
#include "vyn/net/service/CNetService.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "vyn/net/msg/NetData.h"

namespace qor {

namespace vyn {

// The qualified call runs this class's End; the parts of a derived class are gone by now, so its
// own destructor has to clean them up.
CNetService::~CNetService() { CNetService::End(); }

bool CNetService::Init(const TDelegate& result)
{
    End();
    mServiceId = vynNetServiceIdInvalid;
    mInitialised = true;
    mDelegate = result;
    if (!result.empty()) (void)mResultDelegates.push_back(result);
    return true;
}

void CNetService::End()
{
    if (!mInitialised) return;
    RemoveResultDelegate(mDelegate);
    mDelegate = TDelegate();
    mResultDelegates.clear();
    mInitialised = false;
}

void CNetService::NotifyResult(vynNetService::EResult result)
{
    // This handle keeps a reference during the loop, so a delegate that drops the last outside
    // handle cannot destroy the service under it.
    vynNetService self(this);
    // A delegate may add or remove delegates: walk a copy.
    dtl::vector<TDelegate> delegates;
    for (const TDelegate& d : mResultDelegates) (void)delegates.push_back(d);
    for (const TDelegate& d : delegates) d(self, result);
}

void CNetService::AddResultDelegate(const TDelegate& delegate)
{
    // Empty delegates are kept out because NotifyResult calls its entries without testing them.
    if (!delegate.empty()) (void)mResultDelegates.push_back(delegate);
}

void CNetService::RemoveResultDelegate(const TDelegate& delegate)
{
    // Going backwards, an erase moves just the entries already looked at, so equal delegates
    // standing side by side all go.
    for (std::uint32_t i = mResultDelegates.size(); i-- > 0;)
        if (mResultDelegates[i] == delegate) (void)mResultDelegates.erase(&mResultDelegates[i]);
}

} // namespace vyn

// A handle over a service owns one reference to it, taken here and given back in Reset or on
// assignment; a null service makes an empty handle.
vynNetService::vynNetService(vyn::CNetService* service) : mService(service)
{
    if (mService) mService->AddRef();
}

vynNetService::vynNetService(const vynNetService& other) : vynNetService(other.mService) {}

vynNetService& vynNetService::operator=(const vynNetService& other)
{
    // The new reference is taken before the old one is released: on self-assignment the count goes
    // from 1 to 2 and back, not to 0.
    if (other.mService) other.mService->AddRef();
    vyn::CNetService* old = mService;
    mService = other.mService;
    if (old) old->Release();
    return *this;
}

vynNetService::~vynNetService() { Reset(); }

void vynNetService::Reset()
{
    // The handle is emptied before Release, so code that runs while the service is destroyed does
    // not find it here.
    vyn::CNetService* old = mService;
    mService = nullptr;
    if (old) old->Release();
}

bool vynNetService::BeginPublish() { return mService && mService->BeginPublish(); }

void vynNetService::FinishPublish()
{
    if (mService) mService->FinishPublish();
}

CPropTable* vynNetService::GetUserData() const { return mService ? mService->GetUserData() : nullptr; }

vynNetInt64 vynNetService::ServiceId() const { return mService ? mService->ServiceId() : vynNetServiceIdInvalid; }

vynNetConnection vynNetService::GetPublishConn() const
{
    return mService ? mService->GetPublishConn() : vynNetConnection();
}

void vynNetService::AddResultDelegate(const TDelegate& delegate)
{
    if (mService) mService->AddResultDelegate(delegate);
}

void vynNetService::RemoveResultDelegate(const TDelegate& delegate)
{
    if (mService) mService->RemoveResultDelegate(delegate);
}

vynNetServiceDesc& vynNetServiceDesc::operator=(const vynNetServiceDesc& other)
{
    if (&other == this) return *this;
    std::memcpy(mAddress, other.mAddress, sizeof mAddress);
    mPort = other.mPort;
    mServiceName = other.mServiceName;
    mFullName = other.mFullName;
    mServiceId = other.mServiceId;
    if (!other.mUserData.IsEmpty() && mUserData.MakeImp())
        (void)vyn::CNetData::MergePropTables(&mUserData, other.mUserData);
    return *this;
}

// Port and address alone decide, with letter case ignored: two descriptions with different names
// or ids at one address and port are equal.
bool vynNetServiceDesc::operator==(const vynNetServiceDesc& other) const
{
    return mPort == other.mPort && strncasecmp(mAddress, other.mAddress, sizeof mAddress) == 0;
}

namespace dtl {
char* TToStr<vynNetServiceDesc>::ToStr(char* buffer, int size, const void* value)
{
    if (!buffer || size <= 0 || !value) return buffer;
    const auto& d = *static_cast<const vynNetServiceDesc*>(value);
    char service[vynNetInt64::kMaxText + 1];
    char connection[vynNetInt64::kMaxText + 1];
    // snprintf cuts the text to size, and the precision stops the address at the end of its array,
    // terminated or not.
    std::snprintf(buffer, static_cast<std::size_t>(size),
                  "[ FullName:'%s' Address:'%.*s:%d' NetServiceId:'%s' ConnId:'%s' ]", d.mFullName.c_str(),
                  static_cast<int>(sizeof d.mAddress), d.mAddress, d.mPort, d.mServiceId.ToStr(service, sizeof service),
                  d.mConnectionId.ToStr(connection, sizeof connection));
    return buffer;
}
} // namespace dtl

} // namespace qor
