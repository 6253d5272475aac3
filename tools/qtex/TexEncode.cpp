/*
 * Encodes an RGBA image and its smaller mip levels into the byte layout of a named format.
 * EncodeTexture checks the request, turns the image into alpha-weighted floats, then alternates
 * between encoding a level and reducing it to the next. Levels stay in float between reductions,
 * so the rounding of one level's bytes does not build up in the next. The format table drives both
 * the lookup by name and the layout that Encode writes.
 */
#include "TexEncode.h"

#include <strings.h>

#include <cmath>
#include <cstring>

namespace qor::tools {

namespace {

// Columns are name, channels, luminance and bytes per texel. Encode chooses its layout from the
// name: "16F" or "32F" anywhere in it means floats, and a name it does not match ends in the
// R6G6B6A6B6I2 branch, so a new integer format needs a branch there.
const TTexFormatInfo kFormats[] = {
    {"R8G8B8A8", 4, false, 4}, {"R8G8B8", 3, false, 3},   {"R4G4B4A4", 4, false, 2}, {"R6G6B6A6B6I2", 4, false, 4},
    {"A16F", 1, false, 2},     {"L16F", 1, true, 2},      {"LA16F", 2, true, 4},     {"RGB16F", 3, false, 6},
    {"RGBA16F", 4, false, 8},  {"A32F", 1, false, 4},     {"L32F", 1, true, 4},      {"LA32F", 2, true, 8},
    {"RGB32F", 3, false, 12},  {"RGBA32F", 4, false, 16},
};

// A level in floats: red, green, blue multiplied by alpha, then alpha.
struct TLevel {
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
    std::vector<float> mTexels;
    // Level 0 only: the stored colours, so that straight output keeps the
    // colour of transparent texels exactly.
    const TRgbaImage* mSource = nullptr;
};

// Colour is weighted by alpha so that transparent texels do not tint their neighbours when
// averaged. The level points at `image`, which must outlive it.
TLevel FromImage(const TRgbaImage& image)
{
    TLevel level{image.mWidth, image.mHeight, {}, &image};
    level.mTexels.resize(std::size_t(image.mWidth) * image.mHeight * 4);
    for (std::size_t i = 0; i < level.mTexels.size(); i += 4) {
        const float a = image.mPixels[i + 3] / 255.0f;
        for (int c = 0; c < 3; ++c) level.mTexels[i + c] = image.mPixels[i + c] / 255.0f * a;
        level.mTexels[i + 3] = a;
    }
    return level;
}

// Each target texel averages the source texels its box covers; an edge of
// odd length gives its last texel to the last box instead of dropping it.
TLevel Reduce(const TLevel& src)
{
    TLevel dst{src.mWidth > 1 ? src.mWidth / 2 : 1, src.mHeight > 1 ? src.mHeight / 2 : 1, {}, nullptr};
    dst.mTexels.assign(std::size_t(dst.mWidth) * dst.mHeight * 4, 0.0f);
    for (std::uint32_t y = 0; y < dst.mHeight; ++y) {
        // The box runs from y0 up to but not including y1. Five rows reduced to two give 0 to 2
        // and 2 to 5, so the last box takes three rows. The 64-bit product cannot overflow, and no
        // box is empty because the target is never larger than the source.
        const std::uint32_t y0 = std::uint32_t(std::uint64_t(y) * src.mHeight / dst.mHeight);
        const std::uint32_t y1 = std::uint32_t(std::uint64_t(y + 1) * src.mHeight / dst.mHeight);
        for (std::uint32_t x = 0; x < dst.mWidth; ++x) {
            const std::uint32_t x0 = std::uint32_t(std::uint64_t(x) * src.mWidth / dst.mWidth);
            const std::uint32_t x1 = std::uint32_t(std::uint64_t(x + 1) * src.mWidth / dst.mWidth);
            float sum[4] = {0, 0, 0, 0};
            for (std::uint32_t sy = y0; sy < y1; ++sy)
                for (std::uint32_t sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 4; ++c) sum[c] += src.mTexels[(std::size_t(sy) * src.mWidth + sx) * 4 + c];
            const float n = float((x1 - x0) * (y1 - y0));
            float* out = &dst.mTexels[(std::size_t(y) * dst.mWidth + x) * 4];
            for (int c = 0; c < 4; ++c) out[c] = sum[c] / n;
        }
    }
    return dst;
}

unsigned char Byte(float v)
{
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return static_cast<unsigned char>(std::lround(v * 255.0f));
}

// Spreads 0 to 1 over 0 to max, rounding to the nearest step with halves upwards: 0.5 with max 15
// is 7.5 and gives 8. Clamping keeps a value from spilling into the neighbouring bit field.
unsigned Bits(float v, unsigned max)
{
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return static_cast<unsigned>(std::lround(v * float(max)));
}

void PutU16(std::vector<unsigned char>& out, std::uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void PutU32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void PutFloats(std::vector<unsigned char>& out, const float* v, std::uint32_t n, bool half)
{
    for (std::uint32_t i = 0; i < n; ++i) {
        if (half) {
            PutU16(out, FloatToHalf(v[i]));
        } else {
            std::uint32_t bits;
            std::memcpy(&bits, &v[i], 4);
            PutU32(out, bits);
        }
    }
}

std::vector<unsigned char> Encode(const TLevel& level, const TTexFormatInfo& format, bool premultiply)
{
    std::vector<unsigned char> out;
    out.reserve(std::size_t(level.mWidth) * level.mHeight * format.mBytesPerTexel);
    const std::string name = format.mName;
    const bool half = name.find("16F") != std::string::npos;
    const bool isFloat = half || name.find("32F") != std::string::npos;
    for (std::size_t i = 0; i < level.mTexels.size(); i += 4) {
        const float a = level.mTexels[i + 3];
        float rgb[3];
        // Dividing by alpha undoes the weighting. Opaque red averaged with a fully transparent
        // texel gives p = 0.5 and a = 0.5, so red returns to 1 instead of darkening. Where alpha
        // is 0 no colour is left to recover, and black is written.
        for (int c = 0; c < 3; ++c) {
            const float p = level.mTexels[i + c];
            // Straight colour back from the alpha-weighted average.
            if (premultiply)
                rgb[c] = p;
            else if (level.mSource)
                rgb[c] = level.mSource->mPixels[i + c] / 255.0f;
            else
                rgb[c] = a > 0.0f ? p / a : 0.0f;
        }
        if (isFloat) {
            // The weights add up to 1, so a grey texel keeps its value. They are applied to the
            // colours as stored, with no gamma step.
            const float lum = 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
            float v[4];
            std::uint32_t n = format.mChannels;
            // A single channel holds luminance for the L formats and alpha for the A formats. With
            // three channels v[3] is set too, but PutFloats stops after n values.
            if (n == 1)
                v[0] = format.mLuminance ? lum : a;
            else if (n == 2)
                v[0] = lum, v[1] = a;
            else
                v[0] = rgb[0], v[1] = rgb[1], v[2] = rgb[2], v[3] = a;
            PutFloats(out, v, n, half);
        } else if (name == "R8G8B8A8") {
            out.insert(out.end(), {Byte(rgb[0]), Byte(rgb[1]), Byte(rgb[2]), Byte(a)});
        } else if (name == "R8G8B8") {
            out.insert(out.end(), {Byte(rgb[0]), Byte(rgb[1]), Byte(rgb[2])});
        } else if (name == "R4G4B4A4") {
            // GL_UNSIGNED_SHORT_4_4_4_4: red in the top nibble of a native short.
            PutU16(out, static_cast<std::uint16_t>((Bits(rgb[0], 15) << 12) | (Bits(rgb[1], 15) << 8) |
                                                   (Bits(rgb[2], 15) << 4) | Bits(a, 15)));
        } else {
            // R6G6B6A6B6I2: the words the loader rewrites into RGBA bytes; the
            // low 8 bits carry nothing.
            PutU32(out,
                   (Bits(rgb[0], 63) << 14) | (Bits(rgb[1], 63) << 20) | (Bits(rgb[2], 63) << 26) | (Bits(a, 63) << 8));
        }
    }
    return out;
}

// Counts halvings of the longer edge down to 1, rounding down as Reduce does: 5 x 3 goes to 2 x 1
// and 1 x 1, three levels.
std::uint32_t FullChain(std::uint32_t w, std::uint32_t h)
{
    std::uint32_t edge = w > h ? w : h, levels = 1;
    while (edge > 1) edge >>= 1, ++levels;
    return levels;
}

} // namespace

// Ignores case. The result points into the static table, so the caller does not free it; null
// means an unknown name.
const TTexFormatInfo* FindTexEncodeFormat(const std::string& name)
{
    for (const TTexFormatInfo& f : kFormats)
        if (strcasecmp(f.mName, name.c_str()) == 0) return &f;
    return nullptr;
}

std::string TexEncodeFormatNames()
{
    std::string names;
    for (const TTexFormatInfo& f : kFormats) names += (names.empty() ? "" : ", ") + std::string(f.mName);
    return names;
}

// Rounds to the nearest half float, ties to the even one, working on the bits alone. For example
// 1.0f becomes 0x3C00.
std::uint16_t FloatToHalf(float value)
{
    std::uint32_t f;
    std::memcpy(&f, &value, 4);
    const std::uint32_t sign = (f >> 16) & 0x8000u;
    const std::uint32_t exp = (f >> 23) & 0xFFu;
    std::uint32_t mant = f & 0x7FFFFFu;
    // Infinity keeps its sign. A NaN gets a mantissa bit set, or it would turn into infinity.
    if (exp == 0xFF) return static_cast<std::uint16_t>(sign | 0x7C00u | (mant ? 0x200u : 0u));
    const int e = int(exp) - 127 + 15;
    if (e >= 31) return static_cast<std::uint16_t>(sign | 0x7C00u);
    if (e <= 0) {
        // Below 2^-25, half the smallest half float, the value rounds to zero and keeps its sign.
        if (e < -10) return static_cast<std::uint16_t>(sign);
        mant |= 0x800000u;
        // Subnormal result: the leading one, implicit until now, is made explicit and shifted down
        // with the mantissa. For 2^-24, e is -9 and the shift is 23, which leaves h = 1, the
        // smallest half float.
        const int shift = 14 - e;
        std::uint32_t h = mant >> shift;
        const std::uint32_t rest = mant & ((1u << shift) - 1);
        const std::uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (h & 1))) ++h;
        return static_cast<std::uint16_t>(sign | h);
    }
    std::uint32_t h = (std::uint32_t(e) << 10) | (mant >> 13);
    const std::uint32_t rest = mant & 0x1FFFu;
    // A tie such as 65520 starts from 0x7BFF, which is odd, and rounds up to 0x7C00, infinity.
    if (rest > 0x1000u || (rest == 0x1000u && (h & 1))) ++h; // may carry into the exponent: still right
    return static_cast<std::uint16_t>(sign | h);
}

bool EncodeTexture(const TRgbaImage& image, const TTexEncodeOptions& options,
                   std::vector<std::vector<unsigned char>>& levels, std::string& error)
{
    const TTexFormatInfo* format = FindTexEncodeFormat(options.mFormat);
    if (!format) {
        error = "format '" + options.mFormat + "' cannot be written (one of " + TexEncodeFormatNames() + ")";
        return false;
    }
    // The loops index pixels by width and height, so a buffer of another size must be refused
    // here.
    if (image.mWidth == 0 || image.mHeight == 0 ||
        image.mPixels.size() != std::size_t(image.mWidth) * image.mHeight * 4) {
        error = "empty image";
        return false;
    }
    const std::uint32_t full = FullChain(image.mWidth, image.mHeight);
    // Zero levels asked means the full chain.
    const std::uint32_t mips = options.mMips ? options.mMips : full;
    if (mips > full) {
        error = std::to_string(mips) + " levels asked of a " + std::to_string(image.mWidth) + " x " +
                std::to_string(image.mHeight) + " image, whose full chain has " + std::to_string(full);
        return false;
    }
    // Built aside and moved out at the end, so `levels` is unchanged when the call is refused.
    std::vector<std::vector<unsigned char>> result;
    TLevel level = FromImage(image);
    for (std::uint32_t l = 0; l < mips; ++l) {
        if (l) level = Reduce(level);
        result.push_back(Encode(level, *format, options.mPremultiply));
    }
    levels = std::move(result);
    return true;
}

} // namespace qor::tools
