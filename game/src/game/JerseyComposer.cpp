/*
 * Turns a character's texture entry, a team and skin choice and two short texts into the RGB
 * pixels of a jersey. The readers first check resource nodes and copy them into plain structs, so
 * the pixel code works on values already in range. ComposeJersey then joins the steps: it checks
 * the buffers, copies the mask, renders and stamps the texts into that copy, and blends the
 * diffuse pixels by slot. Stamping has to come before the blend, because the text reaches the
 * picture only through the mask. No state is kept between calls.
 */
#include "game/JerseyComposer.h"

#include <algorithm>
#include <cstring>

#include "res/BinArray.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// With both sides at this limit a jersey has 1,048,576 pixels, the same as kJerseyMaxPixels, and
// 3,145,728 bytes of RGB.
constexpr std::uint32_t kMaxJerseySide = 1024;
// One less than the slots because slot 0 is the skin.
constexpr std::uint32_t kClothSlots = kJerseySlots - 1;

// Accepts a scalar whole number of either sign type and leaves `out` alone on refusal.
bool ReadColor(const res::CResLock& node, std::uint32_t& out)
{
    if ((node.GetType() != res::eInt && node.GetType() != res::eUnsigned) || node.GetCount() != 0) return false;
    const std::uint32_t bits = node.AsUnsigned(0);
    // An integer node keeps its bits: a negative colour is refused here too.
    if (bits > 0xFFFFFFu || (node.GetType() == res::eInt && node.AsInt(-1) < 0)) return false;
    out = bits;
    return true;
}

// Negative values are allowed, since a text may start outside the mask and be clipped. An unsigned
// value above 0x7FFFFFFF is refused because it would not fit the signed result.
bool ReadWhole(const res::CResLock& node, std::int32_t& out)
{
    if ((node.GetType() != res::eInt && node.GetType() != res::eUnsigned) || node.GetCount() != 0) return false;
    if (node.GetType() == res::eUnsigned && node.AsUnsigned(0) > 0x7FFFFFFFu) return false;
    out = node.AsInt(0);
    return true;
}

// An empty file id counts as missing. `out` is already assigned by then, so it is meaningful only
// when the result is true.
bool ReadFile(const res::CResLock& node, resFileId& out)
{
    if (node.GetType() != res::eFileId) return false;
    out = node.AsFile(resFileId());
    return !out.IsEmpty();
}

// Row `textRow` of the text over mask row `maskRow`, columns from `left`.
void StampRow(const TJerseyMask& mask, const TJerseyText& text, std::int32_t textRow, std::int64_t maskRow,
              std::int64_t left)
{
    // Rows above or below the mask are dropped here, so the stamping loops can run over the full
    // text height.
    if (maskRow < 0 || maskRow >= mask.mHeight) return;
    // Clips the left side: with `left` at -3 the first column drawn is 3, which lands on mask
    // column 0.
    const std::int64_t first = std::max<std::int64_t>(0, -left);
    // Clips the right side: a text 100 wide at `left` 200 on a mask 256 wide stops at column 56.
    // For a text wholly outside, `end` is not above `first` and the loop does not run.
    const std::int64_t end = std::min<std::int64_t>(text.mWidth, std::int64_t(mask.mWidth) - left);
    const std::uint32_t* src = text.mPixels.data() + std::size_t(textRow) * std::size_t(text.mWidth);
    const std::size_t rowStart = std::size_t(maskRow) * mask.mWidth;
    for (std::int64_t c = first; c < end; ++c) {
        const std::size_t at = rowStart + std::size_t(left + c);
        // Only the alpha byte is tested, so even a faint edge pixel becomes a full text pixel; its
        // colour is not used here.
        if (src[c] >> 24)
            mask.mBytes[at] = kJerseyTextSlot;
        else if (mask.mOriginal)
            mask.mBytes[at] = mask.mOriginal[at];
    }
}

bool UsableText(const TJerseyMask& mask, const TJerseyText& text)
{
    // StampRow indexes the pixels by width and height, so a vector shorter than those sizes claim
    // is turned away before the first row.
    return mask.mBytes && !text.IsEmpty() &&
           text.mPixels.size() >= std::size_t(text.mWidth) * std::size_t(text.mHeight);
}

void TextColorOf(const TJerseyPalette& palette, std::uint32_t& color) { color = palette.mColors[kJerseyTextSlot]; }

} // namespace

bool AssembleJerseyPalette(const res::CResLock& config, std::uint32_t team, std::uint32_t skin, TJerseyPalette& out,
                           const char*& why)
{
    const res::CResLock skins = config(HStrNS("skins"));
    const res::CResLock teams = config(HStrNS("teams"));
    // Filled locally and copied out after all 20 colours have passed, so a refusal part way leaves
    // the caller's palette whole.
    TJerseyPalette palette;
    if (skins.GetType() != res::eArray || skin >= skins.GetCount()) {
        why = "the skin is beyond \"skins\"";
        return false;
    }
    if (!ReadColor(skins.ArrayVal(skin), palette.mColors[0])) {
        why = "the skin colour is not a colour 0xRRGGBB";
        return false;
    }
    if (teams.GetType() != res::eArray || team >= teams.GetCount()) {
        why = "the team is beyond \"teams\"";
        return false;
    }
    const res::CResLock cloth = teams.ArrayVal(team)(HStrNS("cloth_colors"));
    // Colours beyond the first 19 are accepted and ignored. Element k goes to slot k + 1, so
    // element 18 is the one the name and number take.
    if (cloth.GetType() != res::eArray || cloth.GetCount() < kClothSlots) {
        why = "the team has fewer than 19 \"cloth_colors\"";
        return false;
    }
    for (std::uint32_t k = 0; k < kClothSlots; ++k)
        if (!ReadColor(cloth.ArrayVal(k), palette.mColors[k + 1])) {
            why = "a cloth colour is not a colour 0xRRGGBB";
            return false;
        }
    out = palette;
    return true;
}

void ComposeJerseyPixels(const std::uint8_t* diffuse, const std::uint8_t* mask, std::size_t pixels,
                         const TJerseyPalette& palette, std::uint8_t* out)
{
    // The blend of every diffuse value with every channel of each slot,
    // made once per composition, so the pass is three lookups a pixel.
    std::uint8_t table[kJerseySlots][3][256];
    for (std::uint32_t k = 0; k < kJerseySlots; ++k)
        for (int ch = 0; ch < 3; ++ch) {
            // The shift is 16, 8 and 0 for red, green and blue: 0x336699 gives 0x33, 0x66 and
            // 0x99.
            const auto c = static_cast<std::uint8_t>(palette.mColors[k] >> (16 - 8 * ch));
            // For example, diffuse 64 with colour 200 gives 2 * 64 * 200 / 255 = 100, and diffuse
            // 200 with colour 100 gives 255 - 66 = 189. The counter is an int because a byte could
            // not reach 256.
            for (int v = 0; v < 256; ++v) table[k][ch][v] = OverlayBlend(static_cast<std::uint8_t>(v), c);
        }
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::uint8_t m = mask[p];
        const std::uint8_t* in = diffuse + 3 * p;
        std::uint8_t* o = out + 3 * p;
        // Besides keeping unmasked pixels, this test holds the slot index inside the table.
        if (m >= kJerseySlots) {
            o[0] = in[0];
            o[1] = in[1];
            o[2] = in[2];
        } else {
            o[0] = table[m][0][in[0]];
            o[1] = table[m][1][in[1]];
            o[2] = table[m][2][in[2]];
        }
    }
}

bool ReadJerseyEntry(const res::CResLock& entry, TJerseyEntry& out, const char*& why)
{
    // Collected in a local and assigned at the end, so a refused entry leaves `out` unchanged.
    TJerseyEntry read;
    std::int32_t width = 0, height = 0;
    if (entry.GetType() != res::eDict) {
        why = "the texture entry is not a dictionary";
        return false;
    }
    if (!ReadFile(entry(HStrNS("difuse")), read.mDiffuse) || !ReadFile(entry(HStrNS("mask")), read.mMask)) {
        why = "the texture entry lacks its \"difuse\" or \"mask\" file";
        return false;
    }
    // The signs are tested before the casts; a negative side would otherwise turn into a large
    // unsigned number.
    if (!ReadWhole(entry(HStrNS("width")), width) || !ReadWhole(entry(HStrNS("height")), height) || width <= 0 ||
        height <= 0 || std::uint32_t(width) > kMaxJerseySide || std::uint32_t(height) > kMaxJerseySide) {
        why = "the texture entry's \"width\" and \"height\" are not 1 to 1024";
        return false;
    }
    read.mWidth = std::uint32_t(width);
    read.mHeight = std::uint32_t(height);
    const res::CResLock dorsal = entry(HStrNS("dorsal"));
    // An entry without "dorsal" is valid and gets no texts. Once the key is there, all four places
    // are required.
    if (!dorsal.IsEmpty()) {
        TJerseyDorsal& d = read.mDorsal;
        if (dorsal.GetType() != res::eDict || !ReadWhole(dorsal(HStrNS("name_x")), d.mNameX) ||
            !ReadWhole(dorsal(HStrNS("name_y")), d.mNameY) || !ReadWhole(dorsal(HStrNS("number_x")), d.mNumberX) ||
            !ReadWhole(dorsal(HStrNS("number_y")), d.mNumberY)) {
            why = "the texture entry's \"dorsal\" lacks a place of the name or the number";
            return false;
        }
        // A font that is missing or no whole number keeps its default.
        (void)ReadWhole(dorsal(HStrNS("name_font")), d.mNameFont);
        (void)ReadWhole(dorsal(HStrNS("number_font")), d.mNumberFont);
        read.mHasDorsal = true;
    }
    out = read;
    return true;
}

bool JerseyDiffuseBytes(const res::CResLock& texture, const std::uint8_t*& bytes, std::size_t& size, const char*& why)
{
    const res::CResLock top = texture(HStrNS("Mips")).ArrayVal(0);
    // A binary array: its element size in the size field, never 0.
    if (top.GetType() != res::eArray || top.GetSize() == 0) {
        why = "the diffuse texture has no \"Mips\" level 0";
        return false;
    }
    const res::BinArray bin = top.AsBinArray(res::BinArray());
    if (!bin.mData) {
        why = "the diffuse texture has no \"Mips\" level 0";
        return false;
    }
    bytes = static_cast<const std::uint8_t*>(bin.mData);
    // The size is in bytes whatever the element type: 65,536 elements of 3 bytes and 196,608
    // elements of 1 byte both give 196,608.
    size = std::size_t(bin.mElemSize) * bin.mCount;
    return true;
}

void StampJerseyName(const TJerseyMask& mask, const TJerseyText& text, std::int32_t x, std::int32_t y)
{
    if (!UsableText(mask, text)) return;
    // Positions are worked out in 64 bits so that extreme places from the file cannot overflow.
    // With y 100 and a text 64 high, `top` is 36 and the 128 rows cover mask rows 36 to 163.
    const std::int64_t top = std::int64_t(y) - text.mHeight;
    const std::int64_t left = std::int64_t(x) - text.mWidth / 2;
    // Halving r uses each text row twice: rows 0 and 1 both come from text row 0.
    for (std::int32_t r = 0; r < 2 * text.mHeight; ++r) StampRow(mask, text, r / 2, top + r, left);
}

void StampJerseyNumber(const TJerseyMask& mask, const TJerseyText& text, std::int32_t x, std::int32_t y)
{
    if (!UsableText(mask, text)) return;
    // With y 300 and a text 128 high, the rows run from 236 to 363.
    const std::int64_t top = std::int64_t(y) - text.mHeight / 2;
    const std::int64_t left = std::int64_t(x) - text.mWidth / 2;
    for (std::int32_t r = 0; r < text.mHeight; ++r) StampRow(mask, text, r, top + r, left);
}

void JerseyNameText(const char* setting, char (&out)[20])
{
    JerseyNumberText(setting, out);
    // The loop covers the whole buffer; the zero bytes after the text lie outside a to z and stay
    // zero.
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void JerseyNumberText(const char* setting, char (&out)[20])
{
    std::memset(out, 0, sizeof out);
    // Copying at most 19 bytes over a cleared buffer leaves the last byte 0, so a longer setting
    // is cut and still terminated. A null setting gives an empty text.
    if (setting) std::strncpy(out, setting, sizeof out - 1);
}

bool RenderJerseyName(IJerseyLettering* lettering, const TJerseyEntry& entry, const TJerseyPalette& palette,
                      const char* setting, TJerseyText& out)
{
    // Reset before anything can fail, because ComposeJersey passes the same object for the name
    // and then the number.
    out = TJerseyText();
    if (!lettering) return false;
    char text[20];
    JerseyNameText(setting, text);
    std::uint32_t color = 0;
    TextColorOf(palette, color);
    return lettering->RenderText(text, entry.mDorsal.mNameFont, color, 256, 64, out);
}

bool RenderJerseyNumber(IJerseyLettering* lettering, const TJerseyEntry& entry, const TJerseyPalette& palette,
                        const char* setting, TJerseyText& out)
{
    out = TJerseyText();
    if (!lettering) return false;
    char text[20];
    JerseyNumberText(setting, text);
    std::uint32_t color = 0;
    TextColorOf(palette, color);
    return lettering->RenderText(text, entry.mDorsal.mNumberFont, color, 128, 128, out);
}

bool ComposeJersey(const TJerseyEntry& entry, const std::uint8_t* diffuse, std::size_t diffuseSize,
                   const std::uint8_t* mask, std::size_t maskSize, const TJerseyPalette& palette,
                   IJerseyLettering* lettering, const char* name, const char* number, std::vector<std::uint8_t>& rgb,
                   const char*& why)
{
    const std::size_t n = entry.Pixels();
    // Dividing the size avoids multiplying n by 3. A 4 x 4 jersey needs 48 bytes: 47 / 3 is 15,
    // less than 16, so 47 bytes are refused.
    if (n == 0 || !diffuse || diffuseSize / 3 < n) {
        why = "the diffuse texture holds fewer than width x height pixels";
        return false;
    }
    if (!mask || maskSize < n) {
        why = "the mask holds fewer than width x height bytes";
        return false;
    }
    // The stamps go into this copy, so the caller's mask can serve again with another name or
    // number.
    std::vector<std::uint8_t> stamped(mask, mask + n);
    if (entry.mHasDorsal && lettering) {
        // No original is given because the copy is fresh and holds no older text to erase.
        const TJerseyMask view{stamped.data(), nullptr, entry.mWidth, entry.mHeight};
        TJerseyText text;
        // A text that cannot be rendered is left out and the jersey is still composed. Name and
        // number are independent, and both write the same slot, so an overlap simply merges.
        if (RenderJerseyName(lettering, entry, palette, name, text))
            StampJerseyName(view, text, entry.mDorsal.mNameX, entry.mDorsal.mNameY);
        if (RenderJerseyNumber(lettering, entry, palette, number, text))
            StampJerseyNumber(view, text, entry.mDorsal.mNumberX, entry.mDorsal.mNumberY);
    }
    // Sized before the pass, which writes through a raw pointer and does not grow the vector.
    rgb.resize(3 * n);
    ComposeJerseyPixels(diffuse, stamped.data(), n, palette, rgb.data());
    return true;
}

} // namespace qor
