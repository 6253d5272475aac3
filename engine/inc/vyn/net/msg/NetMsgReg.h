#pragma once
// Message registries: the list of message descriptors known on one
// connection, in id order (an id is the descriptor's index), beginning with
// the 14 kernel messages of the protocol. The accepting side gives ids in
// registration order; the connecting side keeps its own messages offline
// until the other end's messages table places them. A listener's registry
// is the master of one slave registry per accepted client.
//
// Every id must be placeable in one messages table, and the table travels in
// one frame (payload bytes are a 16-bit count): a registry therefore holds at
// most kNetMsgTableMaxRecords messages in each list and refuses more.

#include <cstddef>
#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "vyn/net/msg/NetMsgDesc.h"
#include "vyn/strings/HashString.h"

namespace qor {

class vynNetData;

// How a registry places new user messages: 1 (listeners) and 3 online with
// the next id, 2 (talkers) offline until a messages table places them.
using vynNetPeerType = std::int32_t;
inline constexpr vynNetPeerType kNetPeerListener = 1;
inline constexpr vynNetPeerType kNetPeerTalker = 2;
inline constexpr vynNetPeerType kNetPeerOther = 3;

// One record of a messages table: 68 bytes on the wire, little-endian.
struct TListenerInfoMsg {
    static constexpr std::size_t kWireSize = 68;
    static constexpr std::size_t kNameSize = 64; // the name and its terminator
    char mName[kNameSize] = {};
    std::uint16_t mSize = 0; // element size of the message's payload
};

// A kernel message's multicast greeting, 140 bytes; nothing sends it.
namespace vyn {
struct TMCastHelloMsg {
    std::uint8_t mBytes[140] = {};
};
} // namespace vyn

inline constexpr int kNetKernelMsgCount = 14;
// Longest message name, without the terminator.
inline constexpr int kNetMsgNameMax = 62;
// Records that fit one frame's payload: 65,535 / 68.
inline constexpr int kNetMsgTableMaxRecords = 65535 / static_cast<int>(TListenerInfoMsg::kWireSize);

namespace vyn {

class CNetMsgRegImp : public dtl::CRefCount {
public:
    using TResponse = vynNetMsgDesc::TResponse;
    using TRegistered = dtl::delegate<void(const vynNetMsgDesc&)>;

    CNetMsgRegImp() = default;
    ~CNetMsgRegImp() override { End(); }
    CNetMsgRegImp(const CNetMsgRegImp&) = delete;
    CNetMsgRegImp& operator=(const CNetMsgRegImp&) = delete;

    // Empties everything, then registers the kernel messages online; true.
    bool Init(vynNetPeerType type);
    // Becomes a slave of master: Init with the master's peer type, then the
    // master's online messages (in id order, with their responses) and its
    // offline ones. False, left empty and unlinked, for a null master, this
    // registry itself, or a master that is itself a slave.
    bool Init(CNetMsgRegImp* master);
    // Unlinks from the master and the slaves, empties the delegate lists,
    // and makes every descriptor read id none with no owner. Nothing when
    // not initialised.
    void End();
    // Empties the slave list (without telling the slaves), forgets the
    // master and drops both message lists.
    void Clear();

    // Registration in the whole family: slaves first, then here (the
    // result), then the master.
    vynNetMsgDesc AddMsg(const HashString<CHStrMgrNS>& name, dtl::TTypeId typeId, std::uint16_t typeSize);
    // Registration here alone: a new message goes online or offline by peer
    // type; an existing name with another element size is refused
    // (unbound); with the same size a placeholder (type 0) takes the type.
    vynNetMsgDesc AddMsg__(const HashString<CHStrMgrNS>& name, dtl::TTypeId typeId, std::uint16_t typeSize);
    // Moves the offline descriptor of that name online with the next id;
    // false when there is none or the online list is full.
    bool MoveToOnline(const HashString<CHStrMgrNS>& name);

    vynNetMsgDesc GetMsgInfo(std::uint16_t id) const;
    bool IsValidMsgId(std::uint16_t id) const { return id != kNetMsgIdNone && id < mOnline.size(); }
    bool IsKernelMsg(std::uint16_t id) const { return id < mKernelCount; }
    bool GetItsYours(const vynNetMsgDesc& desc) const;
    std::int32_t MsgsCount() const { return static_cast<std::int32_t>(mOnline.size()); }
    vynNetPeerType PeerType() const { return mPeerType; }
    bool IsInit() const { return mInit; }

    void AddResponseAllMsgs(const TResponse& d);
    void RemoveResponseAllMsgs(const TResponse& d);
    void AddRegisteredMsgDelegate(const TRegistered& d);
    void RemoveRegisteredMsgDelegate(const TRegistered& d);

    // Writes the records of online messages from .. to - 1 into a new table
    // payload; n = 0 leaves the payload as it was. False, payload unchanged,
    // unless 0 <= from <= to <= the online count.
    bool CreateNetDataMsgs(vynNetData* table, std::int32_t from, std::int32_t to) const;
    // Takes the other end's messages table, records in its id order. The
    // whole table is checked before anything changes: each record must hold
    // a terminated name of 1 to 62 characters, land at the id it has on the
    // other end (a name this side holds online must already have that id; a
    // new one must come next), and agree with the element size this side
    // registered for the name; the online count must stay within one frame's
    // table. A table that fails is reported (a failed-check notice naming
    // the record), changes nothing, and answers -1. Otherwise offline
    // messages move online and unknown names become placeholders (type 0)
    // at their ids; the answer is the online count. Null records or count
    // <= 0 only answer the online count.
    std::int32_t FillMessageTable(const TListenerInfoMsg* records, std::int32_t count);

    const dtl::vector<vynNetMsgDesc>& Online() const { return mOnline; }
    const dtl::vector<vynNetMsgDesc>& Offline() const { return mOffline; }
    CNetMsgRegImp* GetMaster() const { return mMaster; }
    const dtl::vector<CNetMsgRegImp*>& GetSlaves() const { return mSlaves; }

private:
    vynNetMsgDesc AddNewMsg(dtl::vector<vynNetMsgDesc>& list, const HashString<CHStrMgrNS>& name, dtl::TTypeId typeId,
                            std::uint16_t typeSize);
    vynNetMsgDesc AddNewMsg_Online(const HashString<CHStrMgrNS>& name, dtl::TTypeId typeId, std::uint16_t typeSize);
    vynNetMsgDesc AddNewMsg_Offline(const HashString<CHStrMgrNS>& name, dtl::TTypeId typeId, std::uint16_t typeSize);
    void OnNewMsgAdded(vynNetMsgDesc& desc);
    static vynNetMsgDesc SearchMsgDesc(const dtl::vector<vynNetMsgDesc>& list, const HashString<CHStrMgrNS>& name);
    bool CheckMessageTable(const TListenerInfoMsg* records, std::int32_t count) const;

    bool mInit = false;
    dtl::vector<vynNetMsgDesc> mOnline;  // index = id
    dtl::vector<vynNetMsgDesc> mOffline; // ids read none
    vynNetPeerType mPeerType = 0;
    std::uint32_t mKernelCount = 0;
    dtl::vector<TRegistered> mRegisteredDelegates;
    dtl::vector<TResponse> mResponsesAll;
    CNetMsgRegImp* mMaster = nullptr;    // not owned
    dtl::vector<CNetMsgRegImp*> mSlaves; // not owned
};

} // namespace vyn

// The shared handle on a registry; every query on an unbound handle gives
// the empty answer and every command does nothing.
class vynNetMsgReg {
public:
    using TResponse = vyn::CNetMsgRegImp::TResponse;
    using TRegistered = vyn::CNetMsgRegImp::TRegistered;

    vynNetMsgReg() = default;
    explicit vynNetMsgReg(vyn::CNetMsgRegImp* imp) : mImp(imp) {}

    bool operator==(const vynNetMsgReg& other) const { return mImp.get() == other.mImp.get(); }
    bool IsOk() const { return bool(mImp); }
    vyn::CNetMsgRegImp* Get() const { return mImp.get(); }
    vynNetPeerType PeerType() const { return mImp ? mImp->PeerType() : 0; }
    std::int32_t MsgsCount() const { return mImp ? mImp->MsgsCount() : 0; }

    // Makes the implementation when unbound (false only without memory),
    // then Init(type) on it.
    bool Init(vynNetPeerType type);
    vynNetMsgDesc AddMsg(const vyn::HashString<vyn::CHStrMgrNS>& name, dtl::TTypeId typeId, std::uint16_t typeSize)
    {
        return mImp ? mImp->AddMsg(name, typeId, typeSize) : vynNetMsgDesc();
    }
    vynNetMsgDesc GetMsgInfo(std::uint16_t id) const { return mImp ? mImp->GetMsgInfo(id) : vynNetMsgDesc(); }
    bool IsValidMsgId(std::uint16_t id) const { return mImp && mImp->IsValidMsgId(id); }
    bool IsKernelMsg(std::uint16_t id) const { return mImp && mImp->IsKernelMsg(id); }
    bool GetItsYours(const vynNetMsgDesc& desc) const { return mImp && mImp->GetItsYours(desc); }
    void AddResponseAllMsgs(const TResponse& d)
    {
        if (mImp) mImp->AddResponseAllMsgs(d);
    }
    void RemoveResponseAllMsgs(const TResponse& d)
    {
        if (mImp) mImp->RemoveResponseAllMsgs(d);
    }
    void AddRegisteredMsgDelegate(const TRegistered& d)
    {
        if (mImp) mImp->AddRegisteredMsgDelegate(d);
    }
    void RemoveRegisteredMsgDelegate(const TRegistered& d)
    {
        if (mImp) mImp->RemoveRegisteredMsgDelegate(d);
    }
    std::int32_t FillMessageTable(const TListenerInfoMsg* records, std::int32_t count)
    {
        return mImp ? mImp->FillMessageTable(records, count) : 0;
    }
    bool CreateNetDataMsgs(vynNetData* table, std::int32_t from, std::int32_t to) const
    {
        return mImp && mImp->CreateNetDataMsgs(table, from, to);
    }

private:
    dtl::CRefPtr<vyn::CNetMsgRegImp> mImp;
};

// Reads a table's wire bytes (68 per record) into records: false, nothing
// written, unless size is a whole number of records, at most capacity of
// them. `count` receives the number read.
bool vynNetReadMsgTable(const std::uint8_t* bytes, std::size_t size, TListenerInfoMsg* records, std::int32_t capacity,
                        std::int32_t* count);
// Takes a received table payload: its element size must be 68 and its bytes
// a whole number of records within one frame's table; then as
// FillMessageTable. -1 when the payload or the table is refused.
std::int32_t vynNetFillMessageTable(vynNetMsgReg& registry, const vynNetData& table);

} // namespace qor
