#include "PngImage.h"

#include <png.h>

#include <cstring>

namespace qor::tools {

bool ReadPng(const unsigned char* data, std::size_t size, TRgbaImage& out, std::string& error,
             std::uint32_t maxEdge)
{
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        error = "not a PNG file (no PNG signature)";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // The simplified reader runs every libpng call under its own setjmp and
    // turns a libpng error into a false result with image.message.
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        error = std::string("damaged PNG file: ") + image.message;
        png_image_free(&image);
        return false;
    }
    // Bound the size before a byte of pixel memory is taken: the header is
    // the file's own claim.
    if (image.width == 0 || image.height == 0 || image.width > maxEdge || image.height > maxEdge) {
        error = "PNG image of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " pixels (each edge 1 to " + std::to_string(maxEdge) + ")";
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = std::string("damaged PNG file: ") + image.message;
        png_image_free(&image);
        return false;
    }
    png_image_free(&image);
    out.mWidth = image.width;
    out.mHeight = image.height;
    out.mPixels = std::move(pixels);
    return true;
}

} // namespace qor::tools
