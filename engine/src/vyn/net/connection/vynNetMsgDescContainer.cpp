// Message descriptor containers.
#include "vyn/net/connection/vynNetMsgDescContainer.h"

#include "dtl/type_id.h"
#include "res/CRes.h"
#include "vyn/mem/memory.h"
#include "vyn/net/msg/NetData.h"
#include "vyn/ptable/CPropTable.h"

namespace qor {

namespace vyn {

// Keeps message descriptors by name for one connection and records each response bound through it,
// so that End can take back exactly those. CNetMsgDescContainer does the work;
// vynNetMsgDescContainer is a handle that creates it in its first Init and forwards to it. Init
// has to come first, because descriptors are registered through the stored connection. The
// PropTable, Res and Variable forms only fill in the type and size.
bool CNetMsgDescContainer::Init(vynNetConnection& connection)
{
    End();
    // End returns early when the container was not initialised, so the default is cleared here as
    // well. A default response therefore has to be set after Init.
    mDefault = TResponse();
    mInit = connection.IsOk();
    if (mInit)
        mConnection = connection;
    else
        End();
    return mInit;
}

void CNetMsgDescContainer::End()
{
    if (!mInit) return;
    // The descriptors are shared with the connection, so responses left on them would still be
    // called after this container has let go.
    for (const TResponseItem& item : mBound) item.mDesc.RemoveResponse(item.mResponse);
    mBound.clear();
    mDescs.clear();
    mDefault = TResponse();
    mConnection.Reset();
    mInit = false;
}

// A linear search that adds an empty entry on a miss, so even a plain lookup grows the list. The
// reference is good only until the next new name, which may move the entries.
vynNetMsgDesc& CNetMsgDescContainer::GetMsgDesc(const TName& name)
{
    std::uint32_t i = 0;
    while (i < mDescs.size() && mDescs[i].mName != name) ++i;
    if (i == mDescs.size()) {
        TEntry* entry = mDescs.push_back(TEntry{name, vynNetMsgDesc()});
        if (!entry) {
            static vynNetMsgDesc sNoMemory;
            // Cleared on each use, so nothing written through an earlier reference shows up here.
            sNoMemory = vynNetMsgDesc();
            return sNoMemory;
        }
        return entry->mDesc;
    }
    return mDescs[i].mDesc;
}

bool CNetMsgDescContainer::AddMsg(const TName& name, dtl::TTypeId typeId, std::uint16_t size)
{
    vynNetMsgDesc& desc = GetMsgDesc(name);
    // Only an unbound entry is registered; a later call with the same name keeps the first
    // descriptor and ignores its type and size.
    if (!desc.IsOk()) desc = mConnection.AddMsg(name, typeId, size);
    return true;
}

bool CNetMsgDescContainer::BindResponse(const TName& name, dtl::TTypeId typeId, std::uint16_t size,
                                        const TResponse& response)
{
    vynNetMsgDesc& entry = GetMsgDesc(name);
    if (!entry.IsOk()) entry = mConnection.AddMsg(name, typeId, size);
    const vynNetMsgDesc desc = entry;
    // Bound on the descriptor and then recorded in mBound, the list that End and
    // SetDefaultResponse work from. Binding the same response twice makes two records.
    desc.AddResponse(response);
    (void)mBound.push_back(TResponseItem{desc, response});
    return true;
}

bool CNetMsgDescContainer::BindDefaultResponse(const TName& name, dtl::TTypeId typeId, std::uint16_t size)
{
    // Having no default counts as success, with nothing registered or bound.
    if (mDefault.empty()) return true;
    return BindResponse(name, typeId, size, mDefault);
}

bool CNetMsgDescContainer::SetDefaultResponse(const TResponse& response)
{
    if (!mDefault.empty())
        for (const TResponseItem& item : mBound)
            if (item.mResponse == mDefault) item.mDesc.RemoveResponse(item.mResponse);
    mDefault = response;
    return true;
}

} // namespace vyn

namespace {

vynNetMsgDesc& Dummy()
{
    static vynNetMsgDesc sDummy;
    sDummy = vynNetMsgDesc(); // a caller may have written through it
    return sDummy;
}

dtl::TTypeId PropTableType() { return dtl::TypeId<CPropTable>(); }
dtl::TTypeId ResType() { return dtl::TypeId<res::CRes>(); }

} // namespace

bool vynNetMsgDescContainer::Init(vynNetConnection& connection)
{
    // The container is made once and reused; a repeated Init ends the old bindings inside it
    // first.
    if (!mContainer) {
        vyn::CNetMsgDescContainer* made = dtl::NewRefCounted<vyn::CNetMsgDescContainer>();
        if (!made) return false;
        mContainer = dtl::CRefPtr<vyn::CNetMsgDescContainer>(made);
    }
    return mContainer->Init(connection);
}

bool vynNetMsgDescContainer::SetDefaultResponse(const TResponse& response)
{
    // Before a successful Init there is no container, and this and the other forwarding calls
    // return false.
    return mContainer && mContainer->SetDefaultResponse(response);
}

bool vynNetMsgDescContainer::AddMsg(const TName& name, dtl::TTypeId typeId, std::uint16_t size)
{
    return mContainer && mContainer->AddMsg(name, typeId, size);
}
bool vynNetMsgDescContainer::AddMsgPropTable(const TName& name)
{
    return AddMsg(name, PropTableType(), vynNetMsgVariableSize);
}
bool vynNetMsgDescContainer::AddMsgRes(const TName& name) { return AddMsg(name, ResType(), vynNetMsgVariableSize); }
// Variable messages carry type id 0 in place of an element type.
bool vynNetMsgDescContainer::AddMsgVariable(const TName& name) { return AddMsg(name, 0, vynNetMsgVariableSize); }

bool vynNetMsgDescContainer::BindResponse(const TName& name, dtl::TTypeId typeId, std::uint16_t size,
                                          const TResponse& response)
{
    return mContainer && mContainer->BindResponse(name, typeId, size, response);
}
bool vynNetMsgDescContainer::BindResponsePropTable(const TName& name, const TResponse& response)
{
    return BindResponse(name, PropTableType(), vynNetMsgVariableSize, response);
}
bool vynNetMsgDescContainer::BindResponseRes(const TName& name, const TResponse& response)
{
    return BindResponse(name, ResType(), vynNetMsgVariableSize, response);
}
bool vynNetMsgDescContainer::BindResponseVariable(const TName& name, const TResponse& response)
{
    return BindResponse(name, 0, vynNetMsgVariableSize, response);
}

bool vynNetMsgDescContainer::BindDefaultResponse(const TName& name, dtl::TTypeId typeId, std::uint16_t size)
{
    return mContainer && mContainer->BindDefaultResponse(name, typeId, size);
}
bool vynNetMsgDescContainer::BindDefaultResponsePropTable(const TName& name)
{
    return BindDefaultResponse(name, PropTableType(), vynNetMsgVariableSize);
}
bool vynNetMsgDescContainer::BindDefaultResponseRes(const TName& name)
{
    return BindDefaultResponse(name, ResType(), vynNetMsgVariableSize);
}
bool vynNetMsgDescContainer::BindDefaultResponseVariable(const TName& name)
{
    return BindDefaultResponse(name, 0, vynNetMsgVariableSize);
}

vynNetMsgDesc& vynNetMsgDescContainer::GetMsgDesc(const TName& name)
{
    // Without a container the caller gets a valid reference, but whatever is written to it is
    // cleared by the next such call.
    return mContainer ? mContainer->GetMsgDesc(name) : Dummy();
}

} // namespace qor
