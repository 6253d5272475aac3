#pragma once
// How compile functions read the arguments of their command's node.
//
// A function node holds its function index in the size field and its
// argument count in the count field; argument i is node i of its child block.
// An argument that is a reference node stands for its target (one step; the
// target is not followed again). The node's type and the arguments' types
// are read from the locks (GetType, GetCount).

#include <cstdint>

#include "res/CResLock.h"

namespace qor::vyn {

// The argument count of a function node; 0 for any other node or an empty lock.
std::uint32_t ScriptArgCount(const res::CResLock& node);

// Argument i of a function node, a reference followed once; an empty lock
// when i is not below the argument count or the node is no function node.
res::CResLock ScriptArg(const res::CResLock& node, std::uint32_t i);

} // namespace qor::vyn
