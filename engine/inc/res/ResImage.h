#pragma once
// The one check of a data block that every resource's block passes before a
// resource holds it (CRes::SetData): loads from files and network messages,
// binarized trees and copies alike.
//
// The block is untrusted: nothing is assumed of it beyond its size. A block
// passes when
//  - there is at least one node;
//  - every pointer-table entry lies within its area (data entries <= D,
//    string entries <= T);
//  - each node is sound for its type: the children of a dictionary
//    (2 x count), a plain array and a function lie inside the node table; a
//    reference's target does; typed and binary array contents (index below
//    A, offset a multiple of 4, count x element size bytes) lie inside the
//    data area; a text (index below S, length and its zero byte) lies inside
//    the string area and ends with that zero; id, file-id and function
//    indices lie inside the context's tables;
//  - no node is the child of two containers, and following children and
//    references from any node never comes back to it (no cycles);
//  - no path of children and references is longer than kMaxResDepth nodes,
//    and no walk that follows every reference from one node visits more than
//    ResExpansionLimit(N) nodes, so every recursive reader ends, and ends soon.
// The codes that the node format leaves unused pass as plain values.

#include <cstdint>

#include "res/CRes.h"

namespace qor::res {

class CResContext;

constexpr std::uint32_t kMaxResDepth = 512;

// Node visits that one walk through every reference may make: generous for
// real data (shared templates), small enough to bound a hostile document.
inline std::uint64_t ResExpansionLimit(std::uint32_t nodeCount) { return (1ull << 24) + 4ull * nodeCount; }

// Why the last ValidateResImage on this thread refused its block (kNone
// after a pass), and forgets it, so that a later failure that never reached
// the check is not blamed on an earlier block: a loader that only reports
// failure (LoadRes, CRes::SetData) can still tell a document that nests too
// deep from one with damaged contents.
enum class EResImageFault { kNone, kDamaged, kTooDeep };
EResImageFault LastResImageFault();

// True when `block`, of counts.BlockSize() bytes, passes the checks above
// against `context`'s tables. Uses scratch memory from the runtime allocator
// (about 12 bytes per node); false also when that cannot be had.
[[nodiscard]] bool ValidateResImage(const void* block, const TResCounts& counts, const CResContext& context);

} // namespace qor::res
