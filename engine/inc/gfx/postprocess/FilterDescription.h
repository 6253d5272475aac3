#pragma once
// The check a filter description passes before any filter is built from it
// (".ppf" files come from outside and are untrusted). One place looks at
// everything the graph and the built-in filters read; the builders after it
// can trust their input.
//
// Refused: a description that is not a dictionary; a missing, non-id or
// unregistered "Type"; "Params" that is not a dictionary; a graph
// ("FilterChain") without a "Nodes" dictionary or a "Links" array, with
// node names that are not ids or appear twice, with more than kMaxNodes
// nodes or kMaxLinks links, nested deeper than kMaxDepth, or asking for
// more than kMaxFilters filters in all (a document may refer to one
// subtree many times); a link that lacks
// one of its four keys, holds a value of the wrong kind, names a node the
// graph does not have, sets an input at or past kMaxInputs, or reads a graph
// input at or past kGraphInputs; an "output_scale" outside (0, kMaxScale];
// a non-finite "weights".

#include <cstdint>

#include "res/CResLock.h"

namespace qor::gfx {

struct TFilterDescLimits {
    static constexpr std::uint32_t kMaxNodes = 64;
    static constexpr std::uint32_t kMaxLinks = 256;
    static constexpr std::uint32_t kMaxDepth = 8;
    static constexpr std::uint32_t kMaxFilters = 256; // in all, nested graphs included
    static constexpr std::uint32_t kMaxInputs = 8;
    static constexpr std::uint32_t kGraphInputs = 4;
    static constexpr float kMaxScale = 8.0f;
};

// Why a description was refused: a short text naming the node and the
// fault, empty when it was accepted.
struct TFilterDescError {
    char mText[192] = {};
    bool IsEmpty() const { return mText[0] == '\0'; }
};

// Checks a filter description (the root of a ".ppf" file, or an entry of a
// graph's "Nodes") against the registered types. True when it can be built;
// false with the reason in `error`.
[[nodiscard]] bool CheckFilterDescription(const res::CResLock& description, TFilterDescError& error);
// The same for the parameters of a graph (the "Params" of a "FilterChain").
[[nodiscard]] bool CheckGraphParams(const res::CResLock& params, TFilterDescError& error);

} // namespace qor::gfx
