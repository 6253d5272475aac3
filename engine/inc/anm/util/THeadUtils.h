#pragma once
// Walks and comparisons over the head of an animation.
//
// A head is one array node: the node at pre-order position k of the head
// tree is the pair of elements 2k (its name, an id) and 2k + 1 (its info, a
// dictionary whose pairs are, by position: "Type" (id), "NodeId", "ParentId",
// "TreeSize" (inline unsigned integers) and "Offset" (a dictionary of
// property name -> channel offset, or -> nested dictionary for a named
// group)). A node is addressed by its chunk index, the index of its name
// element. Elements that are references are followed once.
//
// The head comes from outside and is not trusted: every walk ends at the end
// of the array whatever "TreeSize" claims, a "TreeSize" of 0 reads as a node
// without subtree, and numbers read from nodes that are not inline unsigned
// or signed integers read as 0. Index answers are chunk indexes, or the
// element count ("count") when nothing was found; with an empty lock they
// are 0. Names compare by interned identity.

#include <cstdint>

#include "res/CResLock.h"
#include "vyn/strings/HashString.h"

namespace qor::anm {

class THeadUtils {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    using CResLock = res::CResLock;

    // Positions of the info dictionary's pairs.
    enum EInfo : std::uint32_t {
        eInfoType = 0,
        eInfoNodeId = 1,
        eInfoParentId = 2,
        eInfoTreeSize = 3,
        eInfoOffset = 4
    };

    // ---- Reading one node -----------------------------------------------------
    // Elements of the head array (0 for an empty or non-array lock).
    static std::uint32_t GetCount(const CResLock& head);
    // The node's name; empty when `index` is not an element.
    static HStr GetName(const CResLock& head, std::uint32_t index);
    // Lock on the node's info dictionary (element index + 1); empty past the end.
    static CResLock GetInfo(const CResLock& head, std::uint32_t index);
    static HStr GetType(const CResLock& head, std::uint32_t index);
    static std::uint32_t GetNodeId(const CResLock& head, std::uint32_t index);
    static std::uint32_t GetParentId(const CResLock& head, std::uint32_t index);
    static std::uint32_t GetTreeSize(const CResLock& head, std::uint32_t index);
    // Lock on the node's "Offset" dictionary (info position 4).
    static CResLock GetOffsets(const CResLock& head, std::uint32_t index);
    // The number an inline unsigned or signed integer node holds; 0 for any
    // other node.
    static std::uint32_t ReadWord(const CResLock& node);

    // ---- Offsets ----------------------------------------------------------------
    // True, with the channel offset in `out`, for the first pair of the
    // "Offset" dictionary whose key is `name` and whose value is an inline
    // integer; false (out unchanged) otherwise, also for a nested group.
    [[nodiscard]] static bool FindOffset(const CResLock& offsets, const HStr& name, std::uint32_t& out);
    // Equal pair counts (an empty lock counts 0) and, pair by pair, equal
    // keys and equal values: nested dictionaries compare recursively, any
    // other value by its payload word.
    static bool CompareOffsets(const CResLock& lhs, const CResLock& rhs);
    // True when the node's "Offset" has a key other than the transform names
    // "Positions", "Rotations", "Scales", "BonePos" and "BoneRot".
    static bool HasPropOffsets(const CResLock& head, std::uint32_t index);

    // ---- Trees ------------------------------------------------------------------
    // True when the subtree at `a` of the left head equals the subtree at `b`
    // of the right one: names, "TreeSize" values and "Offset" dictionaries,
    // node by node ("Type", "NodeId" and "ParentId" are not compared). Both
    // locks empty: true; one empty: false; the same head and index: true
    // without a walk. A right head that ends before the left subtree does
    // differs.
    static bool CompareHeaders(const CResLock& lhs, std::uint32_t a, const CResLock& rhs, std::uint32_t b);
    // The next node after the subtree of `index` when it has the same
    // "ParentId"; count otherwise (a last child has no next sibling even
    // when another node follows).
    static std::uint32_t NextSibling(const CResLock& head, std::uint32_t index);
    // The first node named `name` among `index` and its following siblings.
    static std::uint32_t FindSibling(const CResLock& head, std::uint32_t index, const HStr& name);
    // The first node named `name` in the subtree of `first` (itself included).
    static std::uint32_t FindChunk(const CResLock& head, std::uint32_t first, const HStr& name);
    // FindChunk for `name` in the subtree of the node FindChunk finds for
    // `parent` from `first`.
    static std::uint32_t FindChunkWithParent(const CResLock& head, std::uint32_t first, const HStr& name,
                                             const HStr& parent);
    // Chunk index one past the last node of the subtree of `first`, cut to count.
    static std::uint32_t SubtreeEnd(const CResLock& head, std::uint32_t first);
};

} // namespace qor::anm
