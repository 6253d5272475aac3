// qtex: turns a PNG image into the engine's texture resource document, in
// one of the uncompressed formats of the texture table, with its mip chain.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "PngImage.h"
#include "TexDoc.h"
#include "TexEncode.h"
#include "ToolIO.h"

using namespace qor;
using namespace qor::tools;

namespace {

// The format list here is typed by hand, while the error for an unknown format takes its names
// from TexEncodeFormatNames, so a change to the format table has to be repeated in this text.
const char kHelp[] = "Usage: qtex [OPTIONS] INPUT.png OUTPUT\n"
                     "\n"
                     "Writes the PNG image INPUT as a texture resource document (binary form)\n"
                     "to OUTPUT ('-' is standard output), with its mip levels made by a box\n"
                     "filter, largest first.\n"
                     "\n"
                     "Options:\n"
                     "  -f, --format NAME   texel format (default R8G8B8A8): R8G8B8A8, R8G8B8,\n"
                     "                      R4G4B4A4, R6G6B6A6B6I2, A16F, L16F, LA16F, RGB16F,\n"
                     "                      RGBA16F, A32F, L32F, LA32F, RGB32F, RGBA32F\n"
                     "  -m, --mips N        levels to write, 1 up to the full chain (default: the\n"
                     "                      full chain down to 1 x 1)\n"
                     "  -p, --premultiply   store colour multiplied by alpha (for blending with\n"
                     "                      one, one minus source alpha); default straight alpha\n"
                     "  --filter MIN[,MAG]  Linear or Nearest (default Linear)\n"
                     "  --wrap S[,T]        Repeat, Clamp or Mirror (default Repeat)\n"
                     "  -c NONE|ZLIB        compression of the document (default NONE)\n"
                     "  -h, --help          show this text\n"
                     "\n"
                     "The image may be any PNG colour type and depth; each edge 1 to 4096\n"
                     "pixels. A format without alpha drops it, one without colour keeps\n"
                     "luminance. Exit status: 0 success, 1 failure, 2 a command line that was\n"
                     "not understood.\n";

// Letter case is ignored, but `out` receives the spelling from `names`, so "clamp" is stored as
// "Clamp". Without a match `out` keeps its old value.
bool OneOf(const std::string& value, std::initializer_list<const char*> names, std::string& out)
{
    for (const char* n : names)
        if (strcasecmp(value.c_str(), n) == 0) {
            out = n;
            return true;
        }
    return false;
}

// "A" or "A,B" into two names of `names`.
bool Pair(const std::string& value, std::initializer_list<const char*> names, std::string& a, std::string& b)
{
    const std::size_t comma = value.find(',');
    // Without a comma, `comma` is npos and substr yields the whole value, so one name sets both
    // results.
    if (!OneOf(value.substr(0, comma), names, a)) return false;
    if (comma == std::string::npos) {
        b = a;
        return true;
    }
    // Everything after the first comma must be one name: "Clamp,Mirror" gives Clamp and Mirror,
    // while "Clamp," and "Clamp,Mirror,Repeat" fail. `a` has already been written by then, so a
    // caller must not use the results after false.
    return OneOf(value.substr(comma + 1), names, b);
}

} // namespace

// Works in two stages: the whole command line is checked first, then the image passes through
// memory as file bytes, pixels, mip levels and document. The output is written last, so a failure
// in an earlier step leaves an existing OUTPUT untouched.
int main(int argc, char** argv)
{
    SetToolName("qtex");
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is looked for ahead of the parsing, so it wins over a bad option elsewhere on the line,
    // and even over being an option's value, as in "-f -h".
    for (const std::string& a : args)
        if (a == "-h" || a == "--help") {
            fputs(kHelp, stdout);
            return kExitOk;
        }

    TTexEncodeOptions encode;
    TTexSampling sampling;
    res::ECompressionType compression = res::eCompressionNone;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves `i` past it, so the loop doesn't
        // read it again as an option or file. A value may begin with '-'. On the last argument it
        // returns false and leaves `i` alone.
        auto value = [&](std::string& out) {
            if (i + 1 == args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "-f" || a == "--format") {
            if (!value(v)) return UsageError("%s needs a format name", a.c_str());
            const TTexFormatInfo* f = FindTexEncodeFormat(v);
            if (!f)
                return UsageError("format '%s' cannot be written (one of %s)", v.c_str(),
                                  TexEncodeFormatNames().c_str());
            // The table's spelling is kept, not the user's, because this string also goes into the
            // document: "rgba16f" becomes "RGBA16F".
            encode.mFormat = f->mName;
        } else if (a == "-m" || a == "--mips") {
            if (!value(v)) return UsageError("%s needs a level count", a.c_str());
            char* end = nullptr;
            const unsigned long n = strtoul(v.c_str(), &end, 10);
            // `*end` catches trailing characters, as in "3x". Zero is refused because mMips uses
            // it for the full chain. 32 is only a coarse bound, since the image size isn't known
            // yet; EncodeTexture refuses a count beyond the real chain, which is 13 levels for a
            // 4096 pixel edge.
            if (v.empty() || *end || n == 0 || n > 32) return UsageError("bad level count '%s'", v.c_str());
            encode.mMips = static_cast<std::uint32_t>(n);
        } else if (a == "-p" || a == "--premultiply") {
            encode.mPremultiply = true;
        } else if (a == "--filter") {
            if (!value(v) || !Pair(v, {"Linear", "Nearest"}, sampling.mMinFilter, sampling.mMagFilter))
                return UsageError("--filter needs Linear or Nearest (MIN or MIN,MAG)");
        } else if (a == "--wrap") {
            if (!value(v) || !Pair(v, {"Repeat", "Clamp", "Mirror"}, sampling.mWrapS, sampling.mWrapT))
                return UsageError("--wrap needs Repeat, Clamp or Mirror (S or S,T)");
        } else if (a == "-c" || a == "--compression") {
            if (!value(v)) return UsageError("%s needs NONE or ZLIB", a.c_str());
            if (strcasecmp(v.c_str(), "NONE") == 0)
                compression = res::eCompressionNone;
            else if (strcasecmp(v.c_str(), "ZLIB") == 0)
                compression = res::eCompressionZlib;
            else
                return UsageError("unknown compression '%s' (NONE or ZLIB)", v.c_str());
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError("unknown option '%s'", a.c_str());
        } else {
            files.push_back(a);
        }
    }
    // Order decides the roles: the first name is the input, the second the output. Options may
    // stand before, between or after them.
    if (files.size() != 2) return UsageError("qtex takes INPUT.png and OUTPUT");
    if (!StartEngine()) return kExitFailure;

    // A PNG of 4096 x 4096 pixels is far below this even stored raw.
    std::vector<unsigned char> bytes;
    // The limit is 256 MiB; 4096 x 4096 pixels at 8 bytes each (16-bit RGBA) take 128 MiB.
    if (!ReadWholeFile(files[0], bytes, std::size_t(256) << 20)) return kExitFailure;
    TRgbaImage image;
    std::string error;
    if (!ReadPng(bytes.data(), bytes.size(), image, error)) {
        Error("%s: %s", files[0].c_str(), error.c_str());
        return kExitFailure;
    }
    std::vector<std::vector<unsigned char>> levels;
    if (!EncodeTexture(image, encode, levels, error)) {
        Error("%s: %s", files[0].c_str(), error.c_str());
        return kExitFailure;
    }
    std::string doc;
    if (!WriteTextureDoc(encode.mFormat, image.mWidth, image.mHeight, levels, sampling, compression, doc, error)) {
        Error("%s: %s", files[0].c_str(), error.c_str());
        return kExitFailure;
    }
    return WriteWholeFile(files[1], doc.data(), doc.size()) ? kExitOk : kExitFailure;
}
