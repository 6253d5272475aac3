/*
 * Implements a cursor into a header tree, made of a locked header, an index into it and the parts
 * it came from. Queries hand the header and index to THeadUtils, while navigation works out a new
 * index and passes it to At. At turns an index out of range into an empty chunk, so a step that
 * leads nowhere shows up as a chunk the caller can test with IsEmpty.
 */
#include "anm/api/anmHeadChunk.h"

#include "anm/util/anmGID.h"
#include "anm/api/CHeadManager.h"
#include "anm/CAnimRes.h"
#include "anm/api/CTimeController.h"
#include "anm/api/anmAPI.h"
#include "anm/util/THeadUtils.h"

namespace qor {

using anm::THeadUtils;

anmHeadChunk::anmHeadChunk(const res::CResLock& lock)
{
    const anm::CAnimRes* anim = anm::AnimOf(lock);
    anm::IAnimParts* parts = anim ? anim->GetParts() : nullptr;
    if (!parts) return;
    std::uint32_t index = 0;
    mHead = parts->GetHeader(index, lock);
    mIndex = mHead.IsEmpty() ? 0u : index;
    mParts = parts;
}

std::uint32_t anmHeadChunk::GetCount() const { return THeadUtils::GetCount(mHead); }

anmHeadChunk anmHeadChunk::At(std::uint32_t index) const
{
    return index < GetCount() ? anmHeadChunk(mHead, index, mParts) : anmHeadChunk();
}

anmHeadChunk::HStr anmHeadChunk::GetName() const { return THeadUtils::GetName(mHead, mIndex); }
anmHeadChunk::HStr anmHeadChunk::GetType() const { return THeadUtils::GetType(mHead, mIndex); }
std::uint32_t anmHeadChunk::GetParentId() const { return THeadUtils::GetParentId(mHead, mIndex); }
std::uint32_t anmHeadChunk::GetSize() const { return THeadUtils::GetTreeSize(mHead, mIndex); }
res::CResLock anmHeadChunk::GetOffsets() const { return THeadUtils::GetOffsets(mHead, mIndex); }

bool anmHeadChunk::FindOffset(const HStr& name, std::uint32_t& out) const
{
    return THeadUtils::FindOffset(GetOffsets(), name, out);
}

bool anmHeadChunk::HasPropOffsets() const { return THeadUtils::HasPropOffsets(mHead, mIndex); }

anmHeadChunk anmHeadChunk::NextChunk() const
{
    // The next chunk starts two entries further on. Where adding 2 wraps, as 0xFFFFFFFE does to 0,
    // GetCount() is passed instead, which At refuses; the wrapped index would lead back to the
    // start of the tree.
    return IsEmpty() ? anmHeadChunk() : At(mIndex + 2u < mIndex ? GetCount() : mIndex + 2u);
}

anmHeadChunk anmHeadChunk::FirstChild() const
{
    // A tree size of 1 or less leaves no room for a child. Without this test NextChunk would
    // return a chunk from outside this one's subtree.
    if (IsEmpty() || GetSize() <= 1) return anmHeadChunk();
    return NextChunk();
}

anmHeadChunk anmHeadChunk::NextSibling() const
{
    return IsEmpty() ? anmHeadChunk() : At(THeadUtils::NextSibling(mHead, mIndex));
}

anmHeadChunk anmHeadChunk::FindSibling(const HStr& name) const
{
    return IsEmpty() ? anmHeadChunk() : At(THeadUtils::FindSibling(mHead, mIndex, name));
}

anmHeadChunk anmHeadChunk::FindChunk(const HStr& name) const
{
    return IsEmpty() ? anmHeadChunk() : At(THeadUtils::FindChunk(mHead, mIndex, name));
}

bool anmHeadChunk::IsCharacter() const
{
    anmHeadChunk c = *this;
    // A Root on top is optional and stepped over. Below it only first children are looked at, so a
    // Skeleton further along does not count.
    if (c.GetName() == anm::gid_Root) c = c.FirstChild();
    if (c.IsEmpty() || c.GetName() != anm::gid_Character) return false;
    const anmHeadChunk skeleton = c.FirstChild();
    return !skeleton.IsEmpty() && skeleton.GetName() == anm::gid_Skeleton;
}

bool anmHeadChunk::operator==(const anmHeadChunk& other) const
{
    return THeadUtils::CompareHeaders(mHead, mIndex, other.mHead, other.mIndex);
}

bool anmHeadChunk::CheckBinding(const CPropTableConst& table) const
{
    const anm::CAPI* api = anm::ModuleOf(mParts);
    return api && api->mHeadManager && api->mHeadManager->CheckBinding(mHead, mIndex, table);
}

} // namespace qor
