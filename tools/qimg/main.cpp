// qimg: writes a tiny text-described image (TextImage.h) as a PNG file.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AtlasPack.h"
#include "SlotMask.h"
#include "TextImage.h"
#include "ToolIO.h"

using namespace qor::tools;

namespace {

const char kHelp[] = "Usage: qimg INPUT OUTPUT.png\n"
                     "       qimg --mask KEYS INPUT OUTPUT\n"
                     "       qimg --atlas LIST OUTPUT.png DOCUMENT\n"
                     "\n"
                     "Writes the text image INPUT as an 8-bit RGBA PNG file. With --mask it\n"
                     "writes a jersey mask instead: one byte a pixel, rows top first, the\n"
                     "index of the first key colour of KEYS (a customiser configuration text\n"
                     "document: \"skin_mask\", then the 19 \"cloth_masks\") equal to the\n"
                     "pixel's colour, else 255. With --atlas it packs the text images of LIST\n"
                     "into one PNG file and writes the atlas document of their rectangles as\n"
                     "text (see AtlasPack.h); LIST holds \"size W H\" and one \"sprite NAME FILE\"\n"
                     "a picture, FILE relative to LIST's folder. The text of an image:\n"
                     "  # comment            (blank lines too)\n"
                     "  qtex OPTIONS         the texture tool's options for the data build (skipped)\n"
                     "  size W H             each edge 1 to 256\n"
                     "  colour C RRGGBB[AA]  the character C stands for this colour\n"
                     "  pixels               then H rows of W characters, top row first\n"
                     "\n"
                     "Exit status: 0 success, 1 failure, 2 a command line that was not understood.\n";

// Encodes in memory first and writes the file in one go, so an encoding error leaves the output
// file untouched.
bool WritePng(const std::string& file, const TRgbaImage& image)
{
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = image.mWidth;
    out.height = image.mHeight;
    out.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng encodes only to count the bytes and puts the total in `size`. The
    // row stride of 0 means tightly packed rows.
    if (!png_image_write_to_memory(&out, nullptr, &size, 0, image.mPixels.data(), 0, nullptr)) {
        Error("%s: %s", file.c_str(), out.message);
        return false;
    }
    std::vector<unsigned char> png(size);
    // The second pass encodes the same pixels into the buffer of that size, and `size` comes back
    // as the number of bytes written.
    if (!png_image_write_to_memory(&out, png.data(), &size, 0, image.mPixels.data(), 0, nullptr)) {
        Error("%s: %s", file.c_str(), out.message);
        return false;
    }
    return WriteWholeFile(file, png.data(), size);
}

// Puts the file's name before the parser's message, which by itself only knows the line number.
bool ReadImageFile(const std::string& file, TRgbaImage& image)
{
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(file, bytes, std::size_t(1) << 20)) return false;
    std::string error;
    if (!ReadTextImage(std::string(bytes.begin(), bytes.end()), image, error)) {
        Error("%s: %s", file.c_str(), error.c_str());
        return false;
    }
    return true;
}

// Reads the list and every sprite, packs them and builds the document before anything is written,
// so a bad list or image leaves both outputs alone.
int MakeAtlas(const std::string& listFile, const std::string& pngFile, const std::string& docFile)
{
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(listFile, bytes, std::size_t(1) << 20)) return kExitFailure;
    TAtlasList list;
    std::string error;
    if (!ReadAtlasList(std::string(bytes.begin(), bytes.end()), list, error)) {
        Error("%s: %s", listFile.c_str(), error.c_str());
        return kExitFailure;
    }
    // The folder keeps its trailing slash so a file name can be appended directly:
    // "art/ui/list.txt" gives "art/ui/", while "list.txt" gives an empty prefix, meaning the
    // working directory.
    const std::size_t slash = listFile.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : listFile.substr(0, slash + 1);
    // Sprite i belongs to list entry i until PackAtlas is handed the vector.
    std::vector<TAtlasSprite> sprites(list.mEntries.size());
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        sprites[i].mName = list.mEntries[i].first;
        if (!ReadImageFile(folder + list.mEntries[i].second, sprites[i].mImage)) return kExitFailure;
    }
    TRgbaImage atlas;
    if (!PackAtlas(list.mWidth, list.mHeight, sprites, atlas, error)) {
        Error("%s: %s", listFile.c_str(), error.c_str());
        return kExitFailure;
    }
    // Has to follow PackAtlas, which sets the positions that the rectangles are written from.
    const std::string doc = AtlasDocument(list.mWidth, list.mHeight, sprites);
    if (!WritePng(pngFile, atlas)) return kExitFailure;
    return WriteWholeFile(docFile, doc.data(), doc.size()) ? kExitOk : kExitFailure;
}

} // namespace

// Sorts the arguments into options and plain file names first and picks the mode afterwards, so
// options may stand before, between or after the files.
int main(int argc, char** argv)
{
    SetToolName("qimg");
    std::vector<std::string> files;
    std::string keysFile;
    bool atlas = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Ends the run at once with success, whatever arguments follow.
        if (a == "-h" || a == "--help") {
            std::fputs(kHelp, stdout);
            return kExitOk;
        }
        if (a == "--mask") {
            if (i + 1 >= argc) return UsageError("--mask needs the key document");
            // Takes the next word as the key document even if it begins with a dash.
            keysFile = argv[++i];
            continue;
        }
        if (a == "--atlas") {
            atlas = true;
            continue;
        }
        // A lone "-" is kept as a file name; only longer words starting with a dash count as
        // options.
        if (a.size() > 1 && a[0] == '-') return UsageError("unknown option '%s'", a.c_str());
        files.push_back(a);
    }
    if (atlas) {
        // A key document here means --mask was given too, and the two modes exclude each other.
        if (!keysFile.empty() || files.size() != 3)
            return UsageError("qimg --atlas takes LIST, OUTPUT.png and DOCUMENT only");
        return MakeAtlas(files[0], files[1], files[2]);
    }
    if (files.size() != 2) return UsageError("qimg takes INPUT and OUTPUT.png");

    // Both remaining modes start from the same text image, so it is read before they part.
    TRgbaImage image;
    if (!ReadImageFile(files[0], image)) return kExitFailure;
    std::string error;
    if (!keysFile.empty()) {
        std::vector<unsigned char> config;
        std::uint32_t keys[kMaskKeys];
        if (!ReadWholeFile(keysFile, config, std::size_t(1) << 20)) return kExitFailure;
        if (!ReadMaskKeys(config, keys, error)) {
            Error("%s: %s", keysFile.c_str(), error.c_str());
            return kExitFailure;
        }
        // The mask goes out as bare bytes with no header: a 64 x 32 image gives a file of 2048
        // bytes, and its reader has to know the size.
        const std::vector<std::uint8_t> mask = SlotMask(image, keys);
        return WriteWholeFile(files[1], mask.data(), mask.size()) ? kExitOk : kExitFailure;
    }
    return WritePng(files[1], image) ? kExitOk : kExitFailure;
}
