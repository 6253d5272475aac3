// Message descriptor handles: responses, reaching the registry's family.
#include "vyn/net/msg/NetMsgDesc.h"

#include "vyn/net/msg/NetMsgReg.h"

namespace qor {

namespace {

// Adds and removes response delegates on a message, in the held descriptor and in those with the
// same id in related registries. Adding reaches the slaves; removing reaches the master as well.
void RemoveAll(dtl::vector<vynNetMsgDesc::TResponse>& list, const vynNetMsgDesc::TResponse& d)
{
    // Runs backwards so an erase does not shift entries still to be checked: with matches at 1 and
    // 2, erasing 2 leaves 1 in place.
    for (std::uint32_t i = list.size(); i-- > 0;)
        if (list[i] == d) list.erase(list.begin() + i);
}

void RemoveFrom(const vyn::CNetMsgRegImp* registry, std::uint16_t id, const vynNetMsgDesc::TResponse& d)
{
    if (!registry) return;
    const vynNetMsgDesc desc = registry->GetMsgInfo(id);
    if (desc.IsOk()) RemoveAll(desc.Get()->mResponses, d);
}

} // namespace

void vynNetMsgDesc::AddResponse(const TResponse& d) const
{
    if (!mDesc) return;
    (void)mDesc->mResponses.push_back(d);
    const vyn::CNetMsgRegImp* owner = mDesc->mOwner;
    if (!owner || mDesc->mId == kNetMsgIdNone) return;
    for (vyn::CNetMsgRegImp* slave : owner->GetSlaves()) {
        const vynNetMsgDesc same = slave->GetMsgInfo(mDesc->mId);
        // A slave may hold the very same descriptor, which already got the delegate above.
        if (same.IsOk() && same.Get() != mDesc.get()) (void)same.Get()->mResponses.push_back(d);
    }
}

void vynNetMsgDesc::RemoveResponse(const TResponse& d) const
{
    if (!mDesc) return;
    RemoveAll(mDesc->mResponses, d);
    const vyn::CNetMsgRegImp* owner = mDesc->mOwner;
    if (!owner || mDesc->mId == kNetMsgIdNone) return;
    RemoveFrom(owner->GetMaster(), mDesc->mId, d);
    for (vyn::CNetMsgRegImp* slave : owner->GetSlaves()) RemoveFrom(slave, mDesc->mId, d);
}

} // namespace qor
