/*
 * Turns a key document into an array of 24-bit colours, then an image into one slot byte a pixel
 * by looking each colour up in that array. ReadMaskKeys parses the text into a tree, binarizes it
 * and checks the entries through ReadKey. Its key array is what SlotMask searches, so it has to
 * succeed first.
 */
#include "SlotMask.h"

#include "ToolRes.h"
#include "res/CResLock.h"
#include "res/parser.h"

namespace qor::tools {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// A negative signed value is refused before the unsigned read could turn it into a large one.
// `out` may be written even on failure, so the caller reads into a scratch array.
bool ReadKey(const res::CResLock& node, std::uint32_t& out)
{
    if ((node.GetType() != res::eInt && node.GetType() != res::eUnsigned) || node.GetCount() != 0) return false;
    if (node.GetType() == res::eInt && node.AsInt(-1) < 0) return false;
    out = node.AsUnsigned(0);
    return out <= 0xFFFFFFu;
}

} // namespace

bool ReadMaskKeys(const std::vector<unsigned char>& configText, std::uint32_t (&keys)[kMaskKeys], std::string& error)
{
    CCountingInputStream stream(configText.data(), configText.size());
    res::EditRes tree;
    res::TTextError parseError;
    CToolRes doc;
    if (!res::CTextParser::Load(&stream, tree, &parseError) || !tree.Binarize(doc)) {
        error = "the key document does not parse";
        return false;
    }
    const res::CResLock root(&doc);
    std::uint32_t read[kMaskKeys] = {};
    const res::CResLock cloth = root(HStr("cloth_masks"));
    if (!ReadKey(root(HStr("skin_mask")), read[0])) {
        error = "\"skin_mask\" is not a colour 0xRRGGBB";
        return false;
    }
    if (cloth.GetType() != res::eArray || cloth.GetCount() < kMaskKeys - 1) {
        error = "\"cloth_masks\" has fewer than 19 colours";
        return false;
    }
    for (std::uint32_t k = 1; k < kMaskKeys; ++k)
        if (!ReadKey(cloth.ArrayVal(k - 1), read[k])) {
            error = "an entry of \"cloth_masks\" is not a colour 0xRRGGBB";
            return false;
        }
    // Copied only once all the entries have passed, so a failure leaves the caller's keys as they
    // were.
    for (std::uint32_t k = 0; k < kMaskKeys; ++k) keys[k] = read[k];
    return true;
}

std::vector<std::uint8_t> SlotMask(const TRgbaImage& image, const std::uint32_t (&keys)[kMaskKeys])
{
    const std::size_t pixels = std::size_t(image.mWidth) * image.mHeight;
    std::vector<std::uint8_t> mask(pixels, kMaskNoSlot);
    for (std::size_t p = 0; p < pixels && 4 * p + 2 < image.mPixels.size(); ++p) {
        const unsigned char* px = &image.mPixels[4 * p];
        const std::uint32_t color = std::uint32_t(px[0]) << 16 | std::uint32_t(px[1]) << 8 | px[2];
        for (std::uint32_t k = 0; k < kMaskKeys; ++k)
            if (keys[k] == color) {
                mask[p] = static_cast<std::uint8_t>(k);
                // The lowest index wins when two keys share a colour.
                break;
            }
    }
    return mask;
}

} // namespace qor::tools
