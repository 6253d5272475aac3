#pragma once
// Message descriptors: what one protocol message is on one connection (id,
// name, payload element type and size) and the responses called when it
// arrives. Only a registry (NetMsgReg.h) makes descriptors; everyone else
// holds shared handles.

#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/refcount.h"
#include "dtl/type_id.h"
#include "dtl/vector.h"
#include "vyn/strings/HashString.h"

namespace qor {

// What a response receives (connection, descriptor, payload); defined with
// message delivery.
struct vynNetResponseParams;

// The id that stands for no message; it is never sent.
inline constexpr std::uint16_t kNetMsgIdNone = 0xffff;

namespace vyn {

class CNetMsgRegImp;

class CNetMsgDesc : public dtl::CRefCount {
public:
    using TResponse = dtl::delegate<void(vynNetResponseParams*)>;

    std::uint16_t mId = kNetMsgIdNone; // index in the owner's online list; none while offline
    HashString<CHStrMgrNS> mName;      // at most 62 characters
    dtl::TTypeId mTypeId = 0;          // payload element type; 0 for none or a placeholder
    std::uint16_t mTypeSize = 0xffff;  // bytes per item; 0 no payload; 0xfffe one variable block
    void* mDataRW = nullptr;           // reserved; nothing sets it
    CNetMsgRegImp* mOwner = nullptr;   // not owned; null once the owner ended
    dtl::vector<TResponse> mResponses; // called in order for every received message
};

} // namespace vyn

class vynNetMsgDesc {
public:
    using TResponse = vyn::CNetMsgDesc::TResponse;

    vynNetMsgDesc() = default;
    explicit vynNetMsgDesc(vyn::CNetMsgDesc* desc) : mDesc(desc) {}

    bool IsOk() const { return bool(mDesc); }
    bool operator==(const vynNetMsgDesc& other) const { return mDesc.get() == other.mDesc.get(); }
    bool operator!=(const vynNetMsgDesc& other) const { return !(*this == other); }
    vyn::CNetMsgDesc* Get() const { return mDesc.get(); }

    // Unbound answers: id none, type 0, size 0, empty name, no reader.
    std::uint16_t MsgId() const { return mDesc ? mDesc->mId : kNetMsgIdNone; }
    vyn::HashString<vyn::CHStrMgrNS> MsgStrId() const
    {
        return mDesc ? mDesc->mName : vyn::HashString<vyn::CHStrMgrNS>();
    }
    dtl::TTypeId DataTypeId() const { return mDesc ? mDesc->mTypeId : 0; }
    std::uint16_t DataTypeSize() const { return mDesc ? mDesc->mTypeSize : 0; }
    void* DataRW() const { return mDesc ? mDesc->mDataRW : nullptr; }
    // The responses in call order (empty when unbound).
    const dtl::vector<TResponse>* Responses() const { return mDesc ? &mDesc->mResponses : nullptr; }

    // Appends d (empty and duplicate delegates too); when the descriptor is
    // online, also to the descriptor of the same id in each slave of its
    // owner. Nothing on an unbound handle.
    void AddResponse(const TResponse& d) const;
    // Removes every copy of d here, from the owner's master's descriptor of
    // the same id and from each slave's.
    void RemoveResponse(const TResponse& d) const;

private:
    dtl::CRefPtr<vyn::CNetMsgDesc> mDesc;
};

} // namespace qor
