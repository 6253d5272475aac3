// Text images through qimg's reader: any text is read or refused, and what
// is read holds exactly the pixels its size says.
#include <cstddef>
#include <cstdint>
#include <string>

#include "TextImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qor::tools::TRgbaImage image;
    std::string error;
    if (!qor::tools::ReadTextImage(std::string(reinterpret_cast<const char*>(data), size), image, error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (image.mWidth == 0 || image.mHeight == 0 || image.mWidth > qor::tools::kMaxTextImageEdge ||
        image.mHeight > qor::tools::kMaxTextImageEdge ||
        image.mPixels.size() != std::size_t(image.mWidth) * image.mHeight * 4)
        __builtin_trap();
    return 0;
}
