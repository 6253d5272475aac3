#pragma once
// The planning pass of the binarizer (EditResRef::Binarize): lays the cells
// below one cell of an editable resource out as the nodes of a loaded
// resource and gives every text and array its place in the string and data
// areas, checking on the way everything the node format cannot hold. The
// writing pass (BuildImage) then fills one data block exactly as a binary
// resource file stores it (res/CRes.h) and a context of the names the nodes
// use.
//
// Node order. The converted cell is node 0. The children of every container
// form one contiguous run in the container's own order (a dictionary's pairs
// as key, value, key, value, ...). Runs follow one another depth-first in the
// order the containers are reached: node 0's run, then for each child of node
// 0 that has children, that child's run followed by the runs below it. For
// {a: [1, 2], b: {c: 3}} the nodes are: root, a, [1, 2], b, {c: 3}, 1, 2, c, 3.
// Texts and array contents are placed in node order; binary and typed arrays
// share one numbering. Reference paths are never written as nodes.
//
// The context holds only the ids, file ids and functions that some node uses,
// in the order of the editable resource's own context.
//
// Refused (Collect answers false) instead of being cut or written broken:
//  - a count wider than the 21-bit count field (more than 2,097,151 pairs,
//    elements, arguments, values or characters);
//  - a binary array element size above 127, or a function whose index in
//    the new context would be above 127 (both live in the 7-bit size field);
//  - a reference without a path (it would name itself), one whose target
//    lies outside the converted subtree or is the converted cell itself, and
//    one whose target is an ancestor of the reference (a cycle that every
//    walker following references would loop in);
//  - a key cell that has children (keys are never walked into, so the
//    children would have no nodes);
//  - a cell listed by two containers, or under itself;
//  - cell data outside the resource's pools, and a block beyond 32 bits.
//
// With `resolveRefs` a reference is written as a copy of what it names (the
// target's subtree is laid out again at the reference's place; texts and
// array contents of one cell are shared by all its copies). A reference
// without a path, a reference key and a reference that leads to one of its
// own ancestors are refused, and so is an expansion beyond
// kMaxResolvedNodes nodes.

#include <cstdint>

#include "dtl/vector.h"

namespace qor::res {

class EditRes;
class CResContext;
struct TResCounts;

class CBinarizeCollector {
public:
    // Cap on the nodes that reference resolution may produce.
    static constexpr std::uint32_t kMaxResolvedNodes = 1u << 24;

    explicit CBinarizeCollector(bool resolveRefs);
    ~CBinarizeCollector();
    CBinarizeCollector(const CBinarizeCollector&) = delete;
    CBinarizeCollector& operator=(const CBinarizeCollector&) = delete;

    // Makes the collector as a new one of `resolveRefs` would be, keeping
    // the room its lists have (all of it given back when `release`), so that
    // one collector can plan many small trees without allocating each time.
    void Reset(bool resolveRefs, bool release);
    // Bytes of room the lists hold.
    std::uint64_t HeldBytes() const;

    // Plans the nodes of the subtree below cell `top` of `res`. False when
    // the subtree cannot be written (see above); the collector is then not
    // to be used further.
    [[nodiscard]] bool Collect(const EditRes& res, std::uint32_t top);

    // After a successful Collect: the sizes of the block to build.
    [[nodiscard]] bool GetCounts(TResCounts& counts) const;

    // Fills `block` (counts.BlockSize() bytes) with the planned nodes, tables
    // and areas, and appends the used names to `context` (which should be
    // empty). False when the context cannot take a name or a function index
    // does not fit its field; `block` is then partly written.
    [[nodiscard]] bool BuildImage(const EditRes& res, void* block, CResContext& context) const;

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    struct TNode {
        std::uint32_t cell;   // the cell the node is written from
        std::uint32_t parent; // the container node whose run holds it; kNone for node 0
        std::uint32_t link;   // first child node of a container, target node of a reference
    };

    [[nodiscard]] bool AddNode(const EditRes& res, std::uint32_t cell, std::uint32_t parent, bool isKey);
    [[nodiscard]] bool Reserve(const EditRes& res, std::uint32_t cell);
    [[nodiscard]] bool LayOutChildren(const EditRes& res, std::uint32_t node, dtl::vector<std::uint32_t>& pending);
    [[nodiscard]] bool LinkReferences(const EditRes& res);
    // Appends the `used` ids that nodes name to `context`, in the editable
    // context's order, and notes each one's new index in mIdMap.
    [[nodiscard]] bool AddUsedIDs(const CResContext& from, CResContext& context, std::uint32_t used) const;
    bool IsAncestorCell(std::uint32_t node, std::uint32_t cell) const;
    bool IsAncestorNode(std::uint32_t node, std::uint32_t ancestor) const;
    // The cell a reference cell names, chains followed; kNone without a path.
    std::uint32_t Target(const EditRes& res, std::uint32_t cell) const;

    bool mResolveRefs;
    std::uint64_t mDataSize = 0;
    std::uint64_t mStrSize = 0;
    dtl::vector<TNode> mNodes;
    dtl::vector<std::uint32_t> mCellNodes;   // per cell: its node (kNone); without resolution only
    dtl::vector<std::uint32_t> mCellSlots;   // per cell: its string slot or array number (kNone)
    dtl::vector<std::uint32_t> mDataOffsets; // per array number: offset in the data area
    dtl::vector<std::uint32_t> mDataCells;   // per array number: the cell its contents come from
    dtl::vector<std::uint32_t> mStrOffsets;  // per string slot: offset in the string area
    dtl::vector<std::uint32_t> mStrCells;    // per string slot: the cell of its text
    dtl::vector<std::uint32_t> mStrLengths;  // per string slot: text length up to its first zero
    dtl::vector<unsigned char> mUsedIDs;     // per entry of the editable context's tables:
    dtl::vector<unsigned char> mUsedFiles;   //   1 when a node names it
    dtl::vector<unsigned char> mUsedFns;
    // Scratch of one pass, kept with the collector so that a reused one
    // plans and builds without allocating: containers still to lay out, and
    // the new context's index of each id, file id and function.
    dtl::vector<std::uint32_t> mPending;
    mutable dtl::vector<std::uint32_t> mIdMap;
    mutable dtl::vector<std::uint32_t> mFileMap;
    mutable dtl::vector<std::uint32_t> mFnMap;
};

} // namespace qor::res
