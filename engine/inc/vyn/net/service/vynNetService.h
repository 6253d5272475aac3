#pragma once
// Engine network services: something the program announces on the local
// network so that tools find it (name, type, domain, port and a table of
// user data). The one kind is the local service, published through service
// discovery; its publish result always arrives one task run later through
// its result delegates. vynNetServiceDesc is a service as a browser sees it.

#include <cstdint>

#include "dtl/delegate.h"
#include "vyn/net/connection/vynNetConnection.h"
#include "vyn/net/msg/NetInt64.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/strings/HashString.h"

namespace qor {

namespace vyn {
class CNetService;
}

class vynNetService {
public:
    enum EResult : std::int32_t {
        ePublished = 0,
        ePublishFailed = 1,
    };
    using TDelegate = dtl::delegate<void(vynNetService&, EResult)>;

    vynNetService() = default;
    explicit vynNetService(vyn::CNetService* service);
    vynNetService(const vynNetService& other);
    vynNetService& operator=(const vynNetService& other);
    ~vynNetService();

    bool IsOk() const { return mService != nullptr; }
    bool operator==(const vynNetService& other) const { return mService == other.mService; }
    bool BeginPublish();
    void FinishPublish();
    CPropTable* GetUserData() const;
    vynNetInt64 ServiceId() const;
    // No service of this system publishes over a connection: always empty.
    vynNetConnection GetPublishConn() const;
    void AddResultDelegate(const TDelegate& delegate);
    void RemoveResultDelegate(const TDelegate& delegate);
    void Reset();
    vyn::CNetService* Get() const { return mService; }

private:
    vyn::CNetService* mService = nullptr;
};

// Makes a local service, initialised and not published, bound to *out;
// false, *out unbound, when it cannot.
bool vynNetService_CreateLocal(vynNetService* out, std::uint16_t port, const char* domain, const char* type,
                               const char* name, const vynNetService::TDelegate& result);

struct vynNetServiceDesc {
    char mAddress[512] = {};
    std::uint16_t mPort = 0;
    vyn::HashString<vyn::CHStrMgrNS> mServiceName;
    vyn::HashString<vyn::CHStrMgrNS> mFullName;
    CPropTable mUserData;
    vynNetInt64 mConnectionId = vynNetConnectionIdInvalid;
    vynNetInt64 mServiceId = vynNetServiceIdInvalid;
    std::uint32_t mCount = 0;

    vynNetServiceDesc() = default;
    vynNetServiceDesc(const vynNetServiceDesc& other) { *this = other; }
    // Copies address, port, names and service id and merges the other's
    // user data; the connection id and the count stay.
    vynNetServiceDesc& operator=(const vynNetServiceDesc& other);
    // Same port and address (ignoring case).
    bool operator==(const vynNetServiceDesc& other) const;
    bool operator==(const vynNetInt64& serviceId) const { return mServiceId == serviceId; }
};

namespace dtl {
// "[ FullName:'%s' Address:'%s:%d' NetServiceId:'%s' ConnId:'%s' ]"
template <> struct TToStr<vynNetServiceDesc> {
    static char* ToStr(char* buffer, int size, const void* value);
};
} // namespace dtl

} // namespace qor
