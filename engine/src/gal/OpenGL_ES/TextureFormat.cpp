#include "gal/OpenGL_ES/TextureFormat.h"

#include "sal/gles/gl.h"
#include "sal/libc/stringOps.h"

namespace qor::gal {

namespace {

struct TFormatRow {
    const char* mName;
    std::uint32_t mFamily; // 0: always present
    TFormat mFormat;
};

// In the order the names are compared. The half-float, float and depth rows
// upload their level data with glTexImage2D like the plain rows: OpenGL ES
// refuses those formats in glCompressedTexImage2D.
const TFormatRow kRows[] = {
    {"R8G8B8A8", 0, {GL_RGBA, GL_UNSIGNED_BYTE, false, 32, true}},
    {"R8G8B8", 0, {GL_RGB, GL_UNSIGNED_BYTE, false, 24, false}},
    {"R4G4B4A4", 0, {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, false, 16, true}},
    {"R6G6B6A6B6I2", 0, {GL_RGBA, GL_UNSIGNED_BYTE, false, 32, true}},
    // The 16-bit text textures: their loaders hand over 32-bit RGBA texels,
    // which are kept as they are (a 5-6-5 texture would lose the text's
    // alpha); the memory count is the 16 bits the format promises.
    {"RLE565", 0, {GL_RGBA, GL_UNSIGNED_BYTE, false, 16, true}},
    // The RGB variants report alpha like the RGBA ones.
    {"PVRTC_RGB2", eTexExtPVRTC, {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_UNSIGNED_BYTE, true, 2, true}},
    {"PVRTC_RGBA2", eTexExtPVRTC, {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, GL_UNSIGNED_BYTE, true, 2, true}},
    {"PVRTC_RGB4", eTexExtPVRTC, {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_UNSIGNED_BYTE, true, 4, true}},
    {"PVRTC_RGBA4", eTexExtPVRTC, {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, GL_UNSIGNED_BYTE, true, 4, true}},
    {"ATC_RGB", eTexExtATC, {GL_ATC_RGB_AMD, GL_UNSIGNED_BYTE, true, 4, false}},
    {"ATC_RGBA_Explicit", eTexExtATC, {GL_ATC_RGBA_EXPLICIT_ALPHA_AMD, GL_UNSIGNED_BYTE, true, 8, true}},
    {"ATC_RGBA_Interpolated", eTexExtATC, {GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, GL_UNSIGNED_BYTE, true, 8, true}},
    {"A16F", eTexExtHalfFloat, {GL_ALPHA, GL_HALF_FLOAT_OES, false, 16, true}},
    {"L16F", eTexExtHalfFloat, {GL_LUMINANCE, GL_HALF_FLOAT_OES, false, 16, false}},
    {"LA16F", eTexExtHalfFloat, {GL_LUMINANCE_ALPHA, GL_HALF_FLOAT_OES, false, 32, true}},
    {"RGB16F", eTexExtHalfFloat, {GL_RGB, GL_HALF_FLOAT_OES, false, 48, false}},
    {"RGBA16F", eTexExtHalfFloat, {GL_RGBA, GL_HALF_FLOAT_OES, false, 64, true}},
    {"A32F", eTexExtFloat, {GL_ALPHA, GL_FLOAT, false, 32, true}},
    {"L32F", eTexExtFloat, {GL_LUMINANCE, GL_FLOAT, false, 32, false}},
    {"LA32F", eTexExtFloat, {GL_LUMINANCE_ALPHA, GL_FLOAT, false, 64, true}},
    {"RGB32F", eTexExtFloat, {GL_RGB, GL_FLOAT, false, 96, false}},
    {"RGBA32F", eTexExtFloat, {GL_RGBA, GL_FLOAT, false, 128, true}},
    // Depth rows count 16 bits per texel in the memory size, whatever their
    // upload type says.
    {"Z16F", eTexExtDepth, {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false, 16, false}},
    {"Z32F", eTexExtDepth, {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false, 16, false}},
    {"Z16U", eTexExtDepth, {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false, 16, false}},
    {"Z32U", eTexExtDepth, {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false, 16, false}},
};

// Components of an uncompressed GL format.
std::uint32_t Components(GLenum format)
{
    switch (format) {
    case GL_RGBA: return 4;
    case GL_RGB: return 3;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_LUMINANCE:
    case GL_ALPHA:
    case GL_DEPTH_COMPONENT: return 1;
    default: return 0;
    }
}

// Bytes per texel that an upload of an uncompressed format reads; 0 when unknown.
std::uint32_t UploadBytesPerTexel(const TFormat& f)
{
    switch (f.mType) {
    case GL_UNSIGNED_BYTE: return Components(f.mFormat);
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5: return f.mFormat == GL_RGBA || f.mFormat == GL_RGB ? 2 : 0;
    case GL_HALF_FLOAT_OES:
    case GL_UNSIGNED_SHORT: return Components(f.mFormat) * 2;
    case GL_FLOAT:
    case GL_UNSIGNED_INT: return Components(f.mFormat) * 4;
    default: return 0;
    }
}

bool MulFits(std::uint64_t a, std::uint64_t b, std::uint64_t& out) { return !__builtin_mul_overflow(a, b, &out); }

} // namespace

std::uint32_t ReadTextureExtensions()
{
    std::uint32_t bits = 0;
    if (sal::gles::HasExtension("GL_IMG_texture_compression_pvrtc")) bits |= eTexExtPVRTC;
    if (sal::gles::HasExtension("GL_AMD_compressed_ATC_texture")) bits |= eTexExtATC;
    if (sal::gles::HasExtension("GL_OES_texture_half_float")) bits |= eTexExtHalfFloat;
    if (sal::gles::HasExtension("GL_OES_texture_float")) bits |= eTexExtFloat;
    if (sal::gles::HasExtension("GL_OES_depth_texture")) bits |= eTexExtDepth;
    return bits;
}

bool FindTextureFormat(const vyn::HashString<vyn::CHStrMgrNS>& name, std::uint32_t extensions, TFormat& out)
{
    if (name.IsEmpty()) return false;
    for (const TFormatRow& row : kRows) {
        if (sal::StrCaseCompare(name.c_str(), row.mName) != 0) continue;
        if (row.mFamily && !(row.mFamily & extensions)) return false;
        out = row.mFormat;
        return true;
    }
    return false;
}

bool IsR6G6B6A6B6I2(const vyn::HashString<vyn::CHStrMgrNS>& name)
{
    return sal::StrCaseCompare(name.c_str(), "R6G6B6A6B6I2") == 0;
}

std::uint32_t TextureFullMipCount(std::uint32_t sizeX, std::uint32_t sizeY)
{
    std::uint32_t edge = sizeX > sizeY ? sizeX : sizeY;
    std::uint32_t levels = 1;
    while (edge > 1) {
        edge >>= 1;
        ++levels;
    }
    return levels;
}

std::uint32_t TextureMemSize(std::uint32_t sizeX, std::uint32_t sizeY, std::uint32_t mips, std::uint32_t bitsPerTexel,
                             bool cube)
{
    if (mips == 0 || bitsPerTexel == 0) return 0;
    // Past the full chain every level is 1 x 1: count those at once, so that
    // an absurd level count costs nothing.
    const std::uint32_t full = TextureFullMipCount(sizeX, sizeY);
    const std::uint32_t walked = mips < full ? mips : full;
    std::uint64_t texels = mips - walked; // the 1 x 1 levels beyond the chain
    for (std::uint32_t l = 0; l < walked; ++l) {
        const std::uint64_t level = std::uint64_t(TextureLevelSize(sizeX, l)) * TextureLevelSize(sizeY, l);
        if (__builtin_add_overflow(texels, level, &texels)) return 0xFFFFFFFFu;
    }
    // Edges of up to 2^32 texels make products beyond 64 bits: check each step.
    std::uint64_t bits = 0;
    if (!MulFits(texels, bitsPerTexel, bits)) return 0xFFFFFFFFu;
    std::uint64_t bytes = bits / 8;
    if (cube && !MulFits(bytes, 6, bytes)) return 0xFFFFFFFFu;
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
}

bool TextureLevelBytes(const TFormat& format, std::uint32_t width, std::uint32_t height, std::uint64_t& bytes)
{
    // Each factor is below 2^32, so w * h fits 64 bits.
    std::uint64_t w = width, h = height;
    std::uint64_t blockBytes = 0;
    switch (format.mFormat) {
    case GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG:
    case GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG:
        // 4 x 4 texels in 8 bytes, at least 2 x 2 blocks.
        w = w > 8 ? w : 8;
        h = h > 8 ? h : 8;
        if (!MulFits(w * h, 4, bytes)) return false;
        bytes /= 8;
        return true;
    case GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG:
    case GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG:
        // 8 x 4 texels in 8 bytes, at least 2 x 2 blocks.
        w = w > 16 ? w : 16;
        h = h > 8 ? h : 8;
        if (!MulFits(w * h, 2, bytes)) return false;
        bytes /= 8;
        return true;
    case GL_ATC_RGB_AMD: blockBytes = 8; break;
    case GL_ATC_RGBA_EXPLICIT_ALPHA_AMD:
    case GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD: blockBytes = 16; break;
    default: break;
    }
    if (blockBytes) return MulFits(((w + 3) / 4) * ((h + 3) / 4), blockBytes, bytes);
    if (format.mCompressed) return false;
    const std::uint32_t texel = UploadBytesPerTexel(format);
    if (texel == 0) return false;
    return MulFits(w * h, texel, bytes);
}

bool TextureLevelFits(const TFormat& format, std::uint32_t sizeX, std::uint32_t sizeY, std::uint32_t level,
                      std::size_t available)
{
    std::uint64_t needed = 0;
    if (!TextureLevelBytes(format, TextureLevelSize(sizeX, level), TextureLevelSize(sizeY, level), needed))
        return false;
    return std::uint64_t(available) >= needed;
}

void ConvertR6G6B6A6B6I2(const unsigned char* source, unsigned char* target, std::size_t words)
{
    for (std::size_t i = 0; i < words; ++i) {
        const unsigned char* s = source + i * 4;
        const std::uint32_t w = std::uint32_t(s[0]) | (std::uint32_t(s[1]) << 8) | (std::uint32_t(s[2]) << 16) |
                                (std::uint32_t(s[3]) << 24);
        unsigned char* t = target + i * 4;
        t[0] = static_cast<unsigned char>(((w >> 14) & 63u) << 2);
        t[1] = static_cast<unsigned char>(((w >> 20) & 63u) << 2);
        t[2] = static_cast<unsigned char>(((w >> 26) & 63u) << 2);
        t[3] = static_cast<unsigned char>(((w >> 8) & 63u) << 2);
    }
}

} // namespace qor::gal
