#pragma once

#include <cstddef>

namespace qor {

// A block for a whole-file read, freed with the runtime's memFree: left
// unfilled while the runtime's memory is the engine's (every byte is read
// in, or the block is given back unread), else the runtime's own block.
[[nodiscard]] void* AllocReadBlock(std::size_t size, std::size_t alignment);

} // namespace qor
