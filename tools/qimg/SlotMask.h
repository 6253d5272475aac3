#pragma once
// Jersey masks authored as colour-keyed text images: every pixel painted in
// one of the customiser's key colours (the skin key, then the keys of cloth
// slots 1 to 19) becomes that slot's index, one byte a pixel, rows top
// first; any other colour becomes 255, which the composition leaves alone.

#include <cstdint>
#include <string>
#include <vector>

#include "PngImage.h"

namespace qor::tools {

constexpr std::uint32_t kMaskKeys = 20;
constexpr std::uint8_t kMaskNoSlot = 255;

// The keys of a customiser configuration text document: "skin_mask" then
// the 19 entries of "cloth_masks", each an integer 0xRRGGBB. False, with
// the reason in `error`, for a document that does not parse or lacks them.
[[nodiscard]] bool ReadMaskKeys(const std::vector<unsigned char>& configText, std::uint32_t (&keys)[kMaskKeys],
                                std::string& error);

// The slot of each pixel (alpha ignored): the first key equal to its colour,
// else 255.
[[nodiscard]] std::vector<std::uint8_t> SlotMask(const TRgbaImage& image, const std::uint32_t (&keys)[kMaskKeys]);

} // namespace qor::tools
