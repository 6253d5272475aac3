#pragma once
// A small hand-built font with exact metrics, written with the engine's own
// font writer: glyphs drawn as rows of text ('.' leaves the pixel, '#' is
// opaque, 'a' to 'd' the four partial coverages), one kerning pair and one
// icon. Fonts are saved to a temporary folder and loaded through a resource
// manager, or bound straight from an in-memory document.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gamedata_fixture.h"
#include "gui/base/CFont.h"
#include "gui/base/FontWriter.h"
#include "res/EditRes.h"

namespace qor::guitest {

inline gui::TFontGlyphSource Glyph(std::uint16_t code, int offX, int offY, int advance, std::vector<const char*> rows)
{
    gui::TFontGlyphSource g;
    g.mCode = code;
    g.mOffsetX = static_cast<std::int8_t>(offX);
    g.mOffsetY = static_cast<std::int8_t>(offY);
    g.mAdvance = static_cast<std::int8_t>(advance);
    g.mHeight = static_cast<std::uint8_t>(rows.size());
    g.mWidth = static_cast<std::uint8_t>(rows.empty() ? 0 : std::strlen(rows[0]));
    for (const char* row : rows)
        for (const char* c = row; *c; ++c)
            g.mCoverage.push_back(*c == '#'   ? 0xFF
                                  : *c == 'a' ? 0x40
                                  : *c == 'b' ? 0x70
                                  : *c == 'c' ? 0xA0
                                  : *c == 'd' ? 0xD0
                                              : 0);
    return g;
}

// Glyph indices of the fixture font.
enum : std::uint32_t { kSpace, kA, kV, kI, kG, kW, kLevels, kDot, kGlyphCount };

// Height 10, ascender 8, descender 2 (ascent 8, descent 2); space advance 3.
// "A" then "V" kerns by -1. One 2 x 2 icon at U+E000.
inline gui::TFontSource FixtureFont()
{
    gui::TFontSource f;
    f.mHeight = 10;
    f.mAscender = 8;
    f.mDescender = 2;
    f.mGlyphs = {
        Glyph(' ', 0, 0, 3, {}),
        Glyph('A', 0, 5, 4, {".#.", "#.#", "###", "#.#", "#.#"}),
        Glyph('V', 0, 5, 4, {"#.#", "#.#", "#.#", "#.#", ".#."}),
        Glyph('i', 0, 5, 2, {"#", ".", "#", "#", "#"}),
        Glyph('g', 0, 3, 4, {"###", "#.#", "###", "..#", "##."}),
        Glyph('W', 0, 5, 8, {"#.....#", "#.....#", "#..#..#", "#.#.#.#", ".#...#."}),
        Glyph('x', 1, 1, 7, {"abcd#"}),
        Glyph(0xB7, 0, 3, 2, {"#"}),
    };
    f.mKerning = {{kA, kV, -1}};
    gui::TFontIconSource icon;
    icon.mWidth = 2;
    icon.mHeight = 2;
    // Row 0: red, green; row 1: blue, white half alpha.
    icon.mPixels = {0xF00F, 0xF0F0, 0xFF00, 0x8FFF};
    f.mIcons = {icon};
    return f;
}

// A binary document holding `font`.
class CFontDoc {
public:
    explicit CFontDoc(const gui::TFontSource& font)
    {
        res::EditRes doc;
        EXPECT_TRUE(gui::WriteFontDocument(font, doc));
        EXPECT_TRUE(doc.Binarize(mDoc));
    }
    res::CResLock Root() const { return res::CResLock(&mDoc); }

private:
    ::qortest::CBinDoc mDoc;
};

// Saves `font` as a font file at `path`.
inline bool SaveFont(const std::string& path, const gui::TFontSource& font)
{
    res::EditRes doc;
    res::CUnmanagedRes binary;
    return gui::WriteFontDocument(font, doc) && doc.Binarize(binary) &&
           res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(path.c_str()), binary,
                        res::eCompressionNone, false);
}

// A font bound to an in-memory document; the document lives with it.
struct TBoundFont {
    explicit TBoundFont(const gui::TFontSource& source = FixtureFont()) : mDoc(source)
    {
        mFont = dtl::NewRefCounted<gui::CFont>();
        const char* reason = nullptr;
        EXPECT_TRUE(mFont->Init(mDoc.Root(), &reason)) << (reason ? reason : "");
    }
    ~TBoundFont() { mFont.reset(); }
    CFontDoc mDoc;
    dtl::CRefPtr<gui::CFont> mFont;
};

// An RGBA image as text, one character per pixel, for golden comparisons:
// '.' for the background value, '#' alpha 0xFF, 'a'-'d' the partial alphas,
// '?' anything else.
inline std::vector<std::string> AlphaArt(const std::vector<std::uint32_t>& pixels, int width, int height,
                                         std::uint32_t background = 0)
{
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[std::size_t(y) * width + x];
            const std::uint32_t a = p >> 24;
            row += p == background ? '.'
                   : a == 0xFF     ? '#'
                   : a == 0x40     ? 'a'
                   : a == 0x70     ? 'b'
                   : a == 0xA0     ? 'c'
                   : a == 0xD0     ? 'd'
                                   : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace qor::guitest

#include "gui/base/CFontManager.h"

namespace qor::guitest {

// A font manager with the fixture font as font 0, loaded from a file, and a
// second font (font 1: 'A' drawn 2 wide) and a page font for U+04xx.
class CFontSetup {
public:
    CFontSetup()
    {
        mFonts.SetResManager(mDocs.Get());
        EXPECT_TRUE(SaveFont(mFolder.File("main.fnt"), FixtureFont()));
        EXPECT_TRUE(mFonts.AddFont(0, resFileId(mFolder.File("main.fnt").c_str())));
        gui::TFontSource other = FixtureFont();
        other.mGlyphs = {Glyph(' ', 0, 0, 2, {}), Glyph('A', 0, 4, 3, {"##", "##", "##", "##"})};
        other.mKerning.clear();
        EXPECT_TRUE(SaveFont(mFolder.File("other.fnt"), other));
        EXPECT_TRUE(mFonts.AddFont(1, resFileId(mFolder.File("other.fnt").c_str())));
        gui::TFontSource cyrillic = FixtureFont();
        cyrillic.mGlyphs = {Glyph(0x416, 0, 6, 6, {"#.#.#", ".###.", "#.#.#"})};
        cyrillic.mKerning.clear();
        EXPECT_TRUE(SaveFont(mFolder.File("page04.fnt"), cyrillic));
    }
    ~CFontSetup() { mFonts.Done(); }
    // A meta font naming page 4's file, written and loaded.
    void LoadMeta()
    {
        const std::string text = "{ .metafont [ { .file @\"" + mFolder.File("page04.fnt") + "\" .codepage 4 } ] }";
        CTextDoc doc(text.c_str());
        res::EditRes edit;
        (void)edit;
        EXPECT_TRUE(res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(mFolder.File("meta.res").c_str()),
                                 *doc.Root().GetRes(), res::eCompressionNone, false));
        mFonts.LoadMetaFont(resFileId(mFolder.File("meta.res").c_str()));
    }
    std::string File(const char* name) const { return mFolder.File(name); }

    CTempFolder mFolder;
    CDocManager mDocs;
    gui::CFontManager mFonts;
};

} // namespace qor::guitest
