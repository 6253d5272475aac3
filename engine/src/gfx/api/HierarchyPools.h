#pragma once
// The pools the hierarchy's nodes live in: one for roots, one for plain
// nodes. A fresh page's slots come out in address order, so nodes made one
// after another lie one after another whatever the heap went through before,
// which is the order the per-frame walks (move, refresh, spatial refresh,
// commit) read them in. A pool lets its pages go when its last node goes.
// Main thread only, as every node.

#include <cstddef>

namespace qor::gfx::hierarchypools {

// A slot for a CHierarchyRoot / a plain CHierarchyNode; null when out of memory.
[[nodiscard]] void* TakeRoot();
[[nodiscard]] void* TakeNode();
// Gives back a slot whose node was destroyed.
void GiveRoot(void* slot);
void GiveNode(void* slot);
// Nodes living in each pool.
std::size_t RootCount();
std::size_t NodeCount();

} // namespace qor::gfx::hierarchypools
