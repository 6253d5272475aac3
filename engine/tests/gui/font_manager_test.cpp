// The font manager: numbered slots, the meta font's page fonts, their
// fallbacks and the cache that ClearCache trims to the most recently found.
#include "font_fixture.h"

namespace qor::guitest {
namespace {

class FontManager : public ::testing::Test {
protected:
    // A meta font with one entry per page in `pages`, each naming the font file `file`.
    void WriteMeta(const char* name, const std::vector<std::pair<int, std::string>>& pages)
    {
        std::string text = "{ .metafont [";
        for (const auto& [page, file] : pages)
            text += " { .file @\"" + mSetup.File(file.c_str()) + "\" .codepage " + std::to_string(page) + " }";
        text += " ] }";
        CTextDoc doc(text.c_str());
        ASSERT_TRUE(res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(mSetup.File(name).c_str()),
                                 *doc.Root().GetRes(), res::eCompressionNone, false));
    }
    void Load(const char* name) { mSetup.mFonts.LoadMetaFont(resFileId(mSetup.File(name).c_str())); }

    CFontSetup mSetup;
};

TEST_F(FontManager, SlotsAddReplaceAndRefuse)
{
    gui::CFontManager empty;
    EXPECT_FALSE(empty.GetFont(0));
    EXPECT_EQ(empty.FindFontPair(0), nullptr);

    gui::CFontManager& fonts = mSetup.mFonts;
    EXPECT_EQ(fonts.GetFontCount(), 2u);
    dtl::CRefPtr<gui::CFont> first = fonts.GetFont(1);
    ASSERT_TRUE(first);
    EXPECT_TRUE(fonts.AddFont(1, resFileId(mSetup.File("main.fnt").c_str())));
    EXPECT_EQ(fonts.GetFontCount(), 2u) << "the same number keeps one slot";
    EXPECT_NE(fonts.GetFont(1), first);
    EXPECT_EQ(first->GetRefCount(), 1) << "the slot let its first font go";
    EXPECT_FALSE(fonts.AddFont(5, resFileId(mSetup.File("missing.fnt").c_str())));
    EXPECT_EQ(fonts.FindFontPair(5), nullptr);
    for (std::uint32_t n = 2; n < gui::CFontManager::kMaxFonts; ++n)
        EXPECT_TRUE(fonts.AddFont(n, resFileId(mSetup.File("main.fnt").c_str())));
    EXPECT_FALSE(fonts.AddFont(99, resFileId(mSetup.File("main.fnt").c_str()))) << "a 15th number";
    EXPECT_EQ(fonts.GetFontCount(), gui::CFontManager::kMaxFonts);
}

// A font added for first use is read only when its slot is first asked for:
// a file written after the slot was added is the one loaded, and it draws as
// the font AddFont loads from it. A file that does not load then leaves an
// empty slot that look-ups answer with null; a slot never asked for is never
// read.
TEST_F(FontManager, FontsAddedForFirstUseLoadWhenFirstAskedFor)
{
    gui::CFontManager& fonts = mSetup.mFonts;
    const resFileId late(mSetup.File("late.fnt").c_str());
    ASSERT_TRUE(fonts.AddFontOnFirstUse(6, late));
    ASSERT_TRUE(fonts.AddFontOnFirstUse(7, resFileId(mSetup.File("missing.fnt").c_str())));
    ASSERT_TRUE(fonts.AddFontOnFirstUse(8, resFileId(mSetup.File("never.fnt").c_str())));
    EXPECT_EQ(fonts.GetFontCount(), 5u);
    gui::TFontSource source = FixtureFont();
    source.mGlyphs.push_back(Glyph('Z', 0, 3, 4, {"###", ".#.", "###"}));
    ASSERT_TRUE(SaveFont(mSetup.File("late.fnt"), source)) << "written after the slot was added";

    const gui::CFontManager::TFontPair* pair = fonts.FindFontPair(6);
    ASSERT_NE(pair, nullptr);
    ASSERT_TRUE(pair->font);
    EXPECT_FALSE(pair->pending);
    EXPECT_EQ(fonts.GetFont(6), pair->font) << "loaded once";
    ASSERT_TRUE(fonts.AddFont(9, late));
    const dtl::CRefPtr<gui::CFont> eager = fonts.GetFont(9);
    const dtl::CRefPtr<gui::CFont> lazy = fonts.GetFont(6);
    ASSERT_TRUE(eager);
    EXPECT_NE(eager, lazy);
    EXPECT_EQ(lazy->GetGlyphCount(), eager->GetGlyphCount());
    EXPECT_EQ(lazy->GetHeight(), eager->GetHeight());
    // Both drawn into a 32 x 12 buffer with the origin 8 rows down.
    auto draw = [](const gui::CFont& font) {
        std::vector<std::uint32_t> pixels(32 * 12, 0);
        font.RenderTextRGBA32(reinterpret_cast<const unsigned char*>("AVZ gi"), nullptr, pixels.data() + 8 * 32, 32,
                              GVec2<int>(0, -8), GVec2<int>(31, 3), gal::TColor(1, 1, 1, 1));
        return pixels;
    };
    const std::vector<std::uint32_t> a = draw(*lazy), b = draw(*eager);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, std::vector<std::uint32_t>(a.size(), 0u));

    EXPECT_EQ(fonts.FindFontPair(7), nullptr) << "a file that does not load";
    EXPECT_FALSE(fonts.GetFont(7));
    EXPECT_EQ(fonts.FindFontPair(7), nullptr) << "asked again";
    EXPECT_EQ(fonts.GetFontCount(), 6u) << "its slot stays, empty, beside 0, 1, 6, 8 and 9";

    // Replacing the slot never asked for: it was not read, and the new font
    // takes the slot as AddFont would.
    ASSERT_TRUE(fonts.AddFont(8, late));
    EXPECT_TRUE(fonts.GetFont(8));
    ASSERT_TRUE(fonts.AddFontOnFirstUse(0, late)) << "a loaded slot becomes a pending one";
    EXPECT_TRUE(fonts.FindFontPair(0)->font->HasChar('Z'));
}

// A slot given a file for first use that then does not load keeps its old
// font, as when AddFont refuses a file; and a slot held by a caller does not
// move when an earlier slot's file fails at its first use.
TEST_F(FontManager, AFirstUseThatDoesNotLoadMovesNoSlot)
{
    gui::CFontManager& fonts = mSetup.mFonts;
    const resFileId missing(mSetup.File("missing.fnt").c_str());
    const dtl::CRefPtr<gui::CFont> old = fonts.GetFont(1);
    ASSERT_TRUE(old);
    EXPECT_FALSE(fonts.AddFont(1, missing));
    EXPECT_EQ(fonts.GetFont(1), old) << "AddFont's refusal keeps the old font";
    ASSERT_TRUE(fonts.AddFontOnFirstUse(1, missing));
    EXPECT_EQ(fonts.GetFont(1), old) << "so does a file that fails at its first use";

    ASSERT_TRUE(fonts.AddFontOnFirstUse(5, missing));
    ASSERT_TRUE(fonts.AddFont(6, resFileId(mSetup.File("main.fnt").c_str())));
    ASSERT_TRUE(fonts.AddFont(7, resFileId(mSetup.File("main.fnt").c_str())));
    const gui::CFontManager::TFontPair* six = fonts.FindFontPair(6);
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(fonts.FindFontPair(5), nullptr);
    EXPECT_EQ(six->fontId, 6u) << "the look-up of slot 5 moved slot 6";
    EXPECT_EQ(fonts.FindFontPair(6), six);
}

TEST_F(FontManager, FontsAddedForFirstUseShareTheFourteenSlots)
{
    gui::CFontManager& fonts = mSetup.mFonts;
    for (std::uint32_t n = 2; n < gui::CFontManager::kMaxFonts; ++n)
        EXPECT_TRUE(fonts.AddFontOnFirstUse(n, resFileId(mSetup.File("main.fnt").c_str())));
    EXPECT_FALSE(fonts.AddFontOnFirstUse(99, resFileId(mSetup.File("main.fnt").c_str()))) << "a 15th number";
    EXPECT_FALSE(fonts.AddFont(99, resFileId(mSetup.File("main.fnt").c_str())));
    EXPECT_EQ(fonts.GetFontCount(), gui::CFontManager::kMaxFonts);
    EXPECT_TRUE(fonts.GetFont(13));
}

TEST_F(FontManager, DamagedFontFileIsRefused)
{
    std::FILE* f = std::fopen(mSetup.File("bad.fnt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a font", f);
    std::fclose(f);
    EXPECT_FALSE(mSetup.mFonts.AddFont(3, resFileId(mSetup.File("bad.fnt").c_str())));
    CTextDoc doc("{ .glyphs { .count 4 } .metrics { .height 1 .ascender 1 .descender 0 } .data [!1 00 ] }");
    ASSERT_TRUE(res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(mSetup.File("short.fnt").c_str()),
                             *doc.Root().GetRes(), res::eCompressionNone, false));
    EXPECT_FALSE(mSetup.mFonts.AddFont(3, resFileId(mSetup.File("short.fnt").c_str())));
    EXPECT_EQ(mSetup.mFonts.FindFontPair(3), nullptr);
}

TEST_F(FontManager, PageFontsLoadOnceAndFallBack)
{
    gui::CFontManager& fonts = mSetup.mFonts;
    EXPECT_FALSE(fonts.GetCharFont(0x416)) << "no meta font";
    WriteMeta("meta.res", {{4, "page04.fnt"}, {0, "main.fnt"}});
    Load("meta.res");
    ASSERT_EQ(fonts.GetPageFileCount(), 2u);
    EXPECT_EQ(fonts.GetPageFile(0)->codepage, 0u) << "sorted by page";
    dtl::CRefPtr<gui::CFont> page4 = fonts.GetCharFont(0x416);
    ASSERT_TRUE(page4);
    EXPECT_TRUE(page4->HasChar(0x416));
    EXPECT_EQ(fonts.GetCharFont(0x401), page4) << "the same page: the same font, not loaded again";
    EXPECT_EQ(fonts.GetCharFont(0x10416), page4) << "bits 8 to 15 name the page";
    dtl::CRefPtr<gui::CFont> page0 = fonts.GetCharFont('A');
    EXPECT_EQ(fonts.GetCharFont(0x2019), page0) << "U+2019 without a page 0x20 file: the font of '";
    EXPECT_EQ(fonts.GetCharFont(0x30FB), page0) << "U+30FB without a page 0x30 file: the font of U+00B7";
    EXPECT_FALSE(fonts.GetCharFont(0x3041));
    EXPECT_EQ(fonts.GetCachedPageCount(), 2u);

    WriteMeta("meta2.res", {{0x20, "page04.fnt"}, {4, "missing.fnt"}});
    Load("meta2.res");
    EXPECT_EQ(fonts.GetCachedPageCount(), 0u) << "a new meta font empties the cache";
    dtl::CRefPtr<gui::CFont> quote = fonts.GetCharFont(0x2019);
    ASSERT_TRUE(quote) << "the page's own font even when it lacks the character";
    EXPECT_FALSE(quote->HasChar(0x2019));
    dtl::CRefPtr<gui::CFont> missing = fonts.GetCharFont(0x416);
    ASSERT_TRUE(missing) << "a page file that does not load gives an empty font";
    EXPECT_EQ(missing->GetGlyphCount(), 0u);
    EXPECT_EQ(fonts.GetCachedPageCount(), 2u);

    CTextDoc none("{ .other 1 }");
    ASSERT_TRUE(res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(mSetup.File("none.res").c_str()),
                             *none.Root().GetRes(), res::eCompressionNone, false));
    Load("none.res");
    EXPECT_EQ(fonts.GetPageFileCount(), 0u);
    EXPECT_EQ(fonts.GetCachedPageCount(), 0u);
}

TEST_F(FontManager, ClearCacheKeepsTheFourteenMostRecentlyFound)
{
    gui::CFontManager& fonts = mSetup.mFonts;
    std::vector<std::pair<int, std::string>> pages;
    for (int page = 1; page <= 16; ++page) pages.push_back({page, "page04.fnt"});
    WriteMeta("meta.res", pages);
    Load("meta.res");
    for (int page = 1; page <= 14; ++page) EXPECT_TRUE(fonts.GetCharFont(std::uint32_t(page) << 8));
    fonts.ClearCache();
    EXPECT_EQ(fonts.GetCachedPageCount(), 14u) << "14 or fewer: none dropped";
    fonts.GetCharFont(15u << 8);
    fonts.GetCharFont(16u << 8);
    // Pages 1 and 2 were found first; finding page 1 again makes 2 and 3 the oldest.
    fonts.GetCharFont(0x100);
    fonts.ClearCache();
    ASSERT_EQ(fonts.GetCachedPageCount(), 14u);
    std::vector<std::uint32_t> kept;
    for (std::uint32_t i = 0; i < fonts.GetCachedPageCount(); ++i) kept.push_back(fonts.GetCachedPage(i)->page);
    EXPECT_EQ(kept, (std::vector<std::uint32_t>{1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

TEST_F(FontManager, DoneReleasesEverything)
{
    dtl::CRefPtr<gui::CFont> held = mSetup.mFonts.GetFont(0);
    mSetup.mFonts.Done();
    EXPECT_EQ(mSetup.mFonts.GetFontCount(), 0u);
    EXPECT_EQ(mSetup.mFonts.GetResManager(), nullptr);
    EXPECT_EQ(held->GetRefCount(), 1) << "a font held elsewhere survives";
    EXPECT_TRUE(held->HasChar('A'));
}

} // namespace
} // namespace qor::guitest
