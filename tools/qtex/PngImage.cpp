#include "PngImage.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace qor::tools {

namespace {

// What the libpng callbacks share: the bytes read from and the first error.
struct TSource {
    const unsigned char* mData;
    std::size_t mSize;
    std::size_t mAt = 0;
    char mMessage[256] = {};
};

// Called by libpng on any error: keeps the message and jumps back to the
// reader's setjmp, so nothing of libpng's unwinds through C++ frames.
[[noreturn]] void OnError(png_structp png, png_const_charp message)
{
    auto* source = static_cast<TSource*>(png_get_error_ptr(png));
    std::snprintf(source->mMessage, sizeof source->mMessage, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<TSource*>(png_get_io_ptr(png));
    if (count > source->mSize - source->mAt) png_error(png, "the file is cut short");
    std::memcpy(out, source->mData + source->mAt, count);
    source->mAt += count;
}

// How a decode goes: the indices of a palette image only, to check them
// (libpng gives an index past the palette the colour black), or the pixels.
enum class EPass { kIndices, kPixels };

// The steps that run under libpng's error handling. Everything they touch
// that outlives a jump is owned by the caller, and no object with a
// destructor is made between the setjmp and a call into libpng.
bool Decode(png_structp png, png_infop info, EPass pass, std::uint32_t maxEdge, TRgbaImage& image,
            std::vector<png_bytep>& rows, std::string& error)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Bound the size before a byte of pixel memory is taken: the header is
    // the file's own claim.
    if (width == 0 || height == 0 || width > maxEdge || height > maxEdge) {
        error = "PNG image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels (each edge 1 to " +
                std::to_string(maxEdge) + ")";
        return false;
    }
    const bool indices = pass == EPass::kIndices;
    if (indices) {
        if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) return true;
        png_set_packing(png); // one byte an index
    } else {
        // Palettes, grey below 8 bits and transparency chunks become 8-bit
        // RGBA; 16-bit samples are scaled with rounding (v * 255 / 65535),
        // as they stand for the same colours.
        png_set_expand(png);
        png_set_scale_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        // The pixels are sRGB: a file that states another gamma is
        // converted, one that states none is taken as sRGB.
        double fileGamma = 0.0;
        if (png_get_gAMA(png, info, &fileGamma) == 0 || fileGamma <= 0.0) fileGamma = PNG_DEFAULT_sRGB;
        png_set_gamma(png, PNG_DEFAULT_sRGB, fileGamma);
    }
    (void)png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = std::size_t(width) * (indices ? 1 : 4);
    if (png_get_rowbytes(png, info) != rowBytes) {
        error = "PNG image whose pixels do not expand to 8-bit RGBA";
        return false;
    }
    image.mPixels.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.mPixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    // To the end of the file: the chunks after the pixels are checked too,
    // and a file without its end chunk is cut short.
    png_read_end(png, nullptr);
    if (indices) {
        png_colorp palette = nullptr;
        int entries = 0;
        if (png_get_PLTE(png, info, &palette, &entries) == 0) entries = 0;
        for (std::size_t i = 0; i < image.mPixels.size(); ++i) {
            if (image.mPixels[i] >= entries) {
                error = "damaged PNG file: palette index " + std::to_string(image.mPixels[i]) + " at pixel " +
                        std::to_string(i % width) + ", " + std::to_string(i / width) + " is past the palette of " +
                        std::to_string(entries) + " colours";
                return false;
            }
        }
    }
    image.mWidth = width;
    image.mHeight = height;
    return true;
}

bool Read(const unsigned char* data, std::size_t size, EPass pass, std::uint32_t maxEdge, TRgbaImage& image,
          std::string& error)
{
    TSource source{data, size};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "no memory to read the PNG file";
        return false;
    }
    png_set_read_fn(png, &source, ReadBytes);
    // Damage libpng can read past (in an ancillary chunk, say) stays a note.
    png_set_benign_errors(png, 1);
    std::vector<png_bytep> rows;
    std::string refusal;
    const bool ok = Decode(png, info, pass, maxEdge, image, rows, refusal);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) error = !refusal.empty() ? refusal : std::string("damaged PNG file: ") + source.mMessage;
    return ok;
}

} // namespace

bool ReadPng(const unsigned char* data, std::size_t size, TRgbaImage& out, std::string& error, std::uint32_t maxEdge)
{
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        error = "not a PNG file (no PNG signature)";
        return false;
    }
    TRgbaImage indices, image;
    if (!Read(data, size, EPass::kIndices, maxEdge, indices, error)) return false;
    if (!Read(data, size, EPass::kPixels, maxEdge, image, error)) return false;
    out = std::move(image);
    return true;
}

} // namespace qor::tools
