#pragma once
// A decoded image turned into the level data of an uncompressed texture
// format: the mip chain by a box filter, each level in the format's bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "PngImage.h"

namespace qor::tools {

struct TTexEncodeOptions {
    std::string mFormat = "R8G8B8A8"; // a name of the texture format table
    std::uint32_t mMips = 0;          // levels to write; 0 is the full chain down to 1 x 1
    bool mPremultiply = false;        // colour multiplied by alpha in the written texels
};

// One row of the uncompressed formats the tool writes.
struct TTexFormatInfo {
    const char* mName;
    std::uint32_t mChannels; // 1 alpha or luminance, 2 luminance-alpha, 3 RGB, 4 RGBA
    bool mLuminance;         // 1 or 2 channels: luminance first (else alpha only)
    std::uint32_t mBytesPerTexel;
};

// The row of `name` (compared without regard to letter case), or null for a
// name the tool cannot write: compressed and depth formats, unknown names.
const TTexFormatInfo* FindTexEncodeFormat(const std::string& name);

// The names FindTexEncodeFormat knows, separated by ", ".
std::string TexEncodeFormatNames();

// Builds the levels of `image` (largest first) in the bytes of
// `options.mFormat`. Each level is the box-filtered average of the one
// before it, weighted by alpha so that transparent texels lend no colour;
// colour is written multiplied by alpha only when `mPremultiply` is set.
// False with a message for an unknown format or a mip count beyond the full
// chain.
[[nodiscard]] bool EncodeTexture(const TRgbaImage& image, const TTexEncodeOptions& options,
                                 std::vector<std::vector<unsigned char>>& levels, std::string& error);

// IEEE half-precision bits of `value`, rounded to nearest even; infinities
// and NaN kept, overflow to infinity.
std::uint16_t FloatToHalf(float value);

} // namespace qor::tools
