#pragma once
// The texture resource document the engine's texture loader reads, written
// with the engine's own editable tree and binary writer.

#include <cstdint>
#include <string>
#include <vector>

#include "res/ResFormat.h"

namespace qor::tools {

struct TTexSampling {
    std::string mMinFilter = "Linear"; // "Linear" or "Nearest"
    std::string mMagFilter = "Linear";
    std::string mWrapS = "Repeat"; // "Repeat", "Clamp" or "Mirror"
    std::string mWrapT = "Repeat";
};

// Element size for a binary array of `bytes` bytes: the largest size of at
// most 127 bytes that divides it with fewer than 2^21 elements (the limits
// of a binary array node). 0 when there is none (the level is too large).
std::uint32_t BinaryElementSize(std::size_t bytes);

// A "Texture2D" document of `levels` (largest first) of a width x height
// texture of `format`, in the binary document form. False with a message
// when a level cannot be stored in a binary array or the writer refuses.
[[nodiscard]] bool WriteTextureDoc(const std::string& format, std::uint32_t width, std::uint32_t height,
                                   const std::vector<std::vector<unsigned char>>& levels, const TTexSampling& sampling,
                                   res::ECompressionType compression, std::string& out, std::string& error);

} // namespace qor::tools
