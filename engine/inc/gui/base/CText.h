#pragma once
// The layout of one UTF-8 text: chunks (runs drawn with one font and one
// colour), broken into lines that fit a box width, aligned and measured,
// then drawn into a 32-bit pixel buffer with the GUI's fonts.
//
// Markup: U+00AC 'C' d switches the colour of later chunks to entry d of the
// colour table (0 is the text's own colour); U+00AC 'F' d switches the font
// of later characters to the font manager's font d (an unregistered number
// keeps the current font). Characters the current font lacks are taken from
// the font manager's page fonts.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/stride_iterator.h"
#include "dtl/vector.h"
#include "gal/base/Color.h"
#include "gui/base/CFont.h"
#include "gui/base/TextTypes.h"
#include "numeric/vector.h"

namespace qor::gui {

class CFontManager;

class CText {
public:
    struct TTextChunk {
        dtl::CRefPtr<CFont> font;
        gal::TColor colour;
        // Spaces before the chunk plus 256 x the line feeds before it.
        std::int32_t separators = 0;
        GVec2<int> extentMin{0, 0}; // ink box with the pen at (0, 0)
        GVec2<int> extentMax{0, 0};
        GVec2<int> position{0, 0}; // pen position: x after alignment, y the baseline
        const unsigned char* begin = nullptr;
        const unsigned char* end = nullptr;
        std::int32_t line = 0;
    };
    struct TLineInfo {
        std::int32_t y = 0;
        const unsigned char* start = nullptr;
        gal::TColor colour{1, 1, 1, 1};
    };

    static constexpr std::uint32_t kColorCount = 10;
    // Entry 0 is the text being laid out's own colour.
    static gal::TColor lColors[kColorCount];

    CText() = default;
    // Chunks and lines point into the text's own copy.
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;

    // Lays out the bytes of `text` (a zero byte ends the text; one is added
    // when the range lacks it) in a box of width box.x. Without a font, or
    // with a box too narrow for a single character, the layout still ends:
    // a character wider than the box gets a line of its own.
    void Init(dtl::TStrideConstIterator<unsigned char> text, CFontManager* fontManager, dtl::CRefPtr<CFont> font,
              const gal::TColor& colour, ETextEffect effect, ETextAlignment alignment, const GVec2<int>& box);
    // The same for a zero-terminated text.
    void Init(const char* text, CFontManager* fontManager, dtl::CRefPtr<CFont> font, const gal::TColor& colour,
              ETextEffect effect, ETextAlignment alignment, const GVec2<int>& box);

    // Lays the text out again as Init would with these arguments, keeping
    // the chunks this layout measured: when it is a layout by Init of the
    // same text (up to its zero byte), font manager, font, colour and
    // effect, and no chunk is split at its box's width or at box.x. The
    // font manager must hold the same fonts as when it was made. False, the
    // layout unchanged, otherwise; the caller then calls Init.
    [[nodiscard]] bool Reflow(const unsigned char* text, CFontManager* fontManager, const dtl::CRefPtr<CFont>& font,
                              const gal::TColor& colour, ETextEffect effect, ETextAlignment alignment,
                              const GVec2<int>& box);

    // Draws every chunk into `pixels` (rows `pitch` pixels apart); nothing
    // is written outside (0, 0)-(size - 1), which must lie in the buffer.
    void Render(std::uint32_t* pixels, std::uint32_t pitch, GVec2<int> size) const;

    // The box of the character that starts at `ch`, which points into the
    // text's own copy (GetText()); (0, 0) for both when it is not found.
    void GetCharacterPosition(const unsigned char* ch, GVec2<int>* min, GVec2<int>* max) const;

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    int GetMargin() const { return mMargin; }
    const unsigned char* GetText() const { return mText.data(); }
    const dtl::vector<TTextChunk>& GetChunks() const { return mChunks; }
    const dtl::vector<TLineInfo>& GetLines() const { return mLines; }
    const dtl::CRefPtr<CFont>& GetCurrentFont() const { return mCurrentFont; }

    void _GetChunks(unsigned int width);
    void _MoveChunks(unsigned int width, ETextAlignment alignment);
    dtl::CRefPtr<CFont> _GetCharFont(unsigned int code);
    void _SetCurrentFont(unsigned int number);

private:
    // Completes [begin, end) as one or more chunks (split to fit `width`).
    void CompleteChunk(const unsigned char* begin, const unsigned char* end, const dtl::CRefPtr<CFont>& font,
                       const gal::TColor& colour, std::int32_t separators, unsigned int width);

    dtl::vector<unsigned char> mText;
    CFontManager* mFontManager = nullptr;
    dtl::CRefPtr<CFont> mFont; // the font Init was given
    dtl::CRefPtr<CFont> mCurrentFont;
    gal::TColor mColour{1, 1, 1, 1};
    dtl::vector<TTextChunk> mChunks;
    dtl::vector<TLineInfo> mLines;
    int mWidth = 0;
    int mHeight = 0;
    int mMargin = 0;
    // What Reflow needs to know of the chunks: whether one was split to fit
    // the box, else the widest one's ink width.
    bool mSplit = false;
    int mWidestChunk = 0;
};

} // namespace qor::gui
