/*
 * Turns encoded texture levels into one resource document in binary form. WriteTextureDoc fills
 * the root with the type, format, size and sampling, then adds a "Mips" array with one binary
 * array per level, in the order given. BinaryElementSize picks how each level is cut into
 * elements. The finished tree is serialised to a memory stream, whose text becomes the result.
 */
#include "TexDoc.h"

#include "ToolRes.h"
#include "res/BinArray.h"
#include "res/EditRes.h"
#include "res/util_io_edit.h"

namespace qor::tools {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

constexpr std::uint32_t kMaxElemSize = 127;
constexpr std::uint32_t kMaxElements = (1u << 21) - 1;

} // namespace

std::uint32_t BinaryElementSize(std::size_t bytes)
{
    // An empty level is valid, with zero elements of size 1; 0 is kept to mean failure.
    if (bytes == 0) return 1;
    // Searching downwards makes the first hit the largest. For 2^26 bytes, 64 is the first divisor
    // and gives 2^20 elements; for 2^27 bytes it gives 2^21, one too many, and smaller sizes give
    // more still, so the result is 0.
    for (std::uint32_t e = kMaxElemSize; e >= 1; --e)
        if (bytes % e == 0 && bytes / e <= kMaxElements) return e;
    return 0;
}

bool WriteTextureDoc(const std::string& format, std::uint32_t width, std::uint32_t height,
                     const std::vector<std::vector<unsigned char>>& levels, const TTexSampling& sampling,
                     res::ECompressionType compression, std::string& out, std::string& error)
{
    res::EditRes doc;
    res::EditResRef root = doc.GetRoot();
    bool ok = root.AddPair(HStr("Type"), HStr("Texture2D")).mSuccess &&
              root.AddPair(HStr("Format"), HStr(format.c_str())).mSuccess &&
              root.AddPair(HStr("SizeX"), width).mSuccess && root.AddPair(HStr("SizeY"), height).mSuccess &&
              root.AddPair(HStr("MinFilter"), HStr(sampling.mMinFilter.c_str())).mSuccess &&
              root.AddPair(HStr("MagFilter"), HStr(sampling.mMagFilter.c_str())).mSuccess &&
              root.AddPair(HStr("WrapS"), HStr(sampling.mWrapS.c_str())).mSuccess &&
              root.AddPair(HStr("WrapT"), HStr(sampling.mWrapT.c_str())).mSuccess;
    res::EditResRef mips = ok ? root.AddPair(HStr("Mips"), res::Array()).mVal : res::EditResRef();
    ok = ok && !mips.IsEmpty();
    for (std::size_t l = 0; ok && l < levels.size(); ++l) {
        const std::uint32_t elem = BinaryElementSize(levels[l].size());
        if (elem == 0) {
            error = "level " + std::to_string(l) + " of " + std::to_string(levels[l].size()) +
                    " bytes is too large for a binary array";
            return false;
        }
        const res::BinArray bin(levels[l].data(), elem, static_cast<std::uint32_t>(levels[l].size() / elem));
        ok = mips.Add(doc.Create(bin));
    }
    if (!ok) {
        error = "the document tree cannot be built";
        return false;
    }
    CStringOutputStream stream;
    if (!res::SaveRes(&stream, doc, compression, false)) {
        error = "the binary writer refused the document";
        return false;
    }
    // Reached only on success, so a failed call leaves `out` as it was.
    out = std::move(stream.mText);
    return true;
}

} // namespace qor::tools
