#pragma once
// A message descriptor container: works with one connection's messages by
// name. It registers messages with the payload kinds the engine knows, binds
// responses to them, keeps a default response that can be bound to many
// messages, and remembers every binding so that ending or starting it again
// unbinds them all.
//
// Payload kinds: plain (no payload), explicit (type, size), property table
// and resource (one variable block of a binary resource), variable (one
// block of bytes). A name is registered once: a later add of another kind
// keeps the first registration.

#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "vyn/net/connection/vynNetConnection.h"

namespace qor {

namespace vyn {

class CNetMsgDescContainer : public dtl::CRefCount {
public:
    using TName = HashString<CHStrMgrNS>;
    using TResponse = vynNetMsgDesc::TResponse;
    struct TResponseItem {
        vynNetMsgDesc mDesc;
        TResponse mResponse;
    };
    struct TEntry {
        TName mName;
        vynNetMsgDesc mDesc;
    };

    CNetMsgDescContainer() = default;
    ~CNetMsgDescContainer() override = default;

    bool Init(vynNetConnection& connection);
    // Unbinds every response it bound and forgets its descriptors.
    void End();
    void Clear() { mDefault = TResponse(); }
    bool IsInit() const { return mInit; }

    bool SetDefaultResponse(const TResponse& response);
    bool AddMsg(const TName& name, dtl::TTypeId typeId, std::uint16_t size);
    bool BindResponse(const TName& name, dtl::TTypeId typeId, std::uint16_t size, const TResponse& response);
    bool BindDefaultResponse(const TName& name, dtl::TTypeId typeId, std::uint16_t size);
    // The entry of the name, made unbound when missing; valid until the next
    // name is added.
    vynNetMsgDesc& GetMsgDesc(const TName& name);
    const dtl::vector<TResponseItem>& Bound() const { return mBound; }

private:
    bool mInit = false;
    vynNetConnection mConnection;
    TResponse mDefault;
    dtl::vector<TEntry> mDescs; // in order of first use
    dtl::vector<TResponseItem> mBound;
};

} // namespace vyn

class vynNetMsgDescContainer {
public:
    using TName = vyn::HashString<vyn::CHStrMgrNS>;
    using TResponse = vynNetMsgDesc::TResponse;

    vynNetMsgDescContainer() = default;
    explicit vynNetMsgDescContainer(vyn::CNetMsgDescContainer* container) : mContainer(container) {}
    bool operator==(const vynNetMsgDescContainer& other) const { return mContainer.get() == other.mContainer.get(); }
    bool IsOk() const { return bool(mContainer); }
    vyn::CNetMsgDescContainer* Get() const { return mContainer.get(); }

    // Makes the container when unbound (false without memory), then binds it
    // to the connection: false, with nothing registered, for an unbound one.
    bool Init(vynNetConnection& connection);
    bool SetDefaultResponse(const TResponse& response);

    bool AddMsg(const TName& name, dtl::TTypeId typeId, std::uint16_t size);
    void AddMsg(const TName& name) { (void)AddMsg(name, 0, 0); }
    bool AddMsgPropTable(const TName& name);
    bool AddMsgRes(const TName& name);
    bool AddMsgVariable(const TName& name);

    bool BindResponse(const TName& name, const TResponse& response) { return BindResponse(name, 0, 0, response); }
    bool BindResponse(const TName& name, dtl::TTypeId typeId, std::uint16_t size, const TResponse& response);
    bool BindResponsePropTable(const TName& name, const TResponse& response);
    bool BindResponseRes(const TName& name, const TResponse& response);
    bool BindResponseVariable(const TName& name, const TResponse& response);

    bool BindDefaultResponse(const TName& name) { return BindDefaultResponse(name, 0, 0); }
    bool BindDefaultResponse(const TName& name, dtl::TTypeId typeId, std::uint16_t size);
    bool BindDefaultResponsePropTable(const TName& name);
    bool BindDefaultResponseRes(const TName& name);
    bool BindDefaultResponseVariable(const TName& name);

    // On an unbound handle: one shared unbound descriptor.
    vynNetMsgDesc& GetMsgDesc(const TName& name);
    vynNetMsgDesc& operator[](const TName& name) { return GetMsgDesc(name); }

private:
    dtl::CRefPtr<vyn::CNetMsgDescContainer> mContainer;
};

} // namespace qor
