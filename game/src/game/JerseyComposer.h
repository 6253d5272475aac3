#pragma once
// A skater's jersey composed from the character's painted diffuse texture, a
// mask with one slot index a pixel (0 skin, 1 to 19 the cloth slots, 20 and
// above untouched) and a palette of 20 colours (the skin and the team's 19
// cloth colours). Each masked pixel keeps the diffuse shading through an
// overlay blend with its slot's colour. The player's name and number are
// stamped into the mask as slot 19, so they take the team's last colour.
//
// Everything here works on caller-owned memory and checks what it is handed
// first: a reader of the texture entry, the palette and the buffers refuses
// (false, with the reason) anything that would read or write past them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "res/CResLock.h"
#include "res/resFileId.h"

namespace qor {

constexpr std::uint32_t kJerseySlots = 20;
constexpr std::uint8_t kJerseySkinSlot = 0;
constexpr std::uint8_t kJerseyTextSlot = 19;
// Authoring writes this for a pixel of no key colour.
constexpr std::uint8_t kJerseyNoSlot = 255;
// The largest jersey the real-time composition holds (1024 x 1024).
constexpr std::uint32_t kJerseyMaxPixels = 1u << 20;

// Colours 0xRRGGBB: entry 0 the skin, entry k the colour of cloth slot k.
struct TJerseyPalette {
    std::uint32_t mColors[kJerseySlots] = {};
};

// Element `skin` of "skins" and the first 19 "cloth_colors" of element `team`
// of "teams". False, `out` untouched and `why` set, for a team or skin beyond
// its list, a team with fewer than 19 colours, or a colour that is not a
// whole number from 0 to 0xFFFFFF.
[[nodiscard]] bool AssembleJerseyPalette(const res::CResLock& config, std::uint32_t team, std::uint32_t skin,
                                         TJerseyPalette& out, const char*& why);

// Overlay of the diffuse value `v` with the colour value `c`, in integers.
[[nodiscard]] constexpr std::uint8_t OverlayBlend(std::uint8_t v, std::uint8_t c)
{
    return v <= 127 ? static_cast<std::uint8_t>(2u * v * c / 255u)
                    : static_cast<std::uint8_t>(255u - 2u * (255u - v) * (255u - c) / 255u);
}

// The one pass over the pixels: `out[3p..3p+2]` from `diffuse[3p..3p+2]`
// blended with the palette colour of `mask[p]`, or copied when the mask byte
// is above 19. The three buffers hold `pixels`, 3 x `pixels`, 3 x `pixels`
// bytes; `out` may not overlap the others.
void ComposeJerseyPixels(const std::uint8_t* diffuse, const std::uint8_t* mask, std::size_t pixels,
                         const TJerseyPalette& palette, std::uint8_t* out);

// Where the name and the number go, in mask pixels.
struct TJerseyDorsal {
    std::int32_t mNameFont = 4;
    std::int32_t mNameX = 0;
    std::int32_t mNameY = 0;
    std::int32_t mNumberFont = 5;
    std::int32_t mNumberX = 0;
    std::int32_t mNumberY = 0;
};

// One element of a character's "textures".
struct TJerseyEntry {
    resFileId mDiffuse;
    resFileId mMask;
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
    bool mHasDorsal = false;
    TJerseyDorsal mDorsal;

    [[nodiscard]] std::size_t Pixels() const { return std::size_t(mWidth) * mHeight; }
};

// Reads "difuse", "mask", "width", "height" and the optional "dorsal" (its
// fonts default to 4 and 5, its places are required). False, `why` set, for
// a missing or mistyped key, a side of 0 or more than 1024 pixels.
[[nodiscard]] bool ReadJerseyEntry(const res::CResLock& entry, TJerseyEntry& out, const char*& why);

// The top level of a texture document: the bytes of "Mips" element 0, a
// binary array. False, `why` set, when there is none.
[[nodiscard]] bool JerseyDiffuseBytes(const res::CResLock& texture, const std::uint8_t*& bytes, std::size_t& size,
                                      const char*& why);

// Rendered text: width x height 32-bit pixels, rows `width` apart; a pixel
// whose top byte (alpha) is not 0 belongs to the text.
struct TJerseyText {
    std::vector<std::uint32_t> mPixels;
    std::int32_t mWidth = 0;
    std::int32_t mHeight = 0;

    [[nodiscard]] bool IsEmpty() const { return mWidth <= 0 || mHeight <= 0; }
};

// A mask to stamp into: `bytes` is width x height. With `original` (same
// size) every stamped byte the text does not cover is restored from it, so
// an older text under the rectangle is erased.
struct TJerseyMask {
    std::uint8_t* mBytes = nullptr;
    const std::uint8_t* mOriginal = nullptr;
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
};

// The name at double height, centred on column x, its last row just above
// row y: 2h rows from y - h, w columns from x - w/2, row r from text row r/2.
// Rows and columns outside the mask are left out (the rectangle is clipped).
void StampJerseyName(const TJerseyMask& mask, const TJerseyText& text, std::int32_t x, std::int32_t y);
// The number at its own height centred on (x, y): h rows from y - h/2, w
// columns from x - w/2; clipped the same way.
void StampJerseyNumber(const TJerseyMask& mask, const TJerseyText& text, std::int32_t x, std::int32_t y);

// Renders a text for a jersey: `font`, colour 0xRRGGBB, centred in a box of
// boxWidth x boxHeight pixels, no effect. False, `out` empty, when it cannot.
class IJerseyLettering {
public:
    virtual ~IJerseyLettering() = default;
    [[nodiscard]] virtual bool RenderText(const char* text, std::int32_t font, std::uint32_t color,
                                          std::int32_t boxWidth, std::int32_t boxHeight, TJerseyText& out) = 0;
};

// The name as stamped: at most 19 characters, ASCII letters in capitals.
void JerseyNameText(const char* setting, char (&out)[20]);
// The number as stamped: at most 19 characters, as typed.
void JerseyNumberText(const char* setting, char (&out)[20]);

// The texts of one composition: rendered for the name and the number.
[[nodiscard]] bool RenderJerseyName(IJerseyLettering* lettering, const TJerseyEntry& entry,
                                    const TJerseyPalette& palette, const char* setting, TJerseyText& out);
[[nodiscard]] bool RenderJerseyNumber(IJerseyLettering* lettering, const TJerseyEntry& entry,
                                      const TJerseyPalette& palette, const char* setting, TJerseyText& out);

// The whole composition in memory: checks the diffuse bytes and the mask
// against the entry (refused, `why` set, when either is shorter than width x
// height pixels), copies the mask, stamps the name and the number (when the
// entry has "dorsal" and `lettering` is given) and composes into `rgb`
// (width x height x 3 bytes).
[[nodiscard]] bool ComposeJersey(const TJerseyEntry& entry, const std::uint8_t* diffuse, std::size_t diffuseSize,
                                 const std::uint8_t* mask, std::size_t maskSize, const TJerseyPalette& palette,
                                 IJerseyLettering* lettering, const char* name, const char* number,
                                 std::vector<std::uint8_t>& rgb, const char*& why);

} // namespace qor
