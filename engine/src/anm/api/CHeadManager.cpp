#include "anm/api/CHeadManager.h"

#include "anm/CAnimRes.h"
#include "anm/util/anmGID.h"
#include "anm/util/CPropRegistry.h"
#include "anm/util/IAnimParts.h"
#include "anm/util/THeadUtils.h"
#include "res/CResData.h"

namespace qor::anm {

using res::CResLock;

std::uint32_t BindImpl::GetPropIdByName(const CPropRegistry* registry, const vyn::HashString<vyn::CHStrMgrNS>& name)
{
    return registry ? registry->FindByName(name) : 0u;
}

const CPropRegistry* CHeadManager::Registry() const { return mParts.GetPropRegistry(); }

std::uint32_t CHeadManager::FindFromFile(const resFileId& file) const
{
    const std::uint32_t n = mHeads.size();
    for (std::uint32_t i = 0; i < n; ++i)
        if (mHeads[i].mFile == file) return i;
    return n;
}

CResLock CHeadManager::RegisterHeader(const resFileId& file)
{
    const std::uint32_t at = FindFromFile(file);
    if (at != mHeads.size()) {
        ++mHeads[at].mCount;
        return mHeads[at].mHead;
    }
    if (file.IsEmpty()) return CResLock();
    CResLock head;
    {
        // The lock keeps the document; the reference is not needed past it.
        const res::CResRef ref = mParts.GetHeadFile(file);
        head = CResLock(ref).DictFind(gid_AnmHeader);
    }
    // Only a head array can be walked; a head file naming yet another file
    // is not followed.
    // An empty head has no node to open: it reads as no head, as an inline
    // one does.
    if (head.GetType() != res::eArray || head.GetSize() != 0 || THeadUtils::GetCount(head) == 0) return CResLock();
    THeadInfo info;
    info.mFile = file;
    info.mHead = head;
    info.mCount = 1;
    if (!mHeads.push_back(info)) return CResLock();
    return head;
}

void CHeadManager::UnRegisterHeader(const resFileId& file)
{
    const std::uint32_t at = FindFromFile(file);
    if (at == mHeads.size()) return;
    if (--mHeads[at].mCount == 0) mHeads.erase(mHeads.begin() + at);
}

CResLock CHeadManager::GetHeader(std::uint32_t& index, const CResLock& lock) const
{
    if (lock.IsEmpty() || lock.GetRes()->GetTypeId() != dtl::TypeId<CAnimRes>()) return CResLock();
    const CResLock header = CResLock(lock.GetRes())(gid_AnmHeader);
    if (header.IsEmpty()) return CResLock();
    if (header.GetType() == res::eFileId) {
        const resFileId named = header.AsFile(resFileId());
        const std::uint32_t at = FindFromFile(resFileId(named.GetFolder(), named.GetName(), named.GetExtension()));
        if (at == mHeads.size()) return CResLock();
        index = 0;
        return mHeads[at].mHead;
    }
    // An inline head: a plain array. A lock on a node's info dictionary
    // opens the head at that node.
    // An empty array has no node at any index: no head to hand out.
    if (header.GetType() != res::eArray || header.GetSize() != 0 || THeadUtils::GetCount(header) == 0)
        return CResLock();
    std::uint32_t start = 0;
    if (lock.GetNode() != header.GetNode() && lock.GetType() == res::eDict && lock.GetCount() >= 2 &&
        lock.DictKey(THeadUtils::eInfoNodeId).AsStrId(HStr()) == gid_NodeId) {
        start = THeadUtils::ReadWord(lock.DictVal(THeadUtils::eInfoNodeId));
        // A "NodeId" that names no name element opens nothing.
        if ((start & 1u) != 0 || start >= THeadUtils::GetCount(header)) return CResLock();
    }
    index = start;
    return header;
}

} // namespace qor::anm
