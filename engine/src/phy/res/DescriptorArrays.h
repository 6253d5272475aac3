#pragma once
// What the descriptor readers share about binary arrays: the array of a
// node, and whether its contents may be read as floats in place.

#include <cstdint>

#include "res/BinArray.h"
#include "res/CResData.h"
#include "res/CResLock.h"

namespace qor::phy::descarrays {

// The binary array of a node; empty for any other node.
inline res::BinArray Binary(const res::CResLock& n)
{
    if (n.IsEmpty() || !n.GetNode()->IsBinaryArray()) return {};
    return n.AsBinArray({});
}

inline bool Aligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % alignof(float) == 0; }

} // namespace qor::phy::descarrays
