#pragma once
// The texture formats of the OpenGL ES back end and the arithmetic around
// them: which GL format and type a format name stands for, how many bytes a
// level holds, how much memory a texture takes, how long a full mip chain is.
//
// Everything here is pure (no OpenGL ES call), so that the checks that guard
// an upload can run, and be tested and fuzzed, without a context. Which
// optional formats exist is given as a set of extension bits; CTexture reads
// them from the current context (ReadTextureExtensions).

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstddef>
#include <cstdint>

#include "vyn/strings/HashString.h"

namespace qor::gal {

// One row of the format table.
struct TFormat {
    GLenum mFormat = 0;              // GL format, also passed as the internal format
    GLenum mType = 0;                // GL type (GL_UNSIGNED_BYTE for compressed rows)
    bool mCompressed = false;        // level data goes to glCompressedTexImage2D
    std::uint32_t mBitsPerTexel = 0; // as counted by the memory size
    bool mHasAlpha = false;
};

// Optional format families; a row of a family exists only when its bit is set.
enum ETextureExtension : std::uint32_t {
    eTexExtPVRTC = 1u << 0,     // "GL_IMG_texture_compression_pvrtc"
    eTexExtATC = 1u << 1,       // "GL_AMD_compressed_ATC_texture"
    eTexExtHalfFloat = 1u << 2, // "GL_OES_texture_half_float"
    eTexExtFloat = 1u << 3,     // "GL_OES_texture_float"
    eTexExtDepth = 1u << 4,     // "GL_OES_depth_texture"
    eTexExtAll = 0x1Fu,
};

// The extension bits of the current OpenGL ES context (0 without one).
std::uint32_t ReadTextureExtensions();

// Fills `out` with the row of `name` (compared without regard to letter case)
// and returns true; false, `out` unchanged, for a name without a row and for
// a row whose family is not in `extensions`. "DXT1", "DXT3" and "DXT5" have
// no row.
[[nodiscard]] bool FindTextureFormat(const vyn::HashString<vyn::CHStrMgrNS>& name, std::uint32_t extensions,
                                     TFormat& out);

// Texel edge of level `level` of an edge of `size` texels: never below 1.
inline std::uint32_t TextureLevelSize(std::uint32_t size, std::uint32_t level)
{
    return level >= 32 ? 1u : (size >> level ? size >> level : 1u);
}

// Levels of a full mip chain of a sizeX x sizeY texture, down to 1 x 1:
// floor(log2(max(sizeX, sizeY))) + 1, and 1 for an empty size.
std::uint32_t TextureFullMipCount(std::uint32_t sizeX, std::uint32_t sizeY);

// Bytes of texel data of `mips` levels of a sizeX x sizeY texture at
// `bitsPerTexel`, six times that for a cube map: the sum of the level texels
// times the bits, divided by 8 and rounded down, without any block minimum.
// 0 when `mips` or `bitsPerTexel` is 0; saturates at 0xFFFFFFFF.
std::uint32_t TextureMemSize(std::uint32_t sizeX, std::uint32_t sizeY, std::uint32_t mips, std::uint32_t bitsPerTexel,
                             bool cube);

// Bytes that OpenGL ES reads for one width x height level of `format` (rows
// tightly packed; compressed formats with their block sizes). False for a
// GL format or type this back end does not know, or a size whose byte count
// does not fit 64 bits.
[[nodiscard]] bool TextureLevelBytes(const TFormat& format, std::uint32_t width, std::uint32_t height,
                                     std::uint64_t& bytes);

// Whether `available` bytes of level data are enough for level `level` of a
// sizeX x sizeY texture of `format`.
[[nodiscard]] bool TextureLevelFits(const TFormat& format, std::uint32_t sizeX, std::uint32_t sizeY,
                                    std::uint32_t level, std::size_t available);

// The "R6G6B6A6B6I2" rewrite of `words` little-endian 32-bit words from
// `source` into RGBA bytes at `target` (4 bytes per word; the two may be the
// same buffer): R = bits 14-19, G = bits 20-25, B = bits 26-31, A = bits 8-13
// of each word, each shifted up by 2; the lowest 8 bits are dropped.
void ConvertR6G6B6A6B6I2(const unsigned char* source, unsigned char* target, std::size_t words);

// Whether `format` is the row that needs ConvertR6G6B6A6B6I2 before upload.
bool IsR6G6B6A6B6I2(const vyn::HashString<vyn::CHStrMgrNS>& name);

} // namespace qor::gal
