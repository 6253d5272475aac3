// qimg: writes a tiny text-described image (TextImage.h) as a PNG file.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TextImage.h"
#include "ToolIO.h"

using namespace qor::tools;

namespace {

const char kHelp[] = "Usage: qimg INPUT OUTPUT.png\n"
                     "\n"
                     "Writes the text image INPUT as an 8-bit RGBA PNG file. The text:\n"
                     "  # comment            (blank lines too)\n"
                     "  qtex OPTIONS         the texture tool's options for the data build (skipped)\n"
                     "  size W H             each edge 1 to 256\n"
                     "  colour C RRGGBB[AA]  the character C stands for this colour\n"
                     "  pixels               then H rows of W characters, top row first\n"
                     "\n"
                     "Exit status: 0 success, 1 failure, 2 a command line that was not understood.\n";

} // namespace

int main(int argc, char** argv)
{
    SetToolName("qimg");
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kHelp, stdout);
            return kExitOk;
        }
        if (a.size() > 1 && a[0] == '-') return UsageError("unknown option '%s'", a.c_str());
        files.push_back(a);
    }
    if (files.size() != 2) return UsageError("qimg takes INPUT and OUTPUT.png");

    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(files[0], bytes, std::size_t(1) << 20)) return kExitFailure;
    TRgbaImage image;
    std::string error;
    if (!ReadTextImage(std::string(bytes.begin(), bytes.end()), image, error)) {
        Error("%s: %s", files[0].c_str(), error.c_str());
        return kExitFailure;
    }
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = image.mWidth;
    out.height = image.mHeight;
    out.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&out, nullptr, &size, 0, image.mPixels.data(), 0, nullptr)) {
        Error("%s: %s", files[1].c_str(), out.message);
        return kExitFailure;
    }
    std::vector<unsigned char> png(size);
    if (!png_image_write_to_memory(&out, png.data(), &size, 0, image.mPixels.data(), 0, nullptr)) {
        Error("%s: %s", files[1].c_str(), out.message);
        return kExitFailure;
    }
    return WriteWholeFile(files[1], png.data(), size) ? kExitOk : kExitFailure;
}
