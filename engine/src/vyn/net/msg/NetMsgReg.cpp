// Message registries: the kernel messages, registration in a family of
// master and slaves, and the delegate lists.
#include "vyn/net/msg/NetMsgReg.h"

#include "sal/libc/stringOps.h"
#include "vyn/net/msg/NetInt64.h"
#include "vyn/net/msg/vynNetGIDs.h"
#include "vyn/net/vynNetSocket.h"

namespace qor {

namespace vyn {

namespace {

// Holds a pointer to the name and a function for the type, so both are read when Init walks the
// table and not while the table itself is being built.
struct TKernelMsg {
    const HashString<CHStrMgrNS>* mName;
    dtl::TTypeId (*mTypeId)();
    std::uint16_t mSize;
};

// Type id 0 means "not known yet": AddMsg__ lets a later registration of the same name and size
// fill it in.
dtl::TTypeId NoType() { return 0; }

// Fixed order: their ids are part of the protocol.
const TKernelMsg kKernelMsgs[kNetKernelMsgCount] = {
    {&gid_dummy_error_msg, &NoType, 0},
    {&gid_InfMasterReady, &NoType, 0},
    {&gid_AskMessagesTable, &NoType, 0},
    {&gid_ResMessagesTable, &dtl::TypeId<TListenerInfoMsg>, TListenerInfoMsg::kWireSize},
    {&gid_MCastHello, &dtl::TypeId<TMCastHelloMsg>, sizeof(TMCastHelloMsg)},
    {&gid_AskMCastHello, &NoType, 0},
    {&gid_BehalfRemoteConn, &NoType, 0xfffe},
    {&gid_InfRegisterMessage, &dtl::TypeId<TListenerInfoMsg>, TListenerInfoMsg::kWireSize},
    {&gid_NotifyPing, &dtl::TypeId<vynNetResponsePing>, sizeof(vynNetResponsePing)},
    {&gid_SetCheckPing, &dtl::TypeId<bool>, 1},
    {&gid_AskVersionOk, &dtl::TypeId<std::int32_t>, 4},
    {&gid_ResVersionOk, &dtl::TypeId<std::int32_t>, 4},
    {&gid_Reconnecting, &dtl::TypeId<vynNetInt64>, sizeof(vynNetInt64)},
    {&gid_ResReconnecting, &dtl::TypeId<bool>, 1},
};

// Walks backwards so that an erase shifts only entries already looked at; duplicates of the value
// all go.
template <class T> void RemoveAll(dtl::vector<T>& list, const T& value)
{
    for (std::uint32_t i = list.size(); i-- > 0;)
        if (list[i] == value) list.erase(list.begin() + i);
}

} // namespace

bool CNetMsgRegImp::Init(vynNetPeerType type)
{
    // End must come before Clear: it needs the lists to unlink the family and reset the
    // descriptors, while Clear merely forgets them.
    End();
    Clear();
    mPeerType = type;
    mInit = true;
    // The lists are empty here, so ids follow array order: gid_dummy_error_msg gets 0,
    // gid_ResMessagesTable gets 3.
    for (const TKernelMsg& k : kKernelMsgs) (void)AddNewMsg_Online(*k.mName, k.mTypeId(), k.mSize);
    mKernelCount = mOnline.size();
    return true;
}

bool CNetMsgRegImp::Init(CNetMsgRegImp* master)
{
    // Runs ahead of the check, so a refused master still leaves this registry empty and
    // uninitialised.
    End();
    Clear();
    // A chain of masters would let a response or a registration reach only
    // part of the family.
    if (!master || master == this || master->mMaster) return false;
    const bool ok = Init(master->mPeerType);
    for (const vynNetMsgDesc& m : master->mOnline) {
        // Kernel messages are found by name, since Init has just added them. Others go online or
        // offline by peer type, so one that is online in the master may start offline here.
        vynNetMsgDesc mine = AddMsg__(m.MsgStrId(), m.DataTypeId(), m.DataTypeSize());
        if (!mine.IsOk()) continue;
        for (const TResponse& r : *m.Responses()) (void)mine.Get()->mResponses.push_back(r);
    }
    for (const vynNetMsgDesc& m : master->mOffline) (void)AddMsg(m.MsgStrId(), m.DataTypeId(), m.DataTypeSize());
    // The link is made only after both loops: AddMsg forwards to mMaster, which would otherwise be
    // the very registry whose lists are being walked.
    if (!master->mSlaves.push_back(this)) {
        End();
        return false;
    }
    mMaster = master;
    return ok;
}

void CNetMsgRegImp::End()
{
    if (!mInit) return;
    // Must precede the reset of mMaster, or the master would keep a pointer to a registry that has
    // left the family.
    if (mMaster) RemoveAll(mMaster->mSlaves, this);
    mMaster = nullptr;
    for (CNetMsgRegImp* slave : mSlaves) slave->mMaster = nullptr;
    mSlaves.clear();
    mRegisteredDelegates.clear();
    mResponsesAll.clear();
    for (dtl::vector<vynNetMsgDesc>* list : {&mOnline, &mOffline}) {
        for (vynNetMsgDesc& d : *list) {
            // Handles held elsewhere can outlive the list; without an owner, GetItsYours turns
            // them down.
            d.Get()->mId = kNetMsgIdNone;
            d.Get()->mOwner = nullptr;
        }
        list->clear();
    }
    mInit = false;
}

void CNetMsgRegImp::Clear()
{
    mSlaves.clear();
    mMaster = nullptr;
    mOnline.clear();
    mOffline.clear();
}

vynNetMsgDesc CNetMsgRegImp::SearchMsgDesc(const dtl::vector<vynNetMsgDesc>& list, const HashString<CHStrMgrNS>& name)
{
    for (const vynNetMsgDesc& d : list)
        if (d.Get()->mName == name) return d;
    return vynNetMsgDesc();
}

// Does not look for an equal name, so callers search first, and leaves the id to the online
// variant.
vynNetMsgDesc CNetMsgRegImp::AddNewMsg(dtl::vector<vynNetMsgDesc>& list, const HashString<CHStrMgrNS>& name,
                                       dtl::TTypeId typeId, std::uint16_t typeSize)
{
    const unsigned int length = sal::StrLength(name.c_str());
    // CreateNetDataMsgs copies the name into the 64 bytes before the size without a length check
    // of its own; this limit keeps it inside.
    if (length == 0 || length > static_cast<unsigned int>(kNetMsgNameMax)) return vynNetMsgDesc();
    if (list.size() >= static_cast<std::uint32_t>(kNetMsgTableMaxRecords)) return vynNetMsgDesc();
    CNetMsgDesc* desc = dtl::NewRefCounted<CNetMsgDesc>();
    if (!desc) return vynNetMsgDesc();
    vynNetMsgDesc handle(desc);
    desc->mName = name;
    desc->mTypeId = typeId;
    desc->mTypeSize = typeSize;
    desc->mOwner = this;
    if (!list.push_back(handle)) return vynNetMsgDesc();
    return handle;
}

vynNetMsgDesc CNetMsgRegImp::AddNewMsg_Online(const HashString<CHStrMgrNS>& name, dtl::TTypeId typeId,
                                              std::uint16_t typeSize)
{
    vynNetMsgDesc desc = AddNewMsg(mOnline, name, typeId, typeSize);
    if (!desc.IsOk()) return desc;
    // An id is the position in mOnline, which GetMsgInfo relies on: the 15th message gets 14. It
    // is set before the observers run, so they see it.
    desc.Get()->mId = static_cast<std::uint16_t>(mOnline.size() - 1);
    OnNewMsgAdded(desc);
    return desc;
}

vynNetMsgDesc CNetMsgRegImp::AddNewMsg_Offline(const HashString<CHStrMgrNS>& name, dtl::TTypeId typeId,
                                               std::uint16_t typeSize)
{
    vynNetMsgDesc desc = AddNewMsg(mOffline, name, typeId, typeSize);
    if (desc.IsOk()) OnNewMsgAdded(desc);
    return desc;
}

void CNetMsgRegImp::OnNewMsgAdded(vynNetMsgDesc& desc)
{
    // Works on copies, because a delegate may change these lists while it is called. Responses are
    // attached first, so observers receive a complete descriptor.
    const dtl::vector<TResponse> responses(mResponsesAll);
    for (const TResponse& r : responses) desc.AddResponse(r);
    const dtl::vector<TRegistered> observers(mRegisteredDelegates);
    for (const TRegistered& o : observers) o(desc);
}

// Registers in this registry alone, which lets AddMsg call it across the family without calls
// going round in circles.
vynNetMsgDesc CNetMsgRegImp::AddMsg__(const HashString<CHStrMgrNS>& name, dtl::TTypeId typeId, std::uint16_t typeSize)
{
    vynNetMsgDesc found = SearchMsgDesc(mOnline, name);
    if (!found.IsOk()) found = SearchMsgDesc(mOffline, name);
    if (!found.IsOk())
        return (mPeerType == kNetPeerListener || mPeerType == kNetPeerOther)
                   ? AddNewMsg_Online(name, typeId, typeSize)
                   : AddNewMsg_Offline(name, typeId, typeSize);
    // A different size is refused with an empty handle. A different known type is not: the message
    // is returned with its old type.
    if (found.DataTypeSize() != typeSize) return vynNetMsgDesc();
    if (found.DataTypeId() == 0 || found.DataTypeId() == typeId) found.Get()->mTypeId = typeId;
    return found;
}

// A slave's registration reaches itself and its master, but not the master's other slaves. The
// handle returned is this registry's own.
vynNetMsgDesc CNetMsgRegImp::AddMsg(const HashString<CHStrMgrNS>& name, dtl::TTypeId typeId, std::uint16_t typeSize)
{
    const dtl::vector<CNetMsgRegImp*> slaves(mSlaves);
    for (CNetMsgRegImp* slave : slaves) (void)slave->AddMsg__(name, typeId, typeSize);
    vynNetMsgDesc desc = AddMsg__(name, typeId, typeSize);
    if (mMaster) (void)mMaster->AddMsg__(name, typeId, typeSize);
    return desc;
}

bool CNetMsgRegImp::MoveToOnline(const HashString<CHStrMgrNS>& name)
{
    if (mOnline.size() >= static_cast<std::uint32_t>(kNetMsgTableMaxRecords)) return false;
    for (std::uint32_t i = 0; i < mOffline.size(); ++i) {
        if (mOffline[i].Get()->mName != name) continue;
        const vynNetMsgDesc desc = mOffline[i];
        // Pushed before it is erased, so a failed push leaves the message offline. No delegates
        // run, as they were told when it was first added.
        if (!mOnline.push_back(desc)) return false;
        mOffline.erase(mOffline.begin() + i);
        desc.Get()->mId = static_cast<std::uint16_t>(mOnline.size() - 1);
        return true;
    }
    return false;
}

vynNetMsgDesc CNetMsgRegImp::GetMsgInfo(std::uint16_t id) const
{
    return IsValidMsgId(id) ? mOnline[id] : vynNetMsgDesc();
}

// Accepts descriptors of this registry, its master or its direct slaves; one from a fellow slave
// is refused.
bool CNetMsgRegImp::GetItsYours(const vynNetMsgDesc& desc) const
{
    if (!desc.IsOk() || !desc.Get()->mOwner) return false;
    const CNetMsgRegImp* owner = desc.Get()->mOwner;
    if (owner == this || owner == mMaster) return true;
    for (const CNetMsgRegImp* slave : mSlaves)
        if (slave == owner) return true;
    return false;
}

// Covers present messages directly and later ones through mResponsesAll, which OnNewMsgAdded
// applies. Slaves are not touched.
void CNetMsgRegImp::AddResponseAllMsgs(const TResponse& d)
{
    if (d.empty()) return;
    for (dtl::vector<vynNetMsgDesc>* list : {&mOnline, &mOffline})
        for (vynNetMsgDesc& desc : *list) desc.AddResponse(d);
    (void)mResponsesAll.push_back(d);
}

void CNetMsgRegImp::RemoveResponseAllMsgs(const TResponse& d)
{
    if (d.empty()) return;
    for (dtl::vector<vynNetMsgDesc>* list : {&mOnline, &mOffline})
        for (vynNetMsgDesc& desc : *list) desc.RemoveResponse(d);
    RemoveAll(mResponsesAll, d);
}

// Reports only messages added from now on; those already registered are not replayed.
void CNetMsgRegImp::AddRegisteredMsgDelegate(const TRegistered& d)
{
    if (!d.empty()) (void)mRegisteredDelegates.push_back(d);
}

void CNetMsgRegImp::RemoveRegisteredMsgDelegate(const TRegistered& d) { RemoveAll(mRegisteredDelegates, d); }

} // namespace vyn

bool vynNetMsgReg::Init(vynNetPeerType type)
{
    // The implementation is created once; a repeated call restarts the same object.
    if (!mImp) {
        vyn::CNetMsgRegImp* imp = dtl::NewRefCounted<vyn::CNetMsgRegImp>();
        if (!imp) return false;
        mImp = imp;
    }
    return mImp->Init(type);
}

} // namespace qor
