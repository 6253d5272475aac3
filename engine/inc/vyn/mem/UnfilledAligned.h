#pragma once

// AlignedAlloc without the 0xFF fill (see memory.h): the same routing,
// alignment and statistics, freed with AlignedFree; a replaced AlignedAlloc
// entry is called as for AlignedAlloc. Only for blocks whose every byte is
// written before anything reads them, such as a buffer a whole-file read
// fills or that is given back unread.
namespace qor::vyn::mem {

[[nodiscard]] void* AlignedAllocUnfilled(unsigned int size, unsigned int alignment, int category);

} // namespace qor::vyn::mem
