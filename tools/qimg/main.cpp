// qimg: writes a tiny text-described image (TextImage.h) as a PNG file.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SlotMask.h"
#include "TextImage.h"
#include "ToolIO.h"

using namespace qor::tools;

namespace {

const char kHelp[] = "Usage: qimg INPUT OUTPUT.png\n"
                     "       qimg --mask KEYS INPUT OUTPUT\n"
                     "\n"
                     "Writes the text image INPUT as an 8-bit RGBA PNG file. With --mask it\n"
                     "writes a jersey mask instead: one byte a pixel, rows top first, the\n"
                     "index of the first key colour of KEYS (a customiser configuration text\n"
                     "document: \"skin_mask\", then the 19 \"cloth_masks\") equal to the\n"
                     "pixel's colour, else 255. The text:\n"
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
    std::string keysFile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kHelp, stdout);
            return kExitOk;
        }
        if (a == "--mask") {
            if (i + 1 >= argc) return UsageError("--mask needs the key document");
            keysFile = argv[++i];
            continue;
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
    if (!keysFile.empty()) {
        std::vector<unsigned char> config;
        std::uint32_t keys[kMaskKeys];
        if (!ReadWholeFile(keysFile, config, std::size_t(1) << 20)) return kExitFailure;
        if (!ReadMaskKeys(config, keys, error)) {
            Error("%s: %s", keysFile.c_str(), error.c_str());
            return kExitFailure;
        }
        const std::vector<std::uint8_t> mask = SlotMask(image, keys);
        return WriteWholeFile(files[1], mask.data(), mask.size()) ? kExitOk : kExitFailure;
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
