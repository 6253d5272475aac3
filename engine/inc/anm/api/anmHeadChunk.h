#pragma once
// A reader on one node of an animation's head: the head array's lock and the
// node's chunk index (see anm/util/THeadUtils.h for the head's layout).
//
//   anmHeadChunk head(CResLock(animation));   // the first node of its head
//   for (anmHeadChunk c = head.FirstChild(); !c.IsEmpty(); c = c.NextSibling()) ...
//
// A reader keeps its head's resource locked while it lives. A move that finds
// nothing gives an empty reader, which answers empty names, 0 and false.

#include <cstdint>

#include "res/CResLock.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/HashString.h"

namespace qor::anm {
class IAnimParts;
}

namespace qor {

class anmHeadChunk {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    anmHeadChunk() = default;
    // The head of the animation that `lock` points into, through the head
    // registry of the module whose parts the animation was loaded with
    // (CHeadManager::GetHeader): at its first node, or at the node whose
    // info dictionary `lock` is on. Empty when `lock` is not on an animation
    // resource, the animation has no usable head, or its parts have no
    // module. The reader keeps those parts for CheckBinding.
    explicit anmHeadChunk(const res::CResLock& lock);
    // A reader on head array `head` at chunk index `index`, without lookup;
    // CheckBinding asks the module of `parts` (none: it answers false).
    anmHeadChunk(const res::CResLock& head, std::uint32_t index, anm::IAnimParts* parts = nullptr)
        : mHead(head), mIndex(index), mParts(parts)
    {}

    bool IsEmpty() const { return mHead.IsEmpty(); }
    const res::CResLock& GetHead() const { return mHead; }
    std::uint32_t GetIndex() const { return mIndex; }
    // Elements of the head array.
    std::uint32_t GetCount() const;

    HStr GetName() const;
    HStr GetType() const;
    std::uint32_t GetParentId() const;
    // "TreeSize": nodes in the current node's subtree, itself included; 0 for
    // an empty reader.
    std::uint32_t GetSize() const;
    res::CResLock GetOffsets() const;
    [[nodiscard]] bool FindOffset(const HStr& name, std::uint32_t& out) const;
    bool HasPropOffsets() const;

    anmHeadChunk NextChunk() const;
    anmHeadChunk FirstChild() const;
    anmHeadChunk NextSibling() const;
    anmHeadChunk FindSibling(const HStr& name) const;
    anmHeadChunk FindChunk(const HStr& name) const;

    // True when the current node (or, for a node named "Root", its first
    // child) is named "Character" and its first child "Skeleton".
    bool IsCharacter() const;

    // THeadUtils::CompareHeaders of the two readers' heads and indices.
    bool operator==(const anmHeadChunk& other) const;
    bool operator!=(const anmHeadChunk& other) const { return !(*this == other); }

    // Whether this head binds to `table` (CHeadManager::CheckBinding of the
    // module of the reader's parts); false without one.
    bool CheckBinding(const CPropTableConst& table) const;

private:
    // A reader at `index` when it lies inside the head, else an empty one.
    anmHeadChunk At(std::uint32_t index) const;

    res::CResLock mHead;
    std::uint32_t mIndex = 0;
    // The parts of the module whose registry the reader was found through.
    anm::IAnimParts* mParts = nullptr;
};

} // namespace qor
