// qfont as a user runs it: the game's hand-drawn font and TrueType faces
// become font documents the engine's font reads; bad sources and command
// lines fail with the file and line and the documented exit codes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "BinDoc.h"
#include "ToolRunner.h"
#include "gui/base/CFont.h"
#include "res/CResLock.h"
#include "res/util_io.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace tooltest;
const char* const kQfont = QOR_QFONT;

// Runs the real qfont in a temporary directory and reads what it wrote with the engine's own font
// class, so the tests check that the two agree on the format and not just that a file appeared.
class Qfont : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mTemp.Ok());
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    }
    TRun Font(const std::vector<std::string>& args) const { return RunTool(kQfont, args, mTemp); }

    // The font document at `path`, bound to a new font (null when it does not load).
    qor::dtl::CRefPtr<qor::gui::CFont> Load(const std::string& path)
    {
        // A document that cannot be loaded gives null, but a font that fails to bind only records
        // a failure and is still returned. Callers therefore assert the pointer before they use
        // it.
        const std::string bytes = CTemp::Read(path);
        qor::vyn::CMemInputStream in(bytes.data(), static_cast<unsigned>(bytes.size()));
        if (!qor::res::LoadRes(&in, mDoc)) return {};
        qor::dtl::CRefPtr<qor::gui::CFont> font(qor::dtl::NewRefCounted<qor::gui::CFont>());
        const char* reason = nullptr;
        EXPECT_TRUE(font->Init(qor::res::CResLock(&mDoc), &reason)) << (reason ? reason : "");
        return font;
    }

    CTemp mTemp;
    // A member and not a local of Load, so the document outlives the font bound to it, which each
    // test releases when its body ends.
    qortest::CBinDoc mDoc;
};

TEST_F(Qfont, TheGamesGlyphSourceBuildsAFontWithKerningAndAnIcon)
{
    const TRun run =
        Font({"glyphs", std::string(QOR_DATA_SOURCE) + "/pak/fonts/small.fnt.glyphs", mTemp / "small.fnt"});
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
    qor::dtl::CRefPtr<qor::gui::CFont> font = Load(mTemp / "small.fnt");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetHeight(), 10);
    EXPECT_EQ(font->GetAscent(), 8);
    EXPECT_EQ(font->GetSpaceAdvance(), 4);
    for (const char* c : {"A", "z", "0", "9", "?", "%"})
        EXPECT_TRUE(font->IsValidChar(reinterpret_cast<const unsigned char*>(c))) << c;
    EXPECT_EQ(font->GetCharWidth(reinterpret_cast<const unsigned char*>("A")), 5);
    EXPECT_EQ(font->GetCharHeight(reinterpret_cast<const unsigned char*>("A")), 7);
    EXPECT_EQ(font->GetIconCount(), 1u);
    EXPECT_GT(font->GetKerningCount(), 0u);
    // Kerning is looked up by glyph, not by character, so both letters are first turned into
    // glyphs. The -1 moves V one pixel closer to A.
    EXPECT_EQ(font->GetKerning(font->_FindGlyph('A'), font->_FindGlyph('V')), -1);
}

TEST_F(Qfont, BadSourcesNameTheLine)
{
    struct TCase {
        const char* source;
        const char* message;
    };
    const TCase cases[] = {
        {"glyph A advance 4 offset 0 5\n#.#\nend\n", "no \"font\" line"},
        {"font height 10 ascender 8 descender 2\nglyph A advance 4 offset 0 5\n#x#\nend\n", "src.glyphs:2:"},
        {"font height 10 ascender 8 descender 2\nglyph A advance 4 offset 0 5\n#.#\n##\nend\n", "src.glyphs:2:"},
        {"font height 10 ascender 8 descender 2\nglyph A advance 4 offset 0 5\n#.#\n", "without \"end\""},
        {"font height 10 ascender 8 descender 2\nkern A V -1\n", "src.glyphs:2:"},
        {"font height 10 ascender 8 descender 2\nicon U+E001\nend\n", "src.glyphs:2:"},
        {"font height 10 ascender 8 descender 2\nglyph A advance 400 offset 0 5\nend\n", "src.glyphs:2:"},
        {"font height 10\n", "src.glyphs:1:"},
    };
    for (const TCase& c : cases) {
        mTemp.Put("src.glyphs", c.source);
        const TRun run = Font({"glyphs", mTemp / "src.glyphs", mTemp / "out.fnt"});
        EXPECT_EQ(run.mStatus, 1) << c.source;
        EXPECT_NE(run.mErr.find(c.message), std::string::npos) << c.source << "\n" << run.mErr;
    }
    // A source that cannot be read or built exits with 1, a command line that makes no sense with
    // 2: here an output left out, an unknown command, a size that is no number and a range that
    // runs backwards.
    EXPECT_EQ(Font({"glyphs", mTemp / "missing.glyphs", mTemp / "out.fnt"}).mStatus, 1);
    EXPECT_EQ(Font({"glyphs", mTemp / "src.glyphs"}).mStatus, 2);
    EXPECT_EQ(Font({"paint"}).mStatus, 2);
    EXPECT_EQ(Font({"ttf", "-s", "two", mTemp / "out.fnt"}).mStatus, 2);
    EXPECT_EQ(Font({"ttf", "-r", "7E-20", mTemp / "out.fnt"}).mStatus, 2);
    const TRun help = Font({"--help"});
    EXPECT_EQ(help.mStatus, 0);
    EXPECT_NE(help.mOut.find("Usage: qfont"), std::string::npos);
}

TEST_F(Qfont, TrueTypeFacesAreRasterised)
{
    struct stat st;
    // The face belongs to the system and not to the tests' data, so a machine without it skips
    // this test instead of failing it.
    if (::stat("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", &st) != 0)
        GTEST_SKIP() << "the default face (fonts-dejavu-core) is not installed";
    const TRun run = Font({"ttf", "-s", "14", "-r", "20-7E", mTemp / "sans.fnt"});
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
    qor::dtl::CRefPtr<qor::gui::CFont> font = Load(mTemp / "sans.fnt");
    ASSERT_TRUE(font);
    // The range is hexadecimal with both ends included: 0x7E - 0x20 + 1 = 95 glyphs.
    EXPECT_EQ(font->GetGlyphCount(), 95u);
    EXPECT_GT(font->GetHeight(), 10);
    EXPECT_GT(font->GetSpaceAdvance(), 0);
    EXPECT_TRUE(font->HasChar('g'));
    EXPECT_FALSE(font->HasChar(0xE9)) << "outside the ranges asked for";
    // Rendering 'W' leaves opaque and partial coverage.
    std::vector<std::uint32_t> pixels(32 * 32, 0);
    // The pointer is the text's origin, column 2 of row 20, and the clip corners count from it:
    // (-2, -20) is pixel (0, 0) and (29, 11) is pixel (31, 31). Moving the origin without the clip
    // would let the text be drawn outside the 32 by 32 buffer.
    font->RenderTextRGBA32(reinterpret_cast<const unsigned char*>("W"), nullptr, pixels.data() + 20 * 32 + 2, 32,
                           qor::GVec2<int>(-2, -20), qor::GVec2<int>(29, 11), qor::gal::TColor(1, 1, 1, 1));
    int opaque = 0, partial = 0;
    for (std::uint32_t p : pixels) {
        // Alpha is the top byte, and each comparison adds 0 or 1. Partial pixels, from 1 to 254,
        // are the smoothed edges; a face drawn in plain black and white would have none.
        opaque += (p >> 24) == 0xFF;
        partial += (p >> 24) != 0 && (p >> 24) != 0xFF;
    }
    EXPECT_GT(opaque, 10);
    EXPECT_GT(partial, 5);
    mTemp.Put("notaface.ttf", "nothing of a font");
    // The file exists but is no font, so this is a bad source with exit code 1, and the message
    // has to name the file.
    const TRun bad = Font({"ttf", mTemp / "notaface.ttf", mTemp / "bad.fnt"});
    EXPECT_EQ(bad.mStatus, 1);
    EXPECT_NE(bad.mErr.find("notaface.ttf"), std::string::npos);
}

} // namespace
