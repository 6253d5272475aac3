// qfont: builds the engine's font documents from hand-drawn glyph sources
// or by rasterising TrueType faces.
#include <stdio.h>

#include <string>
#include <vector>

#include "GlyphSource.h"
#include "ToolIO.h"
#include "ToolRes.h"
#include "TrueType.h"
#include "gui/base/FontWriter.h"
#include "res/EditRes.h"

using namespace qor;
using namespace qor::tools;

namespace {

// The default size and ranges named here repeat the starting values in Ttf; change them together.
const char kHelp[] = "Usage: qfont COMMAND [OPTIONS] ARGUMENTS\n"
                     "\n"
                     "Builds the engine's font documents: per-glyph metrics, prefix-coded\n"
                     "coverage in five levels, kerning pairs and colour icons.\n"
                     "\n"
                     "Commands:\n"
                     "  glyphs INPUT OUTPUT\n"
                     "      Build the font OUTPUT from the glyph source INPUT, a text file of\n"
                     "      'font height H ascender A descender D', glyphs drawn as rows\n"
                     "      ('glyph CHAR advance N offset X Y', rows of . # a b c d, 'end'),\n"
                     "      'kern FIRST SECOND AMOUNT' lines and icons ('icon U+E000', rows\n"
                     "      of 4-hex-digit pixels, 'end').\n"
                     "  ttf [-s SIZE] [-r RANGES] [--icons SOURCE] [FACE] OUTPUT\n"
                     "      Rasterise the TrueType FACE (default: the DejaVu Sans face of\n"
                     "      fonts-dejavu-core) at SIZE pixels (default 16) for the codes of\n"
                     "      RANGES (hexadecimal, default 20-7E,A0-FF), with the kerning pairs\n"
                     "      among the first 256 glyphs and the icons of the glyph source\n"
                     "      SOURCE.\n"
                     "\n"
                     "Options:\n"
                     "  -h, --help   show this text\n"
                     "\n"
                     "Errors name the file, and for glyph sources the line. Exit status:\n"
                     "0 success, 1 failure, 2 a command line that was not understood.\n";

// The last step of both commands: builds the document in memory, then writes it out. The input
// name serves only for the error message, and the result is the exit status.
int Write(const std::string& input, const gui::TFontSource& font, const std::string& output)
{
    res::EditRes doc;
    const bool built = gui::WriteFontDocument(font, doc);
    std::string out, error;
    // The outcome of building the document is passed on instead of being tested here, so a single
    // branch reports the failure.
    if (!BinaryDocument(doc, built, res::eCompressionNone, out, error)) {
        Error("%s: %s", input.c_str(), error.c_str());
        return kExitFailure;
    }
    return WriteWholeFile(output, out.data(), out.size()) ? kExitOk : kExitFailure;
}

int Glyphs(const std::vector<std::string>& args)
{
    // Options are looked for before the arguments are counted, so a mistyped option is named in
    // the message. A lone "-" counts as a file name.
    for (const std::string& a : args)
        if (a.size() > 1 && a[0] == '-') return UsageError("unknown option '%s' for glyphs", a.c_str());
    if (args.size() != 2) return UsageError("glyphs takes INPUT and OUTPUT");
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(args[0], bytes)) return kExitFailure;
    gui::TFontSource font;
    // The reader has already reported its errors with their lines. The partly filled font is
    // dropped, and no output is written.
    if (!ReadGlyphSource(args[0], bytes, font)) return kExitFailure;
    return Write(args[0], font, args[1]);
}

// Reads the command line completely and checks it before opening any file, so a usage error leaves
// the output untouched.
int Ttf(const std::vector<std::string>& args)
{
    int size = 16;
    std::string ranges = "20-7E,A0-FF", icons;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-s" || a == "-r" || a == "--icons") {
            if (i + 1 == args.size()) return UsageError("%s needs a value", a.c_str());
            // Steps over the value, so the loop does not see it again as an option or a file.
            // Whatever follows the option is its value, even if it begins with a dash. When an
            // option is repeated, the last one counts.
            const std::string& v = args[++i];
            if (a == "-s") {
                char* end = nullptr;
                const long n = std::strtol(v.c_str(), &end, 10);
                if (v.empty() || *end || n < 4 || n > 128) return UsageError("-s takes a size of 4 to 128 pixels");
                size = static_cast<int>(n);
            } else if (a == "-r") {
                ranges = v;
            } else {
                icons = v;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError("unknown option '%s' for ttf", a.c_str());
        } else {
            files.push_back(a);
        }
    }
    // The last file is the output. One name alone is therefore the output with the default face,
    // and two are the face and the output.
    if (files.empty() || files.size() > 2) return UsageError("ttf takes [FACE] OUTPUT");
    TCodeRanges codes;
    if (!ParseCodeRanges(ranges, codes)) return UsageError("-r takes ranges such as 20-7E,A0-FF");
    const std::string face = files.size() == 2 ? files[0] : kDefaultFace;
    gui::TFontSource font;
    if (!RasteriseFace(face, size, codes, font)) return kExitFailure;
    // Only the icons are taken over; metrics, glyphs and kerning still come from the face. The
    // file must nevertheless be a valid glyph source, which includes its "font" line, or the
    // reader refuses it.
    if (!icons.empty()) {
        std::vector<unsigned char> bytes;
        gui::TFontSource source;
        if (!ReadWholeFile(icons, bytes) || !ReadGlyphSource(icons, bytes, source)) return kExitFailure;
        font.mIcons = source.mIcons;
    }
    return Write(face, font, files.back());
}

} // namespace

// Handles help first, then starts the engine and hands the remaining arguments to the command,
// whose result becomes the exit status.
int main(int argc, char** argv)
{
    SetToolName("qfont");
    if (argc < 2) return UsageError("no command given");
    const std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        fputs(kHelp, stdout);
        return kExitOk;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    // Help is looked for among all arguments before the command is examined, so it is shown even
    // after an incomplete command line such as "ttf -s -h", and without starting the engine.
    for (const std::string& a : args)
        if (a == "-h" || a == "--help") {
            fputs(kHelp, stdout);
            return kExitOk;
        }
    // Both commands run only once this has succeeded. An unknown command is reported after it too.
    if (!StartEngine()) return kExitFailure;
    if (command == "glyphs") return Glyphs(args);
    if (command == "ttf") return Ttf(args);
    return UsageError("unknown command '%s'", command.c_str());
}
