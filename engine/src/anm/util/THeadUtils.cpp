/*
 * Reads, searches and compares animation heads, which are arrays holding two elements per node:
 * its name, then a dictionary with its info. Nodes lie in depth-first order, so a subtree is one
 * contiguous run whose length follows from the stored tree size. The single-node readers check
 * bounds and types, and the searches and comparisons are built on them. Indices count array
 * elements, not nodes, and must point at a name element. Readers answer bad input with an empty
 * value or 0, while searches report a miss as the head's element count.
 */
#include "anm/util/THeadUtils.h"

#include "anm/util/anmGID.h"

namespace qor::anm {

using res::CResLock;

// A stored 0 and a node that is not a single integer both give 0, so callers cannot tell them
// apart. A signed -1 comes back as 0xFFFFFFFF.
std::uint32_t THeadUtils::ReadWord(const CResLock& node)
{
    const res::CResData* data = node.GetNode();
    if (!data) return 0;
    const res::EType type = data->GetType();
    if ((type != res::eUnsigned && type != res::eInt) || data->GetCount() != 0) return 0;
    return data->GetValue();
}

// Counts elements, so a head of 3 nodes gives 6. Anything but an array of size 0 counts as empty,
// which makes the bounds tests built on this refuse every index.
std::uint32_t THeadUtils::GetCount(const CResLock& head)
{
    return head.GetType() == res::eArray && head.GetSize() == 0 ? head.GetCount() : 0u;
}

THeadUtils::HStr THeadUtils::GetName(const CResLock& head, std::uint32_t index)
{
    if (index >= GetCount(head)) return HStr();
    return head.ArrayVal(index).AsStrId(HStr());
}

CResLock THeadUtils::GetInfo(const CResLock& head, std::uint32_t index)
{
    // The info element follows the name element; index + 1 must not wrap.
    const std::uint32_t count = GetCount(head);
    // Zero is tested first because count - 1 would wrap to the largest value and admit any index.
    // With 6 elements, index 4 passes and reads element 5, while index 5 has no partner and is
    // refused.
    if (count == 0 || index >= count - 1) return CResLock();
    CResLock info = head.ArrayVal(index + 1);
    // The readers below chain DictVal onto this result without testing it, so each failure must
    // come back as an empty lock.
    return info.GetType() == res::eDict ? info : CResLock();
}

THeadUtils::HStr THeadUtils::GetType(const CResLock& head, std::uint32_t index)
{
    // Info fields are fetched by position, not by key, so the eInfo constants must match the order
    // in which the dictionary was written.
    return GetInfo(head, index).DictVal(eInfoType).AsStrId(HStr());
}

std::uint32_t THeadUtils::GetNodeId(const CResLock& head, std::uint32_t index)
{
    return ReadWord(GetInfo(head, index).DictVal(eInfoNodeId));
}

std::uint32_t THeadUtils::GetParentId(const CResLock& head, std::uint32_t index)
{
    return ReadWord(GetInfo(head, index).DictVal(eInfoParentId));
}

// The size is in nodes and includes the node itself: a leaf has 1. Walkers double it to get
// elements, and 0 also stands for a missing value.
std::uint32_t THeadUtils::GetTreeSize(const CResLock& head, std::uint32_t index)
{
    return ReadWord(GetInfo(head, index).DictVal(eInfoTreeSize));
}

CResLock THeadUtils::GetOffsets(const CResLock& head, std::uint32_t index)
{
    CResLock offsets = GetInfo(head, index).DictVal(eInfoOffset);
    return offsets.GetType() == res::eDict ? offsets : CResLock();
}

// The first entry with the name decides, and out is written only on success, so a caller's default
// survives a miss.
bool THeadUtils::FindOffset(const CResLock& offsets, const HStr& name, std::uint32_t& out)
{
    if (offsets.GetType() != res::eDict) return false;
    const std::uint32_t n = offsets.GetCount();
    for (std::uint32_t i = 0; i < n; ++i) {
        if (offsets.DictKey(i).AsStrId(HStr()) != name) continue;
        // A nested group under the name is not a channel offset.
        const CResLock value = offsets.DictVal(i);
        const res::EType type = value.GetType();
        if ((type != res::eUnsigned && type != res::eInt) || value.GetCount() != 0) return false;
        out = value.GetNode()->GetValue();
        return true;
    }
    return false;
}

// Entries are compared pairwise by position, so the same offsets in another order count as
// different. Anything that is not a dictionary counts as having no entries, which makes a missing
// group equal to an empty one.
bool THeadUtils::CompareOffsets(const CResLock& lhs, const CResLock& rhs)
{
    const std::uint32_t n = lhs.GetType() == res::eDict ? lhs.GetCount() : 0u;
    const std::uint32_t m = rhs.GetType() == res::eDict ? rhs.GetCount() : 0u;
    if (n != m) return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (lhs.DictKey(i).AsStrId(HStr()) != rhs.DictKey(i).AsStrId(HStr())) return false;
        const CResLock l = lhs.DictVal(i);
        const CResLock r = rhs.DictVal(i);
        if (l.GetType() == res::eDict) {
            // The resource check bounds the nesting depth, so this recursion ends.
            if (r.GetType() != res::eDict || !CompareOffsets(l, r)) return false;
        } else {
            const std::uint32_t lw = l.GetNode() ? l.GetNode()->GetValue() : 0u;
            const std::uint32_t rw = r.GetNode() ? r.GetNode()->GetValue() : 0u;
            // A missing node was read as 0 above; comparing emptiness as well keeps it from
            // matching a stored 0.
            if (l.IsEmpty() != r.IsEmpty() || lw != rw) return false;
        }
    }
    return true;
}

bool THeadUtils::HasPropOffsets(const CResLock& head, std::uint32_t index)
{
    const CResLock offsets = GetOffsets(head, index);
    const std::uint32_t n = offsets.GetCount();
    for (std::uint32_t i = 0; i < n; ++i) {
        const HStr key = offsets.DictKey(i).AsStrId(HStr());
        // These five are the transform names that the codec factories handle as positions,
        // rotations and scales; the first key outside them settles the answer.
        if (key != gid_Positions && key != gid_Rotations && key != gid_Scales && key != gid_BonePos &&
            key != gid_BoneRot)
            return true;
    }
    return false;
}

std::uint32_t THeadUtils::SubtreeEnd(const CResLock& head, std::uint32_t first)
{
    const std::uint64_t count = GetCount(head);
    if (first >= count) return static_cast<std::uint32_t>(count);
    // Computed in 64 bits, since doubling a size of 0x80000000 would wrap to 0, and then clamped:
    // first 2 with size 3 ends at 8, or at 6 if the head has 6 elements. Size 0 gives an empty
    // range that excludes even the first node.
    const std::uint64_t end = std::uint64_t(first) + 2ull * GetTreeSize(head, first);
    return static_cast<std::uint32_t>(end < count ? end : count);
}

bool THeadUtils::CompareHeaders(const CResLock& lhs, std::uint32_t a, const CResLock& rhs, std::uint32_t b)
{
    if (lhs.IsEmpty() != rhs.IsEmpty()) return false;
    if (lhs.IsEmpty()) return true;
    // The same node of the same resource needs no walk.
    if (lhs.GetRes() == rhs.GetRes() && lhs.GetNode() == rhs.GetNode() && a == b) return true;
    const std::uint32_t lcount = GetCount(lhs);
    const std::uint32_t rcount = GetCount(rhs);
    const std::uint32_t size = GetTreeSize(lhs, a);
    for (std::uint64_t j = 0; j < size; ++j) {
        const std::uint64_t li = a + 2 * j;
        const std::uint64_t ri = b + 2 * j;
        // A tree size may claim more nodes than the array holds, so the walk stops where lhs ends;
        // up to there, rhs must have a partner for each node.
        if (li >= lcount) break;
        if (ri >= rcount) return false;
        const auto l = static_cast<std::uint32_t>(li);
        const auto r = static_cast<std::uint32_t>(ri);
        if (GetName(lhs, l) != GetName(rhs, r)) return false;
        // In depth-first order, equal sizes at each step mean equal tree shapes, so node and
        // parent ids need no comparison and may differ between heads.
        if (GetTreeSize(lhs, l) != GetTreeSize(rhs, r)) return false;
        if (!CompareOffsets(GetOffsets(lhs, l), GetOffsets(rhs, r))) return false;
    }
    return true;
}

std::uint32_t THeadUtils::NextSibling(const CResLock& head, std::uint32_t index)
{
    const std::uint32_t count = GetCount(head);
    if (index >= count) return count;
    const std::uint32_t size = GetTreeSize(head, index);
    // A node claiming no subtree has no place to end, hence no sibling;
    // answering itself would make sibling walks loop forever.
    if (size == 0) return count;
    const std::uint64_t j = std::uint64_t(index) + 2ull * size;
    if (j >= count) return count;
    const auto next = static_cast<std::uint32_t>(j);
    // The element after a subtree is either the next sibling or a node further up, and the parent
    // id tells which. Take R at 0 with size 4, A at 2 with size 2, its child B at 4 and C at 6: A
    // leads to C, while B also lands on 6 but has another parent and gets count.
    return GetParentId(head, index) == GetParentId(head, next) ? next : count;
}

// The start node itself is tested first, and siblings before it are not seen; begin at the first
// child to cover a whole level.
std::uint32_t THeadUtils::FindSibling(const CResLock& head, std::uint32_t index, const HStr& name)
{
    const std::uint32_t count = GetCount(head);
    // NextSibling only moves forward, so this ends.
    while (index < count) {
        if (GetName(head, index) == name) return index;
        index = NextSibling(head, index);
    }
    return count;
}

std::uint32_t THeadUtils::FindChunk(const CResLock& head, std::uint32_t first, const HStr& name)
{
    const std::uint32_t count = GetCount(head);
    const std::uint32_t end = SubtreeEnd(head, first);
    // Steps of two skip the info elements. The range covers the start node and descendants at any
    // depth, not just its children.
    for (std::uint32_t i = first; i < end; i += 2)
        if (GetName(head, i) == name) return i;
    return count;
}

std::uint32_t THeadUtils::FindChunkWithParent(const CResLock& head, std::uint32_t first, const HStr& name,
                                              const HStr& parent)
{
    const std::uint32_t count = GetCount(head);
    const std::uint32_t p = FindChunk(head, first, parent);
    // The parent may be any ancestor, and since its own node is searched too, equal names return
    // it. Only the first node with the parent's name is tried, even if a later one holds a match.
    return p == count ? count : FindChunk(head, p, name);
}

} // namespace qor::anm
